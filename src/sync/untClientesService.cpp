#include "sync/untClientesService.h"

#include <algorithm>
#include <cmath>

#include "db/untEscritasProprias.h"
#include "persistence/TextosLivres.h"
#include "sync/TFluxoEnvio.h"

namespace orbelo {

namespace {

// The customers' row of the changed-record loop.
const TParametrosLoop kLoopClientes{
    "Clientes",
    &TConfiguracoes::UltimaAtualizacaoClientes,
    "UltimaAtualizacaoClientes",
    "UltimaAtualizacaoClientes",
    "(UltimaAtualizacaoClientes",
    false,
    "CLIENTES",
};

const TParametrosEntrada kEntradaClientes{
    "TClientesService.doGetClientes",
    "clientesOrbeloCorpList: ",
    "Clientes",
    "UltimaAlteracaoIntegracao",
    &TConfiguracoes::UltimaAlteracaoClientes,
    false,
    kTabelaClientesDaLoja,
    kRotuloClienteDaLoja,
};

}  // namespace

// ---- the import passes ---------------------------------------------------------------------------

void FalhaDaEntrada(const TParametrosEntrada& p, const std::exception& erro) {
    TDataModule1& dm = DataModule1();
    if (dm.transacaoAtiva()) {
        try {
            dm.cancelaTransacao();
        } catch (...) {
            // The import's own error is the one to report.
        }
    }
    WriteLine(erro.what());
    throw Exception(std::string(p.operacao) + ": " + erro.what());
}

// ---- the customers flow --------------------------------------------------------------------------

TClientesService::TClientesService(TransportOptions opcoes)
    : FClientesDao(std::make_unique<TClientesDAO>()), FOpcoes(opcoes) {}

TClientesService::~TClientesService() = default;

bool TClientesService::doEnviar() {
    TClientesEndPoint endpoint(FOpcoes);
    return ExecutaLoopEnvio<TClientes>(
        *this, kLoopClientes, [&] { return FClientesDao->carregaListaObj(); },
        [&](const TObjectList<TClientes>& lote) { endpoint.doEnviaClientes(lote); });
}

bool TClientesService::doGetClientes() {
    TClientesEndPoint endpoint(FOpcoes);
    TPassadaEntrada<TClientes> passada;
    passada.lista = [&](const std::string& alteradoApos, int pagina) {
        return endpoint.doGetClientesOrbelo(alteradoApos, pagina);
    };
    TTextosLivres textos("CLIENTES");
    passada.prepara = [&](TClientes& c) {
        WriteLine("Service Clientes: " + std::to_string(c.Id_integracaoterceiros));
        textos.corta({{"NOME", &c.Nome},
                      {"RAZAOSOCIAL", &c.Razaosocial},
                      {"ENDERECO", &c.Endereco},
                      {"COMPLEMENTOENDERECO", &c.Complementoendereco},
                      {"BAIRRO", &c.Bairro},
                      {"CIDADE", &c.Cidade}});
    };
    passada.grava = [&](TClientes& c) {
        TClientesDAO& dao = *FClientesDao;
        // A customer the ERP already has is never imported again nor updated: the same CPF (person) or
        // CNPJ (company), or the same store id (a customer without either, listed again).
        const bool mesmoDocumento = c.PessoaFisica == 1
                                        ? dao.ExisteCPFCNPJ("Clientes", "CPF", c.Cpf, "ID_CLIENTE")
                                        : dao.ExisteCPFCNPJ("Clientes", "CGC", c.Cgc, "ID_CLIENTE");
        if (mesmoDocumento ||
            dao.ExisteCadastro("CLIENTES", "ID_INTEGRACAOTERCEIROS", "ID_CLIENTE", c.Id_integracaoterceiros))
            return;
        dao.salvar(c);
        // Imported, not changed in the ERP: not sent back to the store.
        EscritasProprias().anotaLinha("CLIENTES", "ID_CLIENTE", c.Id_cliente);
    };
    passada.chavesDaPassada = [&](const TObjectList<TClientes>& clientes, const std::string&,
                                  TDateTime marca) {
        if (clientes.empty()) return;
        // The first customer's modification time, but never past what the pass has read.
        const TDateTime alteracao = std::min(clientes.front()->DataUltimaAtualizacao, marca);
        AtualizaBaseCelRavikForcaVenda("UltimaAlteracaoClientes", ShortDateLongTime(alteracao));
    };
    return ExecutaPassadasEntrada(*this, kEntradaClientes, passada);
}

void TClientesService::doEnviarClientesExcluidos() {
    enviarExcluidosDoTipo(kExcluidosClientes);
}

}  // namespace orbelo
