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
        *this, kLoopClientes, [&] { return FClientesDao->abreAlterados(); },
        [&](const TObjectList<TClientes>& lote) { endpoint.doEnviaClientes(lote); });
}

bool TClientesService::doGetClientes() {
    TClientesEndPoint endpoint(FOpcoes);
    TPassadaEntrada<TClientes> passada;
    passada.lista = [&](const std::string& alteradoApos, int pagina) {
        // A customer whose store id the ERP holds is never imported again: its detail is not read.
        return endpoint.doGetClientesOrbelo(alteradoApos, pagina, [&](int32_t idLoja, const std::string&) {
            return !FClientesDao->BuscaValor("CLIENTES", "ID_INTEGRACAOTERCEIROS", "ID_CLIENTE", idLoja).empty();
        });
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
        // Listed again: the ERP has it already.
        if (dao.ExisteCadastro("CLIENTES", "ID_INTEGRACAOTERCEIROS", "ID_CLIENTE", c.Id_integracaoterceiros))
            return;
        // A person is known by the CPF alone, a company by the CNPJ alone. An ERP customer with the same
        // document and no store id is this shopper: it is linked (its store id written), nothing else of
        // it changed. One that is linked to another store customer is a conflict for the operator: never
        // a second customer with that document, never a silent relink.
        const bool pessoa = c.PessoaFisica == 1;
        const std::string& documento = pessoa ? c.Cpf : c.Cgc;
        if (!documento.empty()) {
            const auto mesmos = dao.clientesComDocumento(pessoa ? "CPF" : "CGC", documento);
            for (const auto& [idCliente, idLoja] : mesmos) {
                if (idLoja > 0) continue;
                dao.updateClientes("id_integracaoterceiros", c.Id_integracaoterceiros,
                                   "id_cliente = " + std::to_string(idCliente));
                WriteLine(": ligado ao cliente " + std::to_string(idCliente) + " do ERP, de mesmo " +
                          (pessoa ? "CPF" : "CNPJ") + ".");
                return;
            }
            if (!mesmos.empty())
                throw Exception(std::string(pessoa ? "O CPF " : "O CNPJ ") + documento + " já é do cliente " +
                                std::to_string(mesmos.front().first) + " do ERP, ligado ao cliente " +
                                std::to_string(mesmos.front().second) +
                                " da loja: este cliente da loja não foi importado nem ligado.");
        }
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
