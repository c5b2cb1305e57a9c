// One record refused by the store among good ones, in every outbound flow: the others reach the store
// in the same pass, the refused one becomes one ERROVALIDACAO row and the watermark passes it; it is
// not sent again (nor recorded again) until the ERP changes it.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "sync/FluxoTeste.h"
#include "sync/untClientesService.h"
#include "sync/untFabricantesService.h"
#include "sync/untProdutoService.h"
#include "sync/untStatusPedidoService.h"

namespace orbelo {
namespace {

using test::FluxoTeste;

struct Fluxo {
    const char* nome;
    const char* tabela;                // ERP table, also ERROVALIDACAO.TABELA
    const char* colunaId;              // its key column
    std::vector<int> ids;              // three records, changed in this order
    const char* colecao;               // store path
    const char* tipo;                  // the simulator's kind of record
    const char* campo;                 // the member the store requires of a record of its kind
    std::vector<std::string> preparo;  // ERP changes that make the three records changed ones
    int32_t TConfiguracoes::*marca;
    const char* chave;
    std::function<bool()> envia;
};

struct CasoRecusa {
    Fluxo fluxo;
    bool atualizacao;  // the three records are already in the store (PUT), else new (POST)
    int status;        // the store's answer to the middle one
};

void PrintTo(const CasoRecusa& caso, std::ostream* os) {
    *os << caso.fluxo.nome << (caso.atualizacao ? "Update" : "Create") << caso.status;
}

const Fluxo kProdutos{"Products",
                      "PRODUTOS",
                      "ID_PRODUTO",
                      {101, 102, 103},
                      "/web_api/products",
                      "products",
                      "name",
                      {},
                      &TConfiguracoes::UltimaAtualizacaoProdutos,
                      "UltimaAtualizacaoProdutos",
                      [] { return TProdutoService().doEnviar(); }};
const Fluxo kFabricantes{"Manufacturers",
                         "FABRICANTES",
                         "ID_FABRICANTE",
                         {1, 2, 3},
                         "/web_api/categories",
                         "categories",
                         "name",
                         // manufacturer 3 gets a web product, so that it is published too
                         {"update PRODUTOS set INATIVO = 0, USARFORCAVENDAWEB = 1 where ID_FABRICANTE = 3"},
                         &TConfiguracoes::UltimaAtualizacaoFabricantes,
                         "UltimaAtualizacaoFabricantes",
                         [] { return TFabricantesService().doEnviar(); }};
const Fluxo kStatus{"OrderStatuses",
                    "STATUSPEDIDO",
                    "ID_STATUSPEDIDO",
                    {1, 2, 3},
                    "/web_api/orders/statuses",
                    "statuses",
                    "status",
                    {},
                    &TConfiguracoes::UltimaAtualizacaoStatusPedido,
                    "UltimaAtualizacaoStatusPedido",
                    [] { return TStatusPedidoService().doEnviar(); }};
const Fluxo kClientes{"Customers",
                      "CLIENTES",
                      "ID_CLIENTE",
                      {1, 2, 3},
                      "/web_api/customers",
                      "customers",
                      "name",
                      {},
                      &TConfiguracoes::UltimaAtualizacaoClientes,
                      "UltimaAtualizacaoClientes",
                      [] { return TClientesService().doEnviar(); }};

class RegistroRecusadoTest : public FluxoTeste, public ::testing::WithParamInterface<CasoRecusa> {
protected:
    const Fluxo& fluxo() const { return GetParam().fluxo; }
    std::string idLoja(int id) {
        return valor(std::string("select ID_INTEGRACAOTERCEIROS from ") + fluxo().tabela + " where " +
                     fluxo().colunaId + " = " + std::to_string(id));
    }
    // The requests about the middle record: its create, or its update at its store id 9002.
    std::vector<sim::ReceivedRequest> doRecusado() const {
        std::vector<sim::ReceivedRequest> r;
        for (const auto& req : pedidos(fluxo().colecao)) {
            const bool eDele = GetParam().atualizacao
                                   ? req.method == "PUT" && req.path == std::string(fluxo().colecao) + "/9002"
                                   : req.method == "POST";
            if (eDele) r.push_back(req);
        }
        return r;
    }
};

TEST_P(RegistroRecusadoTest, TheOthersGoInTheSamePassAndTheRefusedOneWaitsForItsNextChange) {
    const CasoRecusa& caso = GetParam();
    const Fluxo& f = fluxo();
    const std::string tabela = f.tabela;
    for (size_t i = 0; i < f.ids.size(); ++i) {
        const std::string id = std::to_string(f.ids[i]);
        const std::string idLoja = caso.atualizacao ? std::to_string(9001 + i) : "null";
        erp->exec({"update " + tabela + " set ID_INTEGRACAOTERCEIROS = " + idLoja + " where " + f.colunaId +
                   " = " + id});
        if (caso.atualizacao)
            sim.addRecord(f.tipo, {{"id", 9001 + static_cast<int>(i)}, {f.campo, "Registro"}});
    }
    for (const auto& comando : f.preparo) erp->exec({comando});
    contadores(tabela, f.colunaId, {{f.ids[0], 101}, {f.ids[1], 102}, {f.ids[2], 103}});
    config().*f.marca = 100;
    const std::string metodo = caso.atualizacao ? "PUT" : "POST";
    sim.failNth(metodo, std::string(f.colecao) + (caso.atualizacao ? "/\\d+" : "/?"), 2, caso.status);

    EXPECT_FALSE(f.envia()) << "the step reports the refusal";

    const auto enviados = pedidos(f.colecao);
    ASSERT_EQ(enviados.size(), 3u) << saida.str();
    for (size_t i = 0; i < enviados.size(); ++i) {
        EXPECT_EQ(enviados[i].method, metodo);
        EXPECT_EQ(enviados[i].status, i == 1 ? caso.status : (caso.atualizacao ? 200 : 201));
    }
    const auto erros = errosValidacao();
    ASSERT_EQ(erros.size(), 1u);
    EXPECT_EQ(erros[0][0], tabela);
    if (!caso.atualizacao) {
        EXPECT_NE(idLoja(f.ids[0]), "<null>");
        EXPECT_EQ(idLoja(f.ids[1]), "<null>");
        EXPECT_NE(idLoja(f.ids[2]), "<null>") << "the record after the refused one reached the store";
    }
    EXPECT_EQ(chave(f.chave), "103") << "the watermark passes the refused record";
    EXPECT_EQ(DataModule1().Resumo.totalIgnorados(), 1);
    EXPECT_FALSE(DataModule1().transacaoAtiva());

    // The next run, the record unchanged: it is neither sent nor recorded again.
    config().*f.marca = 103;
    sim.clearRequests();
    f.envia();
    EXPECT_TRUE(doRecusado().empty());
    EXPECT_EQ(errosValidacao().size(), 1u);

    // The ERP changes it: it goes out again, and the store takes it now.
    erp->exec({"update " + tabela + " set ID_INTEGRACAOTERCEIROS = ID_INTEGRACAOTERCEIROS where " +
               f.colunaId + " = " + std::to_string(f.ids[1])});
    sim.clearRequests();
    f.envia();
    const auto outraVez = doRecusado();
    ASSERT_EQ(outraVez.size(), 1u);
    EXPECT_EQ(outraVez[0].status, caso.atualizacao ? 200 : 201);
    EXPECT_EQ(errosValidacao().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Fluxos, RegistroRecusadoTest,
    ::testing::Values(CasoRecusa{kProdutos, false, 422}, CasoRecusa{kProdutos, true, 404},
                      CasoRecusa{kFabricantes, false, 400}, CasoRecusa{kFabricantes, true, 422},
                      CasoRecusa{kStatus, false, 412}, CasoRecusa{kStatus, true, 404},
                      CasoRecusa{kClientes, false, 422}, CasoRecusa{kClientes, true, 400}),
    [](const ::testing::TestParamInfo<CasoRecusa>& info) {
        return std::string(info.param.fluxo.nome) + (info.param.atualizacao ? "Update" : "Create") +
               std::to_string(info.param.status);
    });

TEST_F(FluxoTeste, ACreateAnsweredWithoutAnIdIsSetAsideAndNeverCreatedAgainOnItsOwn) {
    erp->exec({"update PRODUTOS set ID_INTEGRACAOTERCEIROS = null where ID_PRODUTO in (101, 102, 103)"});
    contadores("PRODUTOS", "ID_PRODUTO", {{101, 101}, {102, 102}, {103, 103}});
    config().UltimaAtualizacaoProdutos = 100;
    sim.failNth("POST", "/web_api/products/?", 2, 201, R"({"message": "Created", "code": 201})");

    EXPECT_FALSE(TProdutoService().doEnviar());

    EXPECT_EQ(pedidos("/web_api/products").size(), 3u);
    const auto erros = errosValidacao();
    ASSERT_EQ(erros.size(), 1u);
    EXPECT_EQ(erros[0][0], "PRODUTOS");
    // Of unknown outcome: the store may hold it, and it publishes no way to look a product up.
    EXPECT_EQ(erros[0][3].rfind("O registro PRODUTOS 102 (Produto: 102) pode existir na loja e fica separado", 0), 0u)
        << erros[0][3];
    EXPECT_NE(erros[0][3].find("a loja respondeu à criação em /web_api/products sem um id utilizável"),
              std::string::npos)
        << erros[0][3];
    EXPECT_EQ(valor("select ID_INTEGRACAOTERCEIROS from PRODUTOS where ID_PRODUTO = 102"), "<null>");
    EXPECT_EQ(chave("UltimaAtualizacaoProdutos"), "103");

    // Not created again, not even when the ERP changes it.
    erp->exec({"update PRODUTOS set PRECOVENDA = 9.99 where ID_PRODUTO = 102"});
    config().UltimaAtualizacaoProdutos = 103;
    sim.clearRequests();
    TProdutoService().doEnviar();
    for (const auto& r : pedidos("/web_api/products")) EXPECT_NE(r.method, "POST");
    EXPECT_EQ(errosValidacao().size(), 1u);
}

TEST_F(FluxoTeste, ThePassEndsAtAFailureOfTheStoreAfterARefusedRecord) {
    erp->exec({"update PRODUTOS set ID_INTEGRACAOTERCEIROS = null where ID_PRODUTO in (101, 102, 103)"});
    contadores("PRODUTOS", "ID_PRODUTO", {{101, 101}, {102, 102}, {103, 103}});
    config().UltimaAtualizacaoProdutos = 100;
    sim.failNth("POST", "/web_api/products/?", 1, 422);
    sim.failNth("POST", "/web_api/products/?", 2, 503);

    const std::string mensagem = mensagemDe([] { TProdutoService().doEnviar(); });

    EXPECT_EQ(mensagem.rfind("(UltimaAtualizacaoProduto: 101: ", 0), 0u) << mensagem;
    EXPECT_EQ(pedidos("/web_api/products").size(), 2u) << "nothing is sent after the store's failure";
    EXPECT_EQ(errosValidacao().size(), 1u);
    EXPECT_EQ(chave("UltimaAtualizacaoProdutos"), "101") << "the last record handled, the refused one";
}

}  // namespace
}  // namespace orbelo
