#include "sync/untContasReceberService.h"

#include <optional>
#include <string>

#include "core/Clock.h"
#include "core/Format.h"
#include "core/Log.h"
#include "persistence/RegistroIgnorado.h"
#include "sync/untClientesService.h"
#include "sync/untContasReceberEndPoint.h"

namespace orbelo {

namespace {

// The payments' import row. It lists from its own time alone, in every pass: the in-memory change time
// that customers and orders page with is not the payments'.
const TParametrosEntrada kEntradaPagamentos{
    "TContasReceberService.doGetPagamentos",
    "PagamentosOrbeloCorpList: ",
    "Contas Receber",
    "UltimaAlteracaoPagamentos",
    &TConfiguracoes::UltimaAlteracaoPagamentos,
    true,
    kTabelaPagamentosDaLoja,
    kRotuloPagamentoDaLoja,
};

// What the operator is told of a payment set aside that is not tried again.
std::string MensagemDesistencia(const TContasreceber& conta) {
    return "O pagamento " + std::to_string(conta.Id_integracaoterceiros) + " da loja (pedido " +
           std::to_string(conta.Id_pvintegracaoterceiros) +
           " da loja) não foi importado e não será tentado de novo: foi criado há mais de 30 dias ou sem data. "
           "O motivo está no registro anterior deste pagamento em ERROVALIDACAO; lance-o no contas a receber "
           "do ERP.";
}

std::string IdentificacaoPagamento(const TContasreceber& conta) {
    return kRotuloPagamentoDaLoja + std::to_string(conta.Id_integracaoterceiros);
}

// Whether the payment was given up by an earlier run (the list gives its newest payment again).
bool JaDesistido(const TContasreceber& conta) {
    return JaRegistrado(kTabelaPagamentosDaLoja, conta.Id_integracaoterceiros, IdentificacaoPagamento(conta),
                        MensagemDesistencia(conta));
}

// A payment that was set aside and is not tried again: one log entry and one ERROVALIDACAO row that say
// so, once.
void DesisteDoPagamento(const TContasreceber& conta) {
    if (JaDesistido(conta)) return;
    const std::string mensagem = MensagemDesistencia(conta);
    WriteLine(mensagem);
    GravaLog(mensagem);
    RegistraIgnorado(kTabelaPagamentosDaLoja, conta.Id_integracaoterceiros, IdentificacaoPagamento(conta),
                     mensagem);
}

}  // namespace

TContasReceberService::TContasReceberService(TransportOptions opcoes)
    : FContasreceberDao(std::make_unique<TContasreceberDAO>()),
      FClientesDao(std::make_unique<TClientesDAO>()),
      FOpcoes(opcoes) {}

TContasReceberService::~TContasReceberService() = default;

bool TContasReceberService::doGetPagamentos() {
    TContasReceberEndPoint endpoint(FOpcoes);
    TConfiguracoes& config = DataModule1().Config();

    // The passes page with the in-memory change time; customers and orders find theirs as they left it.
    struct Restaura {
        TConfiguracoes& config;
        TDateTime valor;
        ~Restaura() { config.UltimaAlteracaoIntegracao = valor; }
    } restaura{config, config.UltimaAlteracaoIntegracao};

    // A first import starts at the start date chosen in the configuration (without one, at the store's
    // first payment).
    if (config.UltimaAlteracaoPagamentos <= 0 && config.DataInicioSincronizacao > 0)
        config.UltimaAlteracaoPagamentos = InicioDoFiltro(DataHoraLoja(DateOf(config.DataInicioSincronizacao)));

    const auto recebivel = [&](int32_t idLoja) {
        return !FContasreceberDao->BuscaValor("CONTASRECEBER", "ID_INTEGRACAOTERCEIROS", "ID_CONTARECEBER", idLoja)
                    .empty();
    };
    const TDateTime limite = Now() - kDiasParaTentarDeNovo;
    // The creation time of the earliest payment of this run that was set aside and is tried again: the
    // watermark stays below it, so that the next runs list it again.
    std::optional<TDateTime> retido;

    TPassadaEntrada<TContasreceber> passada;
    passada.lista = [&](const std::string& alteradoApos, int pagina) {
        return endpoint.doGetContasReceber(alteradoApos, pagina);
    };
    passada.prepara = [&](TContasreceber& conta) {
        WriteLine("Service Contas Receber: " + std::to_string(conta.Id_integracaoterceiros));
        if (config.UsarEmpresaCliente != 1) conta.Id_empresa = config.Id_empresapalm;
    };
    passada.grava = [&](TContasreceber& conta) {
        // Listed again (a payment set aside before it holds the list back): the receivable it made is
        // the ERP's now, and stays as the ERP keeps it.
        if (recebivel(conta.Id_integracaoterceiros)) {
            WriteLine(": pagamento " + std::to_string(conta.Id_integracaoterceiros) +
                      " da loja já importado, ignorado.");
            return;
        }
        if (JaDesistido(conta)) {
            WriteLine(": pagamento " + std::to_string(conta.Id_integracaoterceiros) +
                      " da loja não é mais tentado (ver ERROVALIDACAO), ignorado.");
            return;
        }
        FContasreceberDao->salvar(conta);
    };
    passada.chavesDaPassada = [&](const TObjectList<TContasreceber>& contas, const std::string&, TDateTime) {
        for (const auto& conta : contas) {
            if (recebivel(conta->Id_integracaoterceiros) || JaDesistido(*conta)) continue;
            // Set aside: most often its order has no sale yet, which comes later in the ERP.
            if (conta->Dataemissao > 0 && conta->Dataemissao >= limite) {
                if (!retido || conta->Dataemissao < *retido) retido = conta->Dataemissao;
            } else {
                DesisteDoPagamento(*conta);
            }
        }
    };
    passada.marcaGravada = [&](TDateTime marca) {
        // The second before the payment held back: the next run's list begins with it.
        if (retido) {
            const TDateTime antes = InicioDoFiltro(DataHoraLoja(*retido));
            if (antes < marca) marca = antes;
        }
        config.UltimaAlteracaoPagamentos = marca;
        return marca;
    };
    return ExecutaPassadasEntrada(*this, kEntradaPagamentos, passada);
}

}  // namespace orbelo
