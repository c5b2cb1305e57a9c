// The operations that no step of the cycle calls, against the upgraded ERP fixture and the store
// simulator: brands published without duplicates, categories read and never sent, the deletion pushes
// that set a refused deletion aside, and the manufacturers' push of every active manufacturer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ProgramRun.h"
#include "sync/FluxoTeste.h"
#include "sync/untCategoriaService.h"
#include "sync/untFabricantesService.h"
#include "sync/untMarcaService.h"
#include "sync/untOpcaoPagamentoService.h"
#include "sync/untPedidoVendasService.h"

namespace orbelo {
namespace {

using nlohmann::json;
using test::FluxoTeste;

int contador(FluxoTeste& t, const std::string& sql) {
    return std::stoi(t.valor(sql));
}

TEST_F(FluxoTeste, BrandsGoOnceEachAndAChangedBrandUpdatesTheStoresOwn) {
    // The search of brands by slug and their update are not among the store's published requests: this
    // store offers them (the simulator's lists and writes extras).
    sim.setExtras({true, false, false, true});
    config().UltimaAtualizacaoMarcas = 0;
    EXPECT_TRUE(TMarcaService().doEnviar());

    const auto criadas = pedidos("/web_api/products/brands");
    std::vector<json> corpos;
    for (const auto& r : criadas) {
        if (r.method == "GET") continue;
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, "/web_api/products/brands?access_token=" + token());
        corpos.push_back(corpo(r));
    }
    EXPECT_EQ(corpos, (std::vector<json>{{{"slug", "Serra Azul"}, {"brand", "Serra Azul"}},
                                         {{"slug", "São José"}, {"brand", "São José"}},
                                         {{"slug", "Boa Esperança"}, {"brand", "Boa Esperança"}}}));
    EXPECT_EQ(chave("UltimaAtualizacaoMarcas"), valor("select max(ULTIMAATUALIZACAO) from MARCA"));
    EXPECT_EQ(sim.records("brands").size(), 3u);
    EXPECT_NE(saida.str().find(R"({"slug":"Serra Azul","brand":"Serra Azul"})"), std::string::npos)
        << "the body goes to the console";
    EXPECT_NE(saida.str().find("\rEnviando 3 Marcas de 3 (100%)..."), std::string::npos) << saida.str();

