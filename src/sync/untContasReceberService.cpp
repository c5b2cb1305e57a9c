#include "sync/untContasReceberService.h"

#include <string>

#include "core/Format.h"
#include "sync/untClientesService.h"
#include "sync/untContasReceberEndPoint.h"

namespace orbelo {

namespace {

const TParametrosEntrada kEntradaPagamentos{
    "TContasReceberService.doGetPagamentos",
    "PagamentosOrbeloCorpList: ",
    "Contas Receber",
    "UltimaAlteracaoInformacaoPag",
    &TConfiguracoes::UltimaAlteracaoInformacaoPag,
    false,
    "CONTASRECEBER",
    "Pagamento da loja: ",
};

}  // namespace

TContasReceberService::TContasReceberService(TransportOptions opcoes)
    : FContasreceberDao(std::make_unique<TContasreceberDAO>()),
      FClientesDao(std::make_unique<TClientesDAO>()),
      FOpcoes(opcoes) {}

TContasReceberService::~TContasReceberService() = default;

bool TContasReceberService::doGetPagamentos() {
    TContasReceberEndPoint endpoint(FOpcoes);
    const TConfiguracoes& config = DataModule1().Config();
    TPassadaEntrada<TContasreceber> passada;
    passada.lista = [&](const std::string& alteradoApos, int pagina) {
        return endpoint.doGetContasReceber(alteradoApos, pagina);
    };
    passada.prepara = [&](TContasreceber& conta) {
        WriteLine("Service Contas Receber: " + std::to_string(conta.Id_integracaoterceiros));
        if (config.UsarEmpresaCliente != 1) conta.Id_empresa = config.Id_empresapalm;
    };
    passada.grava = [&](TContasreceber& conta) {
        // A payment listed again updates the receivable it made before.
        int32_t existente = 0;
        if (TryStrToInt(FContasreceberDao->BuscaValor("CONTASRECEBER", "ID_INTEGRACAOTERCEIROS", "ID_CONTARECEBER",
                                                      conta.Id_integracaoterceiros),
                        existente))
            conta.Id_contareceber = existente;
        FContasreceberDao->salvar(conta);
    };
    passada.chavesDaPassada = [&](const TObjectList<TContasreceber>& contas, const std::string&, TDateTime) {
        // The store's times of the payments are not kept as the shared change time: a later time there
        // would make the customers' next list skip customers not yet read. The text stays empty, as the
        // orders leave it.
        if (!contas.empty()) AtualizaBaseCelRavikForcaVenda("UltimaAlteracaoIntegracao", "");
    };
    return ExecutaPassadasEntrada(*this, kEntradaPagamentos, passada);
}

}  // namespace orbelo
