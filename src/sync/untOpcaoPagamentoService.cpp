/*
 * Moves payment options between the store and the ERP. doGetOpcaoPagamento imports the store's
 * methods one transaction at a time. doEnviar sends the changed web options through
 * ExecutaLoopEnvio, watermarked by kLoopOpcaoPagamento. doAtualizar splits the other options into
 * batches and posts them through ExecutaLoop with kLoopOpcaoPagamentoForaDaWeb. Each method builds
 * its own endpoint from FOpcoes, and all of them share the options DAO and the data module's
 * configuration.
 */
#include "sync/untOpcaoPagamentoService.h"

#include <string>
#include <utility>

#include "core/Console.h"
#include "core/Format.h"
#include "db/dm.h"
#include "db/untEscritasProprias.h"
#include "persistence/TextosLivres.h"
#include "sync/TFluxoEnvio.h"
#include "sync/untOpcaoPagamentoEndPoint.h"

namespace orbelo {

namespace {

// Takes its counter from UltimaAtualizacaoOpcaoPagamento, names the key and its messages, and
// prefixes errors with "(UltimaAtualizacaoOpcaoPagamento".
const TParametrosLoop kLoopOpcaoPagamento{
    "OpcaoPagamento",
    &TConfiguracoes::UltimaAtualizacaoOpcaoPagamento,
    "UltimaAtualizacaoOpcaoPagamento",
    "UltimaAtualizacaoOpcaoPagamento",
    "(UltimaAtualizacaoOpcaoPagamento",
    true,
    "OPCAOPAGAMENTO",
};

// Reads the same counter as the loop above but has null where that loop names the key, and names
// no table.
const TParametrosLoop kLoopOpcaoPagamentoForaDaWeb{
    "OpcaoPagamento",
    &TConfiguracoes::UltimaAtualizacaoOpcaoPagamento,
    nullptr,
    nullptr,
    "(UltimaAtualizacaoOpcaoPagamento",
    true,
};

// 1001 options give batches of 500, 500 and 1.
constexpr size_t kLote = 500;

}  // namespace

TOpcaoPagamentoService::TOpcaoPagamentoService(TransportOptions opcoes)
    : FOpcaopagamentoDao(std::make_unique<TOpcaopagamentoDAO>()),
      FClientesDao(std::make_unique<TClientesDAO>()),
      FOpcoes(opcoes) {}

TOpcaoPagamentoService::~TOpcaoPagamentoService() = default;

bool TOpcaoPagamentoService::doGetOpcaoPagamento() {
    TOpcaoPagamentoEndPoint endpoint(FOpcoes);
    TDataModule1& dm = DataModule1();
    const TConfiguracoes& config = dm.Config();
    TObjectList<TOpcaopagamento> opcoes;
    try {
        opcoes = endpoint.doGetOpcaoPagamento();
    } catch (const std::exception& e) {
        throw Exception(std::string("TOpcaoPagamentoService.doGetOpcaoPagamento: ") + e.what());
    }
    WriteLine("OpcaoPagamentoOrbeloCorpList: " + std::to_string(opcoes.size()));
    TTextosLivres textos("OPCAOPAGAMENTO");
    for (size_t i = 0; i < opcoes.size(); ++i) {
        TOpcaopagamento& opcao = *opcoes[i];
        // With UsarEmpresaCliente equal to 1, Id_Empresapdv keeps whatever the method was read
        // with.
        if (config.UsarEmpresaCliente != 1) opcao.Id_Empresapdv = config.Id_empresapalm;
        try {
            // NOME and DESCRICAO go through the table's text rules before any transaction opens.
            textos.corta({{"NOME", &opcao.Nome}, {"DESCRICAO", &opcao.Descricao}});
            dm.iniciaTransacao();
            // Known by its method: a store payment that an option was sent as may have the same number.
            if (opcao.Id_formapagamentoloja > 0 &&
                !FOpcaopagamentoDao->ExisteCadastro("Opcaopagamento", kColunaFormaPagamentoLoja, "Id_opcao",
                                                    opcao.Id_formapagamentoloja)) {
                FOpcaopagamentoDao->salvar(opcao);
                // Imported, not changed in the ERP: not sent back to the store.
                EscritasProprias().anotaLinha("OPCAOPAGAMENTO", "ID_OPCAO", opcao.Id_opcao);
            }
            // Confirmed even when nothing was saved, so every iteration that gets this far ends
            // its transaction.
            dm.confirmaTransacao();
        } catch (const std::exception& e) {
            // An option the ERP cannot hold is set aside; a failure of the database as a whole (a
            // locked row) ends the import, and the next one tries again.
            if (!IgnoraRegistroDaLoja(kTabelaOpcoesDaLoja, kRotuloOpcaoDaLoja, opcao.Id_formapagamentoloja, e))
                throw Exception(std::string("TOpcaoPagamentoService.doGetOpcaoPagamento: ") + e.what());
        }
        // Counts every method, set aside or not; with 7 methods, the third shows 3 of 7.
        MostraProgresso("Formas de Pagamento", static_cast<int>(i + 1), static_cast<int>(opcoes.size()));
    }
    // Always true; every failure leaves as an exception.
    return true;
}

bool TOpcaoPagamentoService::doEnviar() {
    TOpcaoPagamentoEndPoint endpoint(FOpcoes);
    // A single endpoint serves every request of the loop.
    return ExecutaLoopEnvio<TOpcaopagamento>(
        *this, kLoopOpcaoPagamento, [&] { return FOpcaopagamentoDao->abreAlterados(); },
        [&](const TObjectList<TOpcaopagamento>& lote) { endpoint.doEnviaInformacaoPagamento(lote); });
}

bool TOpcaoPagamentoService::doAtualizar() {
    TOpcaoPagamentoEndPoint endpoint(FOpcoes);
    return ConfirmandoTransacao([&] {
        // The horizon is read inside the transaction, before the options are loaded.
        const int32_t horizonte = HorizonteDosContadores();
        auto opcoes = FOpcaopagamentoDao->getOpcaoPagamento();
        // A null or empty result returns true without any request.
        if (!opcoes || opcoes->empty()) return true;
        std::vector<TObjectList<TOpcaopagamento>> lotes;
        for (size_t i = 0; i < opcoes->size(); ++i) {
            // A new batch starts at indices 0, 500, 1000 and so on.
            if (i % kLote == 0) lotes.emplace_back();
            // Ownership moves into the batch, so opcoes holds only null pointers afterwards.
            lotes.back().push_back(std::move((*opcoes)[i]));
        }
        size_t atual = 0;
        // The first lambda moves to the next batch and reports the counter of that batch's last
        // option. The second lambda sends lotes[atual - 1], the batch the first one just chose.
        return ExecutaLoop(
            *this, kLoopOpcaoPagamentoForaDaWeb, lotes.size(), horizonte,
            [&](int32_t& contador) {
                if (atual >= lotes.size()) return false;
                // The batch is never empty here, so back() is valid.
                contador = lotes[atual++].back()->Ultimaatualizacao;
                return true;
            },
            [&] { endpoint.doAtualizarOpcaoPagamento(lotes[atual - 1]); });
    });
}

void TOpcaoPagamentoService::doEnviarOpcaoPagamentoExcluidos() {
    // Deletions go through the shared base routine, driven by kExcluidosOpcaoPagamento.
    enviarExcluidosDoTipo(kExcluidosOpcaoPagamento);
}

}  // namespace orbelo
