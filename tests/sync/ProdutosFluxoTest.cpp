// The products flow against a copy of the upgraded ERP fixture and the store simulator: the changed
// record loop's order, progress and key, the store's refusals, failures that keep the last counter
// sent, a refused token and the first run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "db/dm.h"
#include "db/untEscritasProprias.h"
#include "db/untHorizonteContadores.h"
#include "db/untEstadoPrograma.h"
#include "db/untIdsLojaPendentes.h"
#include "sync/FluxoTeste.h"
#include "sync/untProdutoService.h"
#include "sync/untStatusPedidoService.h"

namespace orbelo {
namespace {

using test::FluxoTeste;

// Products 101 (new), 103 (new) and 102 (store id 57) changed with the counters 101, 105 and 110;
// 106 changed too (107) but its manufacturer 99 has no row. Every other product is below the watermark.
class ProdutosFluxoTest : public FluxoTeste {
protected:
    void SetUp() override {
        FluxoTeste::SetUp();
        contadores("PRODUTOS", "ID_PRODUTO", {{101, 101}, {103, 105}, {102, 110}, {106, 107}});
        config().UltimaAtualizacaoProdutos = 100;
        chaveAntes = chave("UltimaAtualizacaoProdutos");
    }
    std::string idLoja(int idProduto) {
        return valor("select ID_INTEGRACAOTERCEIROS from PRODUTOS where ID_PRODUTO = " +
                     std::to_string(idProduto));
    }
    std::string chaveAntes;
};

TEST_F(ProdutosFluxoTest, SendsTheChangedProductsInCounterOrderAndAdvancesTheKey) {
    TProdutoService servico;
    EXPECT_TRUE(servico.doEnviar());

    const auto enviados = pedidos("/web_api/products");
    ASSERT_EQ(enviados.size(), 3u);
    const std::string consulta = "?access_token=" + token();
    EXPECT_EQ(enviados[0].method, "POST");
    EXPECT_EQ(enviados[0].target, "/web_api/products" + consulta);
    EXPECT_EQ(enviados[1].method, "POST");
    EXPECT_EQ(enviados[1].target, "/web_api/products" + consulta);
    EXPECT_EQ(enviados[2].method, "PUT");
    EXPECT_EQ(enviados[2].target, "/web_api/products/57" + consulta);
    for (const auto& r : enviados) EXPECT_EQ(r.header("Authorization"), "Bearer " + token());

    const auto primeiro = corpo(enviados[0]);
    EXPECT_EQ(primeiro["name"], "Queijo Minas Frescal 500g");
    EXPECT_EQ(primeiro["ean"], "7891234560012");
    EXPECT_EQ(primeiro["ncm"], "04061010");  // the NCM the ERP keeps in CNM
    EXPECT_EQ(primeiro["price"], "24.90");
    EXPECT_EQ(primeiro["category_id"], "0");  // manufacturer 1 is not in the store yet
    EXPECT_EQ(corpo(enviados[1])["name"], "Manteiga \"Extra\" com Sal 200g");

    // The new products carry the store's ids (given after the highest one it holds, 5512); the store
    // holds them as sent.
    EXPECT_EQ(idLoja(101), "5513");
    EXPECT_EQ(idLoja(103), "5514");
    EXPECT_EQ(idLoja(106), "<null>");
    EXPECT_EQ(sim.record("products", 5514).value()["name"], "Manteiga \"Extra\" com Sal 200g");

    const std::string console = saida.str();
    EXPECT_NE(console.find("\rEnviando 1 Produtos de 3 (33%)..."), std::string::npos) << console;
    EXPECT_NE(console.find("\rEnviando 3 Produtos de 3 (100%)..."), std::string::npos) << console;
    EXPECT_NE(console.find("\"Updated\""), std::string::npos) << "the update's answer goes to the console";
    EXPECT_EQ(console.find("\"Created\""), std::string::npos) << "a create's answer does not";

    EXPECT_EQ(chave("UltimaAtualizacaoProdutos"), "110");
    EXPECT_EQ(chave("DataUltimaSincronizacao"), kAgora);
    EXPECT_EQ(config().UltimaAtualizacaoProdutos, 100) << "the flow writes the key, not the record";
    EXPECT_FALSE(DataModule1().transacaoAtiva());

    // Nothing changed since: the next pass sends nothing and writes no key.
    sim.clearRequests();
    config().UltimaAtualizacaoProdutos = 1000000;
    central->exec({"update integracaoorbelo set valor = 'x' where chave = 'DataUltimaSincronizacao'"});
    EXPECT_TRUE(TProdutoService().doEnviar());
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_EQ(chave("DataUltimaSincronizacao"), "x");
}

TEST_F(FluxoTeste, ProductsMadeInactiveOrTakenOffTheWebAreSentOnceAsUnavailable) {
    // 107 (store 5512) is made inactive, 102 (store 57) taken off the web; 108 is made inactive too
    // but the store never knew it.
    erp->exec({"update PRODUTOS set INATIVO = 1 where ID_PRODUTO = 107",
               "update PRODUTOS set USARFORCAVENDAWEB = 0 where ID_PRODUTO = 102",
               "update PRODUTOS set INATIVO = 1, ID_INTEGRACAOTERCEIROS = null where ID_PRODUTO = 108"});
    contadores("PRODUTOS", "ID_PRODUTO", {{107, 201}, {102, 202}, {108, 203}});
    config().UltimaAtualizacaoProdutos = 200;

    EXPECT_TRUE(TProdutoService().doEnviar());
    const auto enviados = pedidos("/web_api/products");
    ASSERT_EQ(enviados.size(), 2u);
    EXPECT_EQ(enviados[0].method + " " + enviados[0].target, "PUT /web_api/products/5512?access_token=" + token());
    EXPECT_EQ(enviados[1].method + " " + enviados[1].target, "PUT /web_api/products/57?access_token=" + token());
    for (const auto& r : enviados) EXPECT_EQ(corpo(r)["available"], 0) << r.target;
    EXPECT_EQ(sim.record("products", 57).value()["available"], 0);
    EXPECT_EQ(chave("UltimaAtualizacaoProdutos"), "202");

    // Once: nothing more until they change again.
    sim.clearRequests();
    config().UltimaAtualizacaoProdutos = 202;
    EXPECT_TRUE(TProdutoService().doEnviar());
    EXPECT_TRUE(sim.requests().empty());
}

TEST_F(ProdutosFluxoTest, AProductRefusedByTheStoreIsRecordedAndThePassGoesOn) {
    // The store refuses a product without a name.
    erp->exec({"update PRODUTOS set NOME = '' where ID_PRODUTO = 103"});
    contadores("PRODUTOS", "ID_PRODUTO", {{101, 101}, {103, 105}, {102, 110}});

    EXPECT_FALSE(TProdutoService().doEnviar());

    const auto enviados = pedidos("/web_api/products");
    ASSERT_EQ(enviados.size(), 3u) << "the product after the refused one goes in the same pass";
    EXPECT_EQ(enviados[1].status, 422);
    EXPECT_EQ(enviados[2].status, 200);
    const auto erros = errosValidacao();
    ASSERT_EQ(erros.size(), 1u);
    // A refused create carries the store's id 0, which the row keeps as no id.
    EXPECT_EQ(erros[0],
              (std::vector<std::string>{"PRODUTOS", "<null>", "Produto: 0", "O campo name é obrigatório."}));
    EXPECT_EQ(idLoja(101), "5513") << "the product sent before keeps its store id";
    EXPECT_EQ(idLoja(103), "<null>");
    EXPECT_EQ(chave("UltimaAtualizacaoProdutos"), "110");
    EXPECT_NE(saida.str().find("TProdutoEndPoint.doEnviaProdutos: O campo name é obrigatório."),
              std::string::npos)
        << saida.str();
    EXPECT_FALSE(DataModule1().transacaoAtiva());
}

TEST_F(ProdutosFluxoTest, ARefusedTokenIsRenewedAndTheSamePutRepeated) {
    sim.unauthorizedOnce("PUT");
    const std::string tokenAntigo = token();

    EXPECT_TRUE(TProdutoService().doEnviar());

    const auto enviados = pedidos("/web_api/products");
    ASSERT_EQ(enviados.size(), 4u);
    EXPECT_EQ(enviados[2].status, 401);
    EXPECT_EQ(enviados[3].method, "PUT");
    EXPECT_NE(token(), tokenAntigo);
    EXPECT_EQ(enviados[3].target, "/web_api/products/57?access_token=" + token());
    EXPECT_EQ(enviados[3].header("Authorization"), "Bearer " + token());
    EXPECT_EQ(enviados[3].body, enviados[2].body);
    EXPECT_EQ(enviados[3].status, 200);
    EXPECT_EQ(chave("UltimaAtualizacaoProdutos"), "110");
}

// Failures other than a validation refusal: the key takes the counter of the last product sent and the
// error names it.
struct CasoFalha {
    const char* nome;
    std::function<void(sim::StoreSimulator&)> prepara;
    const char* chave;
    const char* comecoDaMensagem;
    const char* trechoDaMensagem;
    size_t pedidos;
};

void PrintTo(const CasoFalha& caso, std::ostream* os) {
    *os << caso.nome;
}

class ProdutosFalhaTest : public ProdutosFluxoTest, public ::testing::WithParamInterface<CasoFalha> {};

TEST_P(ProdutosFalhaTest, KeepsTheLastCounterSentAndRaisesWithIt) {
    const CasoFalha& caso = GetParam();
    caso.prepara(sim);
    TransportOptions curtas;
    curtas.stallTimeoutSeconds = 1;
    TProdutoService servico(curtas);

    const std::string mensagem = mensagemDe([&] { servico.doEnviar(); });

    EXPECT_EQ(mensagem.rfind(caso.comecoDaMensagem, 0), 0u) << mensagem;
    EXPECT_NE(mensagem.find(caso.trechoDaMensagem), std::string::npos) << mensagem;
    EXPECT_EQ(chave("UltimaAtualizacaoProdutos"), caso.chave);
    EXPECT_EQ(chave("DataUltimaSincronizacao"), kAgora);
    EXPECT_EQ(pedidos("/web_api/products").size(), caso.pedidos);
    EXPECT_TRUE(errosValidacao().empty());
    EXPECT_FALSE(DataModule1().transacaoAtiva());
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ProdutosFalhaTest,
    ::testing::Values(
                      CasoFalha{
                          "UpdateFailedByTheStore",
                          [](sim::StoreSimulator& s) { s.failNth("PUT", "/web_api/products/57", 1, 500); },
                          "105", "(UltimaAtualizacaoProduto: 105: TComunicacao.put: Error 500: ", "", 3}),
    [](const ::testing::TestParamInfo<CasoFalha>& info) { return std::string(info.param.nome); });

// A change whose counter was drawn by a transaction still open while a pass reads (an ERP screen left
// open) is sent by the pass after it commits, although a later change with a higher counter was sent
// first.
TEST_F(ProdutosFluxoTest, AChangeCommittedAfterAPassReadIsSentByTheNextPass) {
    // A pass of an earlier run noted the generator's value (nothing open then: every counter committed).
    const int32_t anotado = HorizonteDosContadores();
    EXPECT_GE(anotado, test::fixture::kLastCounter);

    test::SqlCheck tela(valor("select rdb$get_context('SYSTEM', 'DB_NAME') from rdb$database"));
    tela.connection().startTransaction();
    tela.exec({"update PRODUTOS set NOME = 'Requeijão Light 200g' where ID_PRODUTO = 102"});  // counter G + 1
    erp->exec({"update PRODUTOS set PRECOVENDA = 9.99 where ID_PRODUTO = 103"});               // G + 2, committed

    TProdutoService primeira;
    EXPECT_TRUE(primeira.doEnviar());
    auto enviados = pedidos("/web_api/products/57");
    ASSERT_EQ(enviados.size(), 1u);
    EXPECT_EQ(corpo(enviados[0])["name"], "Requeijão Cremoso 200g");  // the committed version
    // The watermark stops below what the open transaction may still commit.
    EXPECT_EQ(chave("UltimaAtualizacaoProdutos"), std::to_string(anotado));

    tela.connection().commit();
    config().UltimaAtualizacaoProdutos = std::stoi(chave("UltimaAtualizacaoProdutos"));
    sim.clearRequests();
    TProdutoService segunda;
    EXPECT_TRUE(segunda.doEnviar());
    enviados = pedidos("/web_api/products/57");
    ASSERT_EQ(enviados.size(), 1u);
    EXPECT_EQ(corpo(enviados[0])["name"], "Requeijão Light 200g");
    // Nothing open any more: the watermark reaches the last counter sent.
    EXPECT_GT(std::stoi(chave("UltimaAtualizacaoProdutos")), anotado + 2);

    // And the pass after that sends nothing again.
    config().UltimaAtualizacaoProdutos = std::stoi(chave("UltimaAtualizacaoProdutos"));
    sim.clearRequests();
    TProdutoService terceira;
    EXPECT_TRUE(terceira.doEnviar());
    EXPECT_EQ(pedidos("/web_api/products").size(), 0u);
}

// Which samples a held horizon may use is decided by transaction number, not by the server's clock: a
// sample taken after an open ERP transaction began (here one stamped with the time it began, as a clock
// set back would stamp it) is not taken for the value before it; one taken before it is. A transaction that
// has only read holds nothing.
TEST_F(ProdutosFluxoTest, TheHorizonOfAnOpenWriteIsFoundByTransactionNumberNotByTheClock) {
    const int32_t antes = HorizonteDosContadores();
    EXPECT_EQ(std::to_string(antes), valor("select gen_id(gen_atualizacao, 0) from rdb$database"));

    test::SqlCheck leitura(valor("select rdb$get_context('SYSTEM', 'DB_NAME') from rdb$database"));
    leitura.connection().startTransaction();
    leitura.rows("select count(*) from PRODUTOS");
    erp->exec({"update PRODUTOS set PRECOVENDA = 9.99 where ID_PRODUTO = 103"});
    const std::string g1 = valor("select gen_id(gen_atualizacao, 0) from rdb$database");
    EXPECT_EQ(std::to_string(HorizonteDosContadores()), g1) << "a transaction that only read holds nothing";

    test::SqlCheck tela(valor("select rdb$get_context('SYSTEM', 'DB_NAME') from rdb$database"));
    tela.connection().startTransaction();
    tela.exec({"update PRODUTOS set NOME = 'Requeijão Light 200g' where ID_PRODUTO = 102"});
    db::TFDRavikQuery q(tela.connection());
    q.SQL.Add("select MON$TRANSACTION_ID, MON$TIMESTAMP from MON$TRANSACTIONS");
    q.SQL.Add("where MON$TRANSACTION_ID = CURRENT_TRANSACTION");
    q.Open();
    const int64_t transacao = q.Fields(0).AsLargeInt();
    char inicio[64];
    std::snprintf(inicio, sizeof inicio, "%.9f", static_cast<double>(q.Fields(1).AsDateTime()));
    q.Close();
    // A sample of a value above the screen's counter, noted by a transaction begun after the screen's,
    // with the time the screen's transaction began.
    TEstadoPrograma::Comando(TEstadoPrograma::daPasta(),
                             "insert into amostras (base, quando, valor, transacao) values (?, ?, ?, ?)")
        .liga(1, DataModule1().Base).liga(2, std::stod(inicio)).liga(3, int64_t{std::stoll(g1) + 50})
        .liga(4, int64_t{transacao + 1})
        .executa();
    EXPECT_EQ(std::to_string(HorizonteDosContadores()), g1);
    tela.connection().rollback();
    leitura.connection().rollback();
}

// Writing the store ids of new products back fires their counter trigger: those counters are the
// agent's own, and no later pass sends the products back for them, also in a later run (the notes are
// read from the program folder) and while an open ERP transaction holds the watermark below them. A
// change in the ERP afterwards gives the row another counter, and it goes.
TEST_F(ProdutosFluxoTest, ProductsCreatedByAPassAreSentAgainOnlyWhenTheErpChangesThem) {
    HorizonteDosContadores();  // an earlier pass's note, taken with nothing open
    test::SqlCheck tela(valor("select rdb$get_context('SYSTEM', 'DB_NAME') from rdb$database"));
    tela.connection().startTransaction();
    tela.exec({"update CLIENTES set EMAIL = EMAIL where ID_CLIENTE = 1"});

    const auto novos = [&] {
        size_t n = 0;
        for (const auto& r : pedidos("/web_api/products"))
            if (r.path != "/web_api/products/57") ++n;
        return n;
    };
    const auto proximaExecucao = [&] {
        config().UltimaAtualizacaoProdutos = std::stoi(chave("UltimaAtualizacaoProdutos"));
        DataModule1().FEscritasProprias.reset();
        sim.clearRequests();
        EXPECT_TRUE(TProdutoService().doEnviar());
    };
    EXPECT_TRUE(TProdutoService().doEnviar());
    ASSERT_EQ(idLoja(101), "5513");
    ASSERT_EQ(idLoja(103), "5514");
    EXPECT_LT(std::stoi(chave("UltimaAtualizacaoProdutos")), std::stoi(valor(
        "select max(ULTIMAATUALIZACAO) from PRODUTOS"))) << "the open transaction holds the watermark back";

    proximaExecucao();
    EXPECT_EQ(novos(), 0u);
    tela.connection().commit();
    proximaExecucao();
    EXPECT_EQ(novos(), 0u);
    proximaExecucao();
    EXPECT_TRUE(sim.requests().empty());

    erp->exec({"update PRODUTOS set PRECOVENDA = 9.99 where ID_PRODUTO = 103"});
    proximaExecucao();
    const auto enviados = pedidos("/web_api/products");
    ASSERT_EQ(enviados.size(), 1u);
    EXPECT_EQ(enviados[0].method + " " + enviados[0].path, "PUT /web_api/products/5514");
    EXPECT_EQ(sim.records("products").size(), 4u);
}

// The journal file of an earlier version, as a killed run may leave it: entries of rows that hold their
// ids already, a known id that never reached its row, an unknown create, another company database's entry
// and a last line cut short. It is read into the program's state once and removed; applying the journal
// then writes the missing id and keeps only what is still pending.
TEST_F(ProdutosFluxoTest, AnEarlierVersionsJournalIsImportedOnceAndKeepsOnlyWhatIsStillPending) {
    const std::string base = DataModule1().Base;
    const auto linha = [](const std::string& b, int chave, int id) {
        return b + "\tPRODUTOS\tID_PRODUTO\t" + std::to_string(chave) + "\t" + std::to_string(id) +
               "\t13/12/2026 14:00:00\n";
    };
    TEstadoPrograma::fecha();
    for (const char* sufixo : {"", "-wal", "-shm"})
        std::filesystem::remove(pasta / (std::string(TEstadoPrograma::kArquivo) + sufixo));
    const auto arquivo = pasta / "IntegracaoOrbelo.idsloja";
    test::WriteFile(arquivo, linha(base, 102, 57) + linha(base, 107, 5512) + linha("/outra/EMPRESA.FDB", 103, 9001) +
                                 linha(base, 103, 7003) + linha(base, 101, 0) + base + "\tPRODUTOS\tID_PRO");

    TIdsLojaPendentes::aplicaPendentes();
    EXPECT_FALSE(std::filesystem::exists(arquivo));
    EXPECT_EQ(idLoja(103), "7003");
    EXPECT_EQ(idLoja(102), "57");
    ASSERT_EQ(TIdsLojaPendentes::todos().size(), 1u);
    EXPECT_EQ(TIdsLojaPendentes::todos()[0].chave, 101);
    EXPECT_EQ(TIdsLojaPendentes::todos()[0].idLoja, kCriacaoIncerta);
    ASSERT_EQ(TIdsLojaPendentes::daBase("/outra/EMPRESA.FDB").size(), 1u);
    EXPECT_EQ(TIdsLojaPendentes::daBase("/outra/EMPRESA.FDB")[0].idLoja, 9001);

    // Read once: a file put back later is not read again.
    test::WriteFile(arquivo, linha(base, 104, 7004));
    TEstadoPrograma::fecha();
    EXPECT_EQ(TIdsLojaPendentes::todos().size(), 1u);
    EXPECT_FALSE(TIdsLojaPendentes::pendente("PRODUTOS", 104).has_value());
}

TEST_F(FluxoTeste, TheFirstRunWithoutRecordsReportsTheFirstRunMessagesAndGoesOn) {
    const std::string antes = chave("DataUltimaSincronizacao");
    erp->exec({"update PRODUTOS set USARFORCAVENDAWEB = 0, ID_INTEGRACAOTERCEIROS = null", "delete from STATUSPEDIDO"});
    config().UltimaAtualizacaoProdutos = 0;
    config().UltimaAtualizacaoStatusPedido = 0;

    EXPECT_FALSE(TProdutoService().doEnviar());
    EXPECT_FALSE(TStatusPedidoService().doEnviar());

    const std::vector<std::string> avisos{
        "TProdutosDAO.carregaListaObj(). Não há produtos vinculados para venda no Orbelo Web.",
        "TStatuspedidoDAO.carregaListaObj(). Não há status de pedidos vinculados para venda no OrbeloCorp."};
    EXPECT_EQ(DataModule1().Resumo.entradasDoLog(), avisos);
    for (const auto& aviso : avisos) EXPECT_NE(saida.str().find(aviso), std::string::npos) << saida.str();
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_EQ(chave("DataUltimaSincronizacao"), antes);
    EXPECT_FALSE(DataModule1().transacaoAtiva());
}

}  // namespace
}  // namespace orbelo