    // The ERP changes a brand that the store already holds: the store's brand is updated.
    config().UltimaAtualizacaoMarcas = std::stoi(chave("UltimaAtualizacaoMarcas"));
    erp->exec({"update MARCA set DESCRICAO = DESCRICAO where ID_MARCA = 2"});
    sim.clearRequests();
    EXPECT_TRUE(TMarcaService().doEnviar());
    const auto atualizadas = pedidos("/web_api/products/brands");
    ASSERT_EQ(atualizadas.size(), 2u);
    EXPECT_EQ(atualizadas[0].method, "GET");
    EXPECT_EQ(atualizadas[0].param("slug"), "São José");
    EXPECT_EQ(atualizadas[1].method, "PUT");
    EXPECT_EQ(atualizadas[1].path, "/web_api/products/brands/302");
    EXPECT_EQ(sim.records("brands").size(), 3u);
    EXPECT_EQ(chave("UltimaAtualizacaoMarcas"), valor("select ULTIMAATUALIZACAO from MARCA where ID_MARCA = 2"));
}

// A store without the search by slug (the published requests alone) gets every brand created, said once.
TEST_F(FluxoTeste, WithoutTheSearchBySlugEveryBrandIsCreatedAndThatIsSaidOnce) {
    test::WriteFile(pasta / "log.txt", "");
    config().UltimaAtualizacaoMarcas = 0;
    EXPECT_TRUE(TMarcaService().doEnviar());
    size_t buscas = 0, criacoes = 0;
    for (const auto& r : pedidos("/web_api/products/brands")) (r.method == "GET" ? buscas : criacoes) += 1;
    EXPECT_EQ(buscas, 1u) << "asked once, not for every brand";
    EXPECT_EQ(criacoes, 3u);
    EXPECT_EQ(test::LogMessages(pasta / "log.txt"),
              std::vector<std::string>{"A loja não oferece a busca de marcas pelo slug (GET "
                                       "/web_api/products/brands?slug=): cada marca enviada é criada na loja, sem "
                                       "procurar antes uma marca de mesmo slug."});
}

TEST_F(FluxoTeste, ASlugThatCouldChangeTheQueryIsSentAsOneValue) {
    sim.setExtras({true, false, false, true});  // the search by slug, an extra
    erp->exec({"update MARCA set DESCRICAO = 'A&B #1 =x' where ID_MARCA = 1"});
    config().UltimaAtualizacaoMarcas = contador(*this, "select ULTIMAATUALIZACAO from MARCA where ID_MARCA = 1") - 1;
    EXPECT_TRUE(TMarcaService().doEnviar());
    const auto reqs = pedidos("/web_api/products/brands");
    ASSERT_FALSE(reqs.empty());
    EXPECT_EQ(reqs[0].param("slug"), "A&B #1 =x");
    EXPECT_EQ(reqs[0].param("access_token"), token());
}

TEST_F(FluxoTeste, ARefusedBrandIsRecordedAndTheOthersStillGo) {
    erp->exec({"update MARCA set DESCRICAO = '  ' where ID_MARCA = 2"});
    config().UltimaAtualizacaoMarcas = 0;
    EXPECT_FALSE(TMarcaService().doEnviar());
    EXPECT_EQ(errosValidacao(), (std::vector<std::vector<std::string>>{
                                    {"MARCA", "2", "Marca: 2", "O campo brand é obrigatório."}}));
    EXPECT_EQ(sim.records("brands").size(), 2u);
    // The watermark passes the refused brand: it goes again once the ERP changes it.
    EXPECT_EQ(chave("UltimaAtualizacaoMarcas"), valor("select max(ULTIMAATUALIZACAO) from MARCA"));
}

TEST_F(FluxoTeste, ABrandCreatedWithoutItsIdInTheAnswerIsNotSetAside) {
    sim.setExtras({true, false, false, true});  // the search by slug and the update, extras
    config().UltimaAtualizacaoMarcas = 0;
    sim::Fault semId;
    semId.method = "POST";
    semId.pathPattern = "/web_api/products/brands/?";
    semId.serve = true;
    semId.body = R"({"message": "Created", "code": 201})";
    sim.addFault(semId);
    EXPECT_TRUE(TMarcaService().doEnviar());
    EXPECT_TRUE(errosValidacao().empty());
    EXPECT_EQ(sim.records("brands").size(), 3u);

    // Changed again, it is found in the store by its slug and updated.
    config().UltimaAtualizacaoMarcas = contador(*this, "select ULTIMAATUALIZACAO from MARCA where ID_MARCA = 1");
    erp->exec({"update MARCA set DESCRICAO = DESCRICAO where ID_MARCA = 1"});
    sim.clearRequests();
    EXPECT_TRUE(TMarcaService().doEnviar());
    for (const auto& r : pedidos("/web_api/products/brands")) EXPECT_NE(r.method, "POST");
    EXPECT_EQ(sim.records("brands").size(), 3u);
}

TEST_F(FluxoTeste, CategoriesAreReadAndNeverSent) {
    const std::string marcas = chave("UltimaAtualizacaoMarcas");
    const std::string fabricantes = chave("UltimaAtualizacaoFabricantes");
    EXPECT_TRUE(TcategoriaService().doEnviar());
    EXPECT_TRUE(TcategoriaService().doAtualizar());
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_EQ(chave("DataUltimaSincronizacao"), kAgora);
    EXPECT_EQ(chave("UltimaAtualizacaoMarcas"), marcas);
    EXPECT_EQ(chave("UltimaAtualizacaoFabricantes"), fabricantes);
    EXPECT_EQ(chave("UltimaAtualizacaoCategorias"), "<none>");

    // A category changed after the upgrade is selected by a pass whose watermark is every counter
    // handed out before the change.
    config().UltimaAtualizacaoCategorias = contador(*this, "select gen_id(gen_atualizacao, 0) from RDB$DATABASE");
    EXPECT_EQ(TCategoriaDAO().carregaListaObj(), nullptr);
    erp->exec({"update CATEGORIA set DESCRICAO = 'Queijos' where ID_CATEGORIA = 2"});
    const auto alteradas = TCategoriaDAO().carregaListaObj();
    ASSERT_NE(alteradas, nullptr);
    ASSERT_EQ(alteradas->size(), 1u);
    EXPECT_EQ(alteradas->front()->Id_categoria, 2);
    EXPECT_EQ(alteradas->front()->DESCRICAO, "Queijos");
}

// One deletion push per kind: three pending deletions, the store refusing the middle one.
TEST_F(FluxoTeste, DeletionPushesSetARefusedDeletionAsideAndSendTheRest) {
    // The orders' deletion push goes to a path the store does not publish: the simulator's writes extra.
    sim.setExtras({false, false, false, true});
    struct Caso {
        const char* tabela;
        const char* caminho;
        std::function<void()> envia;
    };
    const Caso casos[] = {
        {"PEDIDOVENDAS", "/web_api/ordersexcluir",
         [] { TPedidoVendasService().doEnviarExcluidos("/web_api/ordersexcluir", "PEDIDOVENDAS"); }},
        {"MARCA", "/web_api/products/brands/excluir", [] { TMarcaService().doEnviarMarcasExcluidas(); }},
        {"OPCAOPAGAMENTO", "/web_api/payments/excluir",
         [] { TOpcaoPagamentoService().doEnviarOpcaoPagamentoExcluidos(); }},
    };
    int id = 100;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.tabela);
        for (int operacao : {7, 8, 9})
            erp->exec({"insert into INTEGRACAOEXCLUIDO (ID_INTEGRACAOEXCLUIDO, ID_OPERACAO, NAMETABLE) values (" +
                       std::to_string(++id) + ", " + std::to_string(operacao) + ", '" + caso.tabela + "')"});
        erp->exec({"delete from ERROVALIDACAO"});
        sim.refuseDeletions({8});
        sim.clearRequests();

