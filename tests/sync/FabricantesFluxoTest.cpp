// The manufacturers flow and the production lines against the upgraded ERP fixture and the store
// simulator: manufacturers published once each as store categories, their category carried by the
// products sent after them, and the operations that no step of the cycle calls.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "sync/FluxoTeste.h"
#include "sync/untFabricantesService.h"
#include "sync/untLinhasProducaoService.h"
#include "sync/untProdutoService.h"

namespace orbelo {
namespace {

using test::FluxoTeste;

TEST_F(FluxoTeste, ManufacturersGoOnceEachAndTheirCategoryGoesWithTheProductsSentAfter) {
    // Manufacturers 1 and 2 share several web products; 3 has only an inactive one; 0 is "no
    // manufacturer". None is in the store yet, and the store's next category id is 31.
    erp->exec({"update FABRICANTES set ID_INTEGRACAOTERCEIROS = null"});
    contadores("FABRICANTES", "ID_FABRICANTE", {{1, 101}, {2, 102}, {3, 103}, {0, 104}});
    config().UltimaAtualizacaoFabricantes = 100;
    auto estado = sim.state();
    estado["next_ids"]["categories"] = 31;
    sim.loadState(estado);

    EXPECT_TRUE(TFabricantesService().doEnviar());

    const auto categorias = pedidos("/web_api/categories");
    ASSERT_EQ(categorias.size(), 2u);
    for (const auto& r : categorias) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, "/web_api/categories?access_token=" + token());
    }
    const std::string nome = "Laticínios Serra Azul Ltda";
    EXPECT_EQ(corpo(categorias[0]),
              (nlohmann::json{{"Category", {{"name", nome}, {"description", nome}, {"title", nome}}}}));
    EXPECT_EQ(valor("select ID_INTEGRACAOTERCEIROS from FABRICANTES where ID_FABRICANTE = 1"), "31");
    EXPECT_EQ(valor("select ID_INTEGRACAOTERCEIROS from FABRICANTES where ID_FABRICANTE = 2"), "32");
    EXPECT_EQ(valor("select ID_INTEGRACAOTERCEIROS from FABRICANTES where ID_FABRICANTE = 3"), "<null>");
    EXPECT_EQ(chave("UltimaAtualizacaoFabricantes"), "102");
    EXPECT_NE(saida.str().find("\rEnviando 2 Categorias de 2 (100%)..."), std::string::npos) << saida.str();
    EXPECT_NE(saida.str().find("\"Created\""), std::string::npos)
        << "the create's answer goes to the console";

    // The products step of the same cycle, after it.
    sim.clearRequests();
    config().UltimaAtualizacaoProdutos = 0;
    EXPECT_TRUE(TProdutoService().doEnviar());
    std::map<std::string, std::string> categoriaDe;
    for (const auto& r : pedidos("/web_api/products"))
        categoriaDe[corpo(r)["name"]] = corpo(r)["category_id"];
    EXPECT_EQ(categoriaDe, (std::map<std::string, std::string>{{"Queijo Minas Frescal 500g", "31"},
                                                               {"Requeijão Cremoso 200g", "31"},
                                                               {"Manteiga \"Extra\" com Sal 200g", "31"},
                                                               {"Queijo Parmesão Ralado 100g", "32"},
                                                               {"Creme de Leite Fresco 300g", "32"},
                                                               {"Brinde Ímã de Geladeira", "0"}}));
}

TEST_F(FluxoTeste, ManufacturerFailureOtherThanARefusalOnlyStampsTheSynchronisation) {
    erp->exec({"update FABRICANTES set ID_INTEGRACAOTERCEIROS = null"});
    contadores("FABRICANTES", "ID_FABRICANTE", {{1, 101}, {2, 102}});
    config().UltimaAtualizacaoFabricantes = 100;
    sim.serverErrorOnce("POST", "/web_api/categories/?");
    const std::string antes = chave("UltimaAtualizacaoFabricantes");

    const std::string mensagem = mensagemDe([] { TFabricantesService().doEnviar(); });

    EXPECT_EQ(mensagem.rfind("(UltimaAtualizacaoCategorias: 100: TFabricantesEndPoint.doEnviaFabricantes: "
                             "TComunicacao.post: Error 500: ",
                             0),
              0u)
        << mensagem;
    EXPECT_EQ(chave("UltimaAtualizacaoFabricantes"), antes) << "the next run sends the whole pass again";
    EXPECT_EQ(chave("DataUltimaSincronizacao"), kAgora);
}

TEST_F(FluxoTeste, OperationsOutsideTheCycle) {
    // The production lines are only shown: nothing goes to the store.
    config().UltimaAtualizacaoLinhasProducao = 0;
    EXPECT_TRUE(TLinhasProducaoService().doEnviar());
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_NE(saida.str().find("\"id_linha\""), std::string::npos) << saida.str();

    // Every manufacturer with an active web product, whatever its counter; no key moves.
    sim.addRecord("categories", {{"id", 31}, {"name", "Cooperativa"}});
    const std::string antes = chave("UltimaAtualizacaoFabricantes");
    EXPECT_TRUE(TFabricantesService().doEnvia());
    const auto categorias = pedidos("/web_api/categories");
    ASSERT_EQ(categorias.size(), 2u);
    EXPECT_EQ(categorias[0].method, "POST");
    EXPECT_EQ(categorias[1].target, "/web_api/categories/31?access_token=" + token());
    EXPECT_EQ(chave("UltimaAtualizacaoFabricantes"), antes);

    // The categories of manufacturers whose products left the web are updated where the store has one.
    sim.clearRequests();
    erp->exec({"update PRODUTOS set USARFORCAVENDAWEB = 0 where ID_PRODUTO = 105"});
    config().UltimaAtualizacaoFabricantes = 1;
    const std::string idLoja =
        valor("select ID_INTEGRACAOTERCEIROS from FABRICANTES where ID_FABRICANTE = 1");
    EXPECT_TRUE(TFabricantesService().doAtualizar());
    const auto atualizadas = pedidos("/web_api/categories");
    ASSERT_EQ(atualizadas.size(), 1u) << "manufacturer 3 has no category in the store";
    EXPECT_EQ(atualizadas[0].method, "PUT");
    EXPECT_EQ(atualizadas[0].path, "/web_api/categories/" + idLoja);
}

}  // namespace
}  // namespace orbelo
