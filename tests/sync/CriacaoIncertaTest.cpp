// Creates whose outcome is unknown (the answer was cut, never came, or held no usable id), against a
// store that offers only its published requests: a kind the store gives no way to look up is set aside
// for the operator at once, never created again on its own and never ending the pass; a customer is
// looked for through the customers' list and detail. Also the journal's upkeep and the invoice of two
// store orders whose second request fails.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "db/dm.h"
#include "db/untEscritasProprias.h"
#include "db/untIdsLojaPendentes.h"
#include "support/ProgramRun.h"
#include "sync/FluxoTeste.h"
#include "sync/TFluxoEnvio.h"
#include "sync/untClientesService.h"
#include "sync/untNotaFiscalService.h"
#include "sync/untProdutoService.h"
#include "support/SyncRun.h"

namespace orbelo {
namespace {

using nlohmann::ordered_json;
using test::FluxoTeste;
using test::SqlCheck;
using test::SyncRun;

TEST(MesmoValorNaLoja, ComparesAsTheStoreReturnsValues) {
    struct Caso {
        ordered_json enviado, daLoja;
        bool igual;
    };
    const std::vector<Caso> casos{
        {"12.50", 12.5, true},           // a number sent as text, returned as a number
        {"7", "7.00", true},             // numbers compare as numbers
        {"0", "", false},
        {"Queijo ", " Queijo", true},    // texts trimmed
        {"Queijo", "queijo", false},
        {"", nullptr, true},             // an empty text the store keeps as null
        {"x", nullptr, false},
        {"1", ordered_json::object(), false},
        {"529.982.247-25", "52998224725", false},
    };
    for (const auto& c : casos)
        EXPECT_EQ(MesmoValorNaLoja(c.enviado, c.daLoja), c.igual) << c.enviado.dump() << " / " << c.daLoja.dump();
}

// Products 101 (new, counter 101), 103 (new, 105) and 102 (store id 57, 110).
class ProdutoIncertoTest : public FluxoTeste {
protected:
    void SetUp() override {
        FluxoTeste::SetUp();
        contadores("PRODUTOS", "ID_PRODUTO", {{101, 101}, {103, 105}, {102, 110}});
        config().UltimaAtualizacaoProdutos = 100;
        test::WriteFile(pasta / "log.txt", "");
    }
    std::string idLoja(int idProduto) {
        return valor("select ID_INTEGRACAOTERCEIROS from PRODUTOS where ID_PRODUTO = " + std::to_string(idProduto));
    }
    size_t criacoes() const {
        size_t n = 0;
        for (const auto& r : pedidos("/web_api/products"))
            if (r.method == "POST") ++n;
        return n;
    }
    // The next run, as far as the products go: the journal applied, the watermark read back.
    bool proximaExecucao() {
        TIdsLojaPendentes::aplicaPendentes();
        config().UltimaAtualizacaoProdutos = std::stoi(chave("UltimaAtualizacaoProdutos"));
        DataModule1().Resumo.limpa();
        sim.clearRequests();
        saida.str("");
        return TProdutoService().doEnviar();
    }
    std::string log() const { return test::ReadFile(pasta / "log.txt"); }
};

// The store created product 101 but its answer was cut. The store publishes no way to find a product,
// so 101 is set aside at once: one ERROVALIDACAO row and one log line that say how to settle it, the
// other products go in the same pass, and no later pass creates it again, also after the ERP changes it.
// The operator writes the store's id into the row: the next pass updates the product there.
TEST_F(ProdutoIncertoTest, ACutAnswerSetsTheProductAsideAndThePassGoesOn) {
    sim.cutAnswerOnce("POST", "/web_api/products", 10);
    EXPECT_FALSE(TProdutoService().doEnviar());

    EXPECT_EQ(criacoes(), 2u);
    EXPECT_EQ(idLoja(101), "<null>");
    EXPECT_EQ(idLoja(103), "5514") << "the next product is created in the same pass";
    EXPECT_EQ(pedidos("/web_api/products/57").size(), 1u);
    EXPECT_EQ(chave("UltimaAtualizacaoProdutos"), "110") << "the watermark passes the product set aside";
    const auto erros = errosValidacao();
    ASSERT_EQ(erros.size(), 1u);
    EXPECT_EQ(erros[0][0], "PRODUTOS");
    EXPECT_EQ(erros[0][1], "101");
    EXPECT_EQ(erros[0][3].rfind("O registro PRODUTOS 101 (Produto: 101) pode existir na loja e fica separado, sem ser "
                                "criado de novo. Se a loja tem o registro, grave o id dela em "
                                "PRODUTOS.ID_INTEGRACAOTERCEIROS; se não tem, execute IntegracaoOrbelo --liberar "
                                "PRODUTOS 101 para que seja criado na próxima execução. Motivo: a requisição de "
                                "criação foi enviada e a resposta não chegou completa",
                                0),
              0u)
        << erros[0][3];
    EXPECT_EQ(test::LogMessages(pasta / "log.txt").size(), 1u) << log();
    EXPECT_NE(log().find("O registro PRODUTOS 101 (Produto: 101) pode existir na loja"), std::string::npos);
    EXPECT_EQ(TIdsLojaPendentes::pendente("PRODUTOS", 101).value().idLoja, kCriacaoSeparada);
    const auto resumo = DataModule1().Resumo.entradasDoLog();
    ASSERT_EQ(resumo.size(), 1u);
    EXPECT_NE(resumo[0].find("1 registro(s) que a loja pode ter criado sem o programa saber ficaram separados nesta "
                             "execução (PRODUTOS: 1)"),
              std::string::npos)
        << resumo[0];

    // The ERP changes 101: it stays aside, with a console line and nothing more.
    erp->exec({"update PRODUTOS set PRECOVENDA = 31.90 where ID_PRODUTO = 101"});
    EXPECT_TRUE(proximaExecucao());
    EXPECT_EQ(criacoes(), 0u);
    EXPECT_EQ(errosValidacao().size(), 1u);
    EXPECT_NE(saida.str().find("PRODUTOS 101 continua separado (veja ERROVALIDACAO)"), std::string::npos) << saida.str();
    EXPECT_EQ(sim.records("products").size(), 4u);

    // The operator finds it in the store and writes its id: the journal lets it go, its changes go there.
    erp->exec({"update PRODUTOS set ID_INTEGRACAOTERCEIROS = 5513 where ID_PRODUTO = 101"});
    EXPECT_TRUE(proximaExecucao());
    EXPECT_FALSE(TIdsLojaPendentes::pendente("PRODUTOS", 101).has_value());
    const auto enviados = pedidos("/web_api/products");
    ASSERT_EQ(enviados.size(), 1u);
    EXPECT_EQ(enviados[0].method + " " + enviados[0].path, "PUT /web_api/products/5513");
    EXPECT_EQ(sim.records("products").size(), 4u);
}

// A create that the store never answered (and never carried out): set aside, and the pass goes on.
// Released by the operator, it is created once by the next pass.
TEST_F(ProdutoIncertoTest, AStalledAnswerIsSetAsideAndTheOperatorReleasesIt) {
    sim::Fault nunca;
    nunca.method = "POST";
    nunca.pathPattern = "/web_api/products/?";
    nunca.hold = true;
    sim.addFault(nunca);
    TransportOptions curtas;
    curtas.stallTimeoutSeconds = 1;
    EXPECT_FALSE(TProdutoService(curtas).doEnviar());

    EXPECT_EQ(criacoes(), 2u);
    EXPECT_EQ(idLoja(103), "5513");
    EXPECT_EQ(pedidos("/web_api/products/57").size(), 1u) << "the update after them goes too";
    ASSERT_EQ(errosValidacao().size(), 1u);
    EXPECT_NE(errosValidacao()[0][3].find("a resposta não chegou completa"), std::string::npos)
        << errosValidacao()[0][3];
    EXPECT_EQ(TIdsLojaPendentes::pendente("PRODUTOS", 101).value().idLoja, kCriacaoSeparada);
    EXPECT_EQ(chave("UltimaAtualizacaoProdutos"), "110");
    EXPECT_EQ(sim.records("products").size(), 3u) << "the stalled create made nothing";

    // The store does not hold 101: the operator releases it, and the next pass creates it, once.
    EXPECT_TRUE(TIdsLojaPendentes::libera("PRODUTOS", 101));
    EXPECT_FALSE(TIdsLojaPendentes::libera("PRODUTOS", 101));
    EXPECT_TRUE(proximaExecucao());
    EXPECT_EQ(criacoes(), 1u);
    EXPECT_EQ(idLoja(101), "5514");
    EXPECT_EQ(sim.records("products").size(), 4u);
    EXPECT_EQ(errosValidacao().size(), 1u);
    EXPECT_FALSE(TIdsLojaPendentes::pendente("PRODUTOS", 101).has_value());
}

// Two creates in a row without an answer: the store as a whole does not answer, and the pass ends at the
// second (both set aside), keeping the watermark at the last counter handled.
TEST_F(ProdutoIncertoTest, TwoUnknownOutcomesInARowEndThePass) {
    sim::Fault nunca;
    nunca.method = "POST";
    nunca.pathPattern = "/web_api/products/?";
    nunca.hold = true;
    nunca.times = 2;
    sim.addFault(nunca);
    TransportOptions curtas;
    curtas.stallTimeoutSeconds = 1;
    const std::string mensagem = mensagemDe([&] { TProdutoService(curtas).doEnviar(); });
    EXPECT_EQ(mensagem.rfind("(UltimaAtualizacaoProduto: 101: ", 0), 0u) << mensagem;
    EXPECT_EQ(pedidos("/web_api/products/57").size(), 0u);
    EXPECT_EQ(errosValidacao().size(), 2u);
    EXPECT_EQ(chave("UltimaAtualizacaoProdutos"), "101");
}

// An entry of unknown outcome left by an earlier version: the store offers no way to find a product, so
// it is set aside rather than created; entries whose rows are gone leave the journal.
TEST_F(ProdutoIncertoTest, AnOlderUnknownCreateIsSetAsideAndEntriesOfRowsGoneAreDropped) {
    TIdsLojaPendentes::registra("PRODUTOS", "ID_PRODUTO", 101, kCriacaoIncerta);
    TIdsLojaPendentes::registra("PRODUTOS", "ID_PRODUTO", 9999, kCriacaoIncerta);
    TIdsLojaPendentes::registra("PRODUTOS", "ID_PRODUTO", 9998, kCriacaoSeparada);
    TIdsLojaPendentes::aplicaPendentes();
    ASSERT_EQ(TIdsLojaPendentes::todos().size(), 1u);

    EXPECT_FALSE(TProdutoService().doEnviar());
    EXPECT_EQ(criacoes(), 1u) << "only 103";
    EXPECT_EQ(idLoja(101), "<null>");
    EXPECT_EQ(TIdsLojaPendentes::pendente("PRODUTOS", 101).value().idLoja, kCriacaoSeparada);
    ASSERT_EQ(errosValidacao().size(), 1u);
    EXPECT_NE(errosValidacao()[0][3].find("Motivo: uma criação anterior foi enviada sem resposta completa"),
              std::string::npos);
}

// ---- customers: the store publishes their list and detail ---------------------------------------

// The four active customers go in counter order: Maria (1, new, 1023), José (store id 1), the bakery
// (3, new) and Luíza (store id 77).
class ClienteIncertoTest : public ::testing::Test {
protected:
    void SetUp() override { run.prepara(); }
    SqlCheck erp() { return SqlCheck(run.erpPath); }
    std::string idLoja(int idCliente) {
        return erp().scalar("select ID_INTEGRACAOTERCEIROS from CLIENTES where ID_CLIENTE = " + std::to_string(idCliente));
    }
    size_t criacoes() const {
        size_t n = 0;
        for (const auto& r : run.sim.requests())
            if (r.method == "POST" && r.path == "/web_api/customers") ++n;
        return n;
    }
    bool proximaExecucao() {
        TIdsLojaPendentes::aplicaPendentes();
        DataModule1().carregaConfigBaseCel();
        run.sim.clearRequests();
        return TClientesService().doEnviar();
    }
    std::vector<std::vector<std::string>> erros() {
        return erp().rows("select TABELA, ID_TABELA, MENSAGEM from ERROVALIDACAO order by ID_ERROVALIDACAO");
    }
    SyncRun run;
};

// Maria's create was carried out but its answer cut: the pass goes on and keeps its watermark below
// her; the next pass finds her through the customers' list and takes her id: no second customer.
TEST_F(ClienteIncertoTest, ACutCreateIsFoundThroughThePublishedListAndNotCreatedAgain) {
    run.sim.cutAnswerOnce("POST", "/web_api/customers", 10);
    EXPECT_FALSE(TClientesService().doEnviar());
    EXPECT_EQ(criacoes(), 2u);
    EXPECT_EQ(idLoja(1), "<null>");
    EXPECT_EQ(idLoja(3), "5002");
    EXPECT_EQ(run.chave("UltimaAtualizacaoClientes"), "1022") << "held below Maria until she is looked up";
    EXPECT_TRUE(erros().empty()) << "nothing for the operator yet";
    EXPECT_EQ(TIdsLojaPendentes::pendente("CLIENTES", 1).value().idLoja, kCriacaoIncerta);

    EXPECT_TRUE(proximaExecucao());
    EXPECT_EQ(criacoes(), 0u);
    EXPECT_EQ(idLoja(1), "5001");
    EXPECT_EQ(run.sim.records("customers").size(), 4u);
    for (const auto& r : run.sim.requests()) {
        // Only the store's published requests: the list by creation time, details, updates.
        const bool lista = r.method == "GET" && r.path == "/web_api/customers";
        EXPECT_TRUE(lista || r.method == "PUT" || (r.method == "GET" && r.path.rfind("/web_api/customers/", 0) == 0))
            << r.method << " " << r.target;
        if (lista) {
            EXPECT_FALSE(r.hasParam("page"));
        }
    }
    EXPECT_NE(run.console().find("A criação incerta de CLIENTES 1 chegou à loja: id 5001."), std::string::npos);
    EXPECT_FALSE(TIdsLojaPendentes::pendente("CLIENTES", 1).has_value());
}

// The look-up cannot settle it: the store's list answers 404 (a store without it), or two store
// customers match. Set aside, once, with what to do; the pass goes on.
TEST_F(ClienteIncertoTest, ALookUpThatCannotSettleItSetsTheCustomerAside) {
    // Maria is in the store (5001), and her ERP row lost its store id with a create of unknown outcome.
    EXPECT_TRUE(TClientesService().doEnviar());
    struct Caso {
        const char* nome;
        std::function<void(sim::StoreSimulator&)> prepara;
        const char* motivo;
    };
    const std::vector<Caso> casos{
        {"list missing", [](sim::StoreSimulator& s) { s.failNth("GET", "/web_api/customers", 1, 404); },
         "Motivo: a procura na loja não pôde ser concluída"},
        {"two matches",
         [](sim::StoreSimulator& s) {
             nlohmann::json copia = s.record("customers", 5001).value();
             copia.erase("id");
             s.addRecord("customers", copia);
         },
         "Motivo: mais de um registro da loja corresponde a ele (ids 5001, 5003)"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        erp().exec({"delete from ERROVALIDACAO", "update CLIENTES set ID_INTEGRACAOTERCEIROS = null where ID_CLIENTE = 1"});
        TIdsLojaPendentes::registra("CLIENTES", "ID_CLIENTE", 1, kCriacaoIncerta);
        caso.prepara(run.sim);
        EXPECT_FALSE(proximaExecucao());
        EXPECT_EQ(criacoes(), 0u);
        EXPECT_EQ(idLoja(1), "<null>");
        EXPECT_EQ(TIdsLojaPendentes::pendente("CLIENTES", 1).value().idLoja, kCriacaoSeparada);
        ASSERT_EQ(erros().size(), 1u);
        EXPECT_NE(erros()[0][2].find(caso.motivo), std::string::npos) << erros()[0][2];
        // Never again on its own.
        erp().exec({"update CLIENTES set ENDERECO = 'Rua Nova' where ID_CLIENTE = 1"});
        EXPECT_TRUE(proximaExecucao());
        EXPECT_EQ(criacoes(), 0u);
        EXPECT_EQ(erros().size(), 1u);
        TIdsLojaPendentes::remove("CLIENTES", 1);
        TIdsLojaPendentes::descartaResolvidos();
    }
}

// The create never reached the store: the complete list holds no such customer, and she is created.
TEST_F(ClienteIncertoTest, AnUnknownCreateThatTheStoreDoesNotHoldIsMadeOnce) {
    TIdsLojaPendentes::registra("CLIENTES", "ID_CLIENTE", 1, kCriacaoIncerta);
    EXPECT_TRUE(TClientesService().doEnviar());
    EXPECT_EQ(criacoes(), 2u);
    EXPECT_EQ(idLoja(1), "5001");
    EXPECT_NE(run.console().find("A criação incerta de CLIENTES 1 não chegou à loja: o registro é criado agora."),
              std::string::npos);
}

// ---- an invoice of two store orders --------------------------------------------------------------

// Invoice 301 also covers the sale of store order 4713, whose request the store fails with 500: the
// watermark does not pass the invoice, and the next pass creates only the missing invoice (the one that
// went is updated in place, never created twice).
TEST_F(FluxoTeste, AnInvoiceWhoseSecondOrderFailsIsNotPassedAndTheMissingOneGoesNext) {
    sim.addRecord("orders", {{"id", 4713}});
    erp->exec({"update VENDAS set NOTAFISCAL = 1001 where ID_VENDA = 204"});
    config().UltimaAtualizacaoNotaFiscal = 1;
    const std::string contador = valor("select ULTIMAATUALIZACAO from NOTAFISCAL where ID_NOTAFISCAL = 301");
    sim.serverErrorOnce("POST", "/web_api/orders/4713/invoices");

    const std::string mensagem = mensagemDe([] { TNotaFiscalService().doEnviar(); });
    EXPECT_EQ(mensagem.rfind("(UltimaAtualizacaoNotaFiscal: ", 0), 0u) << mensagem;
    EXPECT_EQ(sim.records("invoices").size(), 1u);
    EXPECT_LT(std::stoi(chave("UltimaAtualizacaoNotaFiscal")), std::stoi(contador));

    config().UltimaAtualizacaoNotaFiscal = std::stoi(chave("UltimaAtualizacaoNotaFiscal"));
    sim.clearRequests();
    EXPECT_TRUE(TNotaFiscalService().doEnviar());
    std::multiset<std::string> enviados;
    for (const auto& r : pedidos("/web_api/orders")) enviados.insert(r.method + " " + r.path);
    // Only the missing one: the first order's request was answered under the same counter.
    EXPECT_EQ(enviados, (std::multiset<std::string>{"POST /web_api/orders/4713/invoices"}));
    EXPECT_EQ(sim.records("invoices").size(), 2u);
    EXPECT_EQ(chave("UltimaAtualizacaoNotaFiscal"), contador);

    // A change of the invoice in the ERP sends it to both orders again, as updates.
    erp->exec({"update NOTAFISCAL set CHAVENFE = CHAVENFE where ID_NOTAFISCAL = 301"});
    config().UltimaAtualizacaoNotaFiscal = std::stoi(chave("UltimaAtualizacaoNotaFiscal"));
    sim.clearRequests();
    EXPECT_TRUE(TNotaFiscalService().doEnviar());
    enviados.clear();
    for (const auto& r : pedidos("/web_api/orders")) enviados.insert(r.method.substr(0, 3) + " " + r.path.substr(0, 30));
    EXPECT_EQ(enviados, (std::multiset<std::string>{"PUT /web_api/orders/4711/invoices/",
                                                    "PUT /web_api/orders/4713/invoices/"}));
    EXPECT_EQ(sim.records("invoices").size(), 2u);
}

}  // namespace
}  // namespace orbelo