        caso.envia();

        const auto reqs = pedidos(caso.caminho);
        ASSERT_EQ(reqs.size(), 2u);
        EXPECT_EQ(corpo(reqs[0])["excluidos"], json::parse("[7,8,9]"));
        EXPECT_EQ(reqs[0].status, 422);
        EXPECT_EQ(corpo(reqs[1])["excluidos"], json::parse("[7,9]"));
        EXPECT_EQ(corpo(reqs[1])["nome_tabela"], caso.tabela);
        EXPECT_EQ(reqs[1].status, 200);
        EXPECT_EQ(valor(std::string("select count(*) from INTEGRACAOEXCLUIDO where NAMETABLE = '") + caso.tabela +
                        "'"),
                  "0");
        EXPECT_EQ(errosValidacao(), (std::vector<std::vector<std::string>>{
                                        {caso.tabela, "8", std::string("Exclusão de ") + caso.tabela + ": 8",
                                         "Registro 8 não pode ser excluído."}}));
        EXPECT_EQ(chave("DataUltimaSincronizacao"), kAgora);
    }

    // A refusal that names none of the deletions is the store's: everything stays pending.
    erp->exec({"insert into INTEGRACAOEXCLUIDO (ID_INTEGRACAOEXCLUIDO, ID_OPERACAO, NAMETABLE) values (200, 5, "
               "'MARCA')"});
    sim.refuseDeletions({});
    sim.failNth("POST", "/web_api/products/brands/excluir", 1, 422, R"({"id": 0, "msg": "contrato inválido"})");
    EXPECT_NE(mensagemDe([] { TMarcaService().doEnviarMarcasExcluidas(); }).find("TMarcaService.doEnviarMarcasExcluidas: "),
              std::string::npos);
    EXPECT_EQ(valor("select count(*) from INTEGRACAOEXCLUIDO where NAMETABLE = 'MARCA'"), "1");
}

TEST_F(FluxoTeste, ThePushOfEveryActiveManufacturerWritesNoKey) {
    const std::string antes = chave("UltimaAtualizacaoFabricantes");
    sim.serverErrorOnce("POST", "/web_api/categories/?");
    const std::string mensagem = mensagemDe([] { TFabricantesService().doEnvia(); });
    EXPECT_EQ(mensagem.rfind("(UltimaAtualizacaoFabricantes: ", 0), 0u) << mensagem;
    EXPECT_EQ(chave("UltimaAtualizacaoFabricantes"), antes);
    EXPECT_EQ(chave("DataUltimaSincronizacao"), "");
}

}  // namespace
}  // namespace orbelo
