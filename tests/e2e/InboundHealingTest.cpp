// The built program's inbound steps heal themselves, run after run, the way the scheduler starts it:
// a customer set aside and then corrected in the store comes in with its order; an order whose customer
// no list gave brings that customer along; a set-aside order that the store then deletes is given up on
// with one log entry; one list element whose time does not read, an order whose items are not a list,
// a failing list each cost only their own record
// (or step), and every later step still runs; a first run on a machine whose clock is ahead loses no
// order; a long house number is kept whole.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "store-simulator/StoreSimulator.h"
#include "support/ProgramRun.h"
#include "support/ProgramaNaPasta.h"
#include "support/SqlCheck.h"
#include "sync/untClientesEndPoint.h"

namespace orbelo {
namespace {

using nlohmann::json;
using test::LogMessages;
using test::Outcome;
using test::SqlCheck;
using Linhas = std::vector<std::vector<std::string>>;

class InboundHealingTest : public test::ProgramaNaPastaTest {
protected:
    // A time of the store `segundos` after its clock now.
    std::string depois(int segundos) const {
        return DataHoraLoja(LeDataHoraLoja(sim.nowText()) + segundos / 86400.0);
    }
    // Changes (or, when `muda` is empty, removes) a record of the store as its own screens would.
    void mudaNaLoja(const std::string& tipo, long long id, const std::function<void(json&)>& muda) {
        json estado = sim.state();
        json& registros = estado[tipo];
        for (auto it = registros.begin(); it != registros.end(); ++it) {
            const json& valor = (*it)["id"];
            if ((valor.is_string() ? std::stoll(valor.get<std::string>()) : valor.get<long long>()) != id) continue;
            if (muda)
                muda(*it);
            else
                registros.erase(it);
            break;
        }
        sim.loadState(estado);
    }
    long long novoCliente(const std::string& nome, const std::string& cpf, const std::string& estado,
                          const std::string& criado) {
        return sim
            .addRecord("customers", {{"name", nome},
                                     {"type", "0"},
                                     {"cpf", cpf},
                                     {"address", "Rua das Flores"},
                                     {"number", "10"},
                                     {"neighborhood", "Centro"},
                                     {"city", "São Paulo"},
                                     {"state", estado},
                                     {"zip_code", "01010-000"},
                                     {"created", criado},
                                     {"modified", criado}})["id"]
            .get<long long>();
    }
    long long novoPedido(long long cliente, const std::string& quando, json itens = nullptr) {
        if (itens.is_null()) itens = json::array({{{"product_id", "57"}, {"quantity", "2"}, {"price", "10.00"}}});
        return sim
            .addRecord("orders", {{"status", "Aguardando pagamento"},
                                  {"date", "2026-12-14"},
                                  {"customer_id", std::to_string(cliente)},
                                  {"total", "20.00"},
                                  {"created", quando},
                                  {"modified", quando},
                                  {"ProductsSold", itens}})["id"]
            .get<long long>();
    }
    Outcome roda() {
        sim.clearRequests();
        const size_t antes = LogMessages(folder / "log.txt").size();
        Outcome r = run();
        EXPECT_EQ(r.exitCode, 0);
        const auto log = LogMessages(folder / "log.txt");
        novasNoLog.assign(log.begin() + static_cast<long>(antes), log.end());
        return r;
    }
    bool pediu(const std::string& caminho) const {
        for (const auto& req : sim.requests())
            if (req.method == "GET" && req.path == caminho) return true;
        return false;
    }
    static std::string s(long long id) { return std::to_string(id); }

    std::vector<std::string> novasNoLog;
};

TEST_F(InboundHealingTest, SetAsideRecordsComeBackOnceOrAreGivenUpOnWithOneLogEntry) {
    roda();
    EXPECT_EQ(novasNoLog, std::vector<std::string>{});

    // A shopper whose state the ERP cannot hold, and an order with a product the ERP does not sell.
    const long long ana = novoCliente("Ana Sem Estado", "86288366757", "Sao Paulo", depois(30));
    const long long pedidoSemProduto =
        novoPedido(77, depois(30), json::array({{{"product_id", "999"}, {"quantity", "1"}, {"price", "5.00"}}}));
    const Outcome segunda = roda();
    {
        SqlCheck erp_(erp);
        EXPECT_EQ(erp_.scalar("select count(*) from CLIENTES where ID_INTEGRACAOTERCEIROS = " + s(ana)), "0");
        EXPECT_EQ(erp_.rows("select TABELA, ID_TABELA, IDENTIFICACAO from ERROVALIDACAO order by ID_ERROVALIDACAO"),
                  (Linhas{{"CLIENTES", s(ana), "Cliente da loja: " + s(ana)},
                          {"PEDIDOVENDAS", s(pedidoSemProduto), "Pedido da loja: " + s(pedidoSemProduto)}}))
            << segunda.out;
    }
    EXPECT_EQ(novasNoLog,
              std::vector<std::string>{
                  "2 registro(s) da loja não foram gravados no ERP nesta execução (CLIENTES: 1, PEDIDOVENDAS: 1); o "
                  "motivo de cada um está na tabela ERROVALIDACAO, e as próximas execuções os tentam de novo por 30 "
                  "dias."})
        << segunda.out;

    // The shopper corrects the state and orders; another customer, whom no list of new customers gives
    // any more (registered long ago), orders too; the order set aside is deleted in the store.
    mudaNaLoja("customers", ana, [](json& c) { c["state"] = "SP"; });
    const long long pedidoDaAna = novoPedido(ana, depois(60));
    const long long bruno = novoCliente("Bruno Antigo", "98765432100", "RJ", "2025-01-10 09:00:00");
    const long long pedidoDoBruno = novoPedido(bruno, depois(60));
    mudaNaLoja("orders", pedidoSemProduto, {});
    const Outcome terceira = roda();

    const std::string fim = "O pedido " + s(pedidoSemProduto) + " da loja não está mais na loja (";
    ASSERT_EQ(novasNoLog.size(), 1u) << terceira.out;
    EXPECT_EQ(novasNoLog[0].rfind(fim, 0), 0u) << novasNoLog[0];
    EXPECT_NE(novasNoLog[0].find("e não será mais tentado"), std::string::npos) << novasNoLog[0];
    EXPECT_TRUE(pediu("/web_api/customers/" + s(bruno))) << terceira.out;
    {
        SqlCheck erp_(erp);
        const auto brunoNoErp = erp_.rows(
            "select ID_CLIENTE, NOME from CLIENTES where ID_INTEGRACAOTERCEIROS = " + s(bruno));
        ASSERT_EQ(brunoNoErp.size(), 1u) << terceira.out;
        EXPECT_EQ(brunoNoErp[0][1], "Bruno Antigo");
        const auto anaNoErp =
            erp_.rows("select ID_CLIENTE, ESTADO from CLIENTES where ID_INTEGRACAOTERCEIROS = " + s(ana));
        ASSERT_EQ(anaNoErp.size(), 1u) << terceira.out;
        EXPECT_EQ(anaNoErp[0][1], "SP");
        EXPECT_EQ(erp_.rows("select ID_INTEGRACAOTERCEIROS, ID_CLIENTE from PEDIDOVENDAS where "
                            "ID_INTEGRACAOTERCEIROS in (" +
                            s(pedidoDaAna) + ", " + s(pedidoDoBruno) + ", " + s(pedidoSemProduto) +
                            ") order by 1"),
                  (Linhas{{s(pedidoDaAna), anaNoErp[0][0]}, {s(pedidoDoBruno), brunoNoErp[0][0]}}))
            << terceira.out;
        EXPECT_EQ(erp_.rows("select IDENTIFICACAO from ERROVALIDACAO where ID_ERROVALIDACAO > 2 order by 1"),
                  (Linhas{{"Pedido da loja não importado: " + s(pedidoSemProduto)}}));
    }

    // Nothing more to do: nothing read again, nothing recorded again, one copy of each.
    const Outcome quarta = roda();
    EXPECT_EQ(novasNoLog, std::vector<std::string>{}) << quarta.out;
    EXPECT_FALSE(pediu("/web_api/orders/" + s(pedidoSemProduto) + "/complete"));
    EXPECT_FALSE(pediu("/web_api/customers/" + s(ana)));
    SqlCheck erp_(erp);
    EXPECT_EQ(erp_.scalar("select count(*) from ERROVALIDACAO"), "3");
    EXPECT_EQ(erp_.scalar("select count(*) from CLIENTES where ID_INTEGRACAOTERCEIROS = " + s(ana)), "1");
    EXPECT_EQ(erp_.scalar("select count(*) from PEDIDOVENDAS where ID_INTEGRACAOTERCEIROS in (" + s(pedidoDaAna) +
                          ", " + s(pedidoDoBruno) + ")"),
              "2");
}

TEST_F(InboundHealingTest, OneBadElementCostsOnlyItsOwnRecordAndEveryLaterStepStillRuns) {
    roda();

    const long long horaRuim = novoPedido(77, depois(30));
    const long long itensRuins = novoPedido(77, depois(31));
    const long long numeroLongo = novoPedido(77, depois(32));
    mudaNaLoja("orders", numeroLongo, [](json& o) {
        o["Customer"] = {{"address", "Avenida Paulista"}, {"number", "1500 apto 1201"}, {"complement", "Bloco B"},
                         {"neighborhood", "Bela Vista"}, {"zip_code", "01310-100"}, {"city", "São Paulo"},
                         {"state", "SP"}};
    });
    const long long bom = novoPedido(77, depois(33));
    // The list gives one element a time that does not read.
    sim::Fault fault;
    fault.method = "GET";
    fault.pathPattern = "/web_api/orders/?";
    fault.serve = true;
    fault.editBody = [&](const std::string& corpo) {
        json lista = json::parse(corpo);
        for (json& e : lista["Orders"])
            if (e["Order"]["id"] == s(horaRuim)) e["Order"]["modified"] = "2026-12-13T11:00:00";
        return lista.dump();
    };
    sim.addFault(fault);
    // The store gives one order's items as an object instead of a list.
    sim::Fault itens;
    itens.method = "GET";
    itens.pathPattern = "/web_api/orders/" + s(itensRuins) + "/complete";
    itens.serve = true;
    itens.editBody = [](const std::string& corpo) {
        json detalhe = json::parse(corpo);
        detalhe["Order"]["ProductsSold"] = detalhe["Order"]["ProductsSold"][0];
        return detalhe.dump();
    };
    sim.addFault(itens);
    const Outcome segunda = roda();
    EXPECT_NE(segunda.out.find("Pedidos baixados Ok! "), std::string::npos) << segunda.out;
    EXPECT_NE(segunda.out.find("Atualiza Status de Pedidos Ok! "), std::string::npos) << segunda.out;
    {
        SqlCheck erp_(erp);
        EXPECT_EQ(erp_.rows("select ID_INTEGRACAOTERCEIROS, NUMERO, COMPLEMENTO from PEDIDOVENDAS where "
                            "ID_INTEGRACAOTERCEIROS in (" +
                            s(horaRuim) + ", " + s(itensRuins) + ", " + s(numeroLongo) + ", " + s(bom) +
                            ") order by 1"),
                  (Linhas{{s(numeroLongo), "1500 apto", "1500 apto 1201 - Bloco B"}, {s(bom), "330", "Cobertura"}}))
            << segunda.out;
        const auto motivos = erp_.rows(
            "select ID_TABELA, IDENTIFICACAO, MENSAGEM from ERROVALIDACAO order by ID_ERROVALIDACAO");
        ASSERT_EQ(motivos.size(), 2u) << segunda.out;
        EXPECT_EQ(motivos[0][0], s(horaRuim));
        EXPECT_NE(motivos[0][2].find("2026-12-13T11:00:00"), std::string::npos) << motivos[0][2];
        EXPECT_EQ(motivos[1][0], s(itensRuins));
        EXPECT_NE(motivos[1][2].find("o membro ProductsSold é um objeto onde se espera uma lista"), std::string::npos)
            << motivos[1][2];
        EXPECT_EQ(erp_.scalar("select count(*) from LISTAPEDIDOVENDA l join PEDIDOVENDAS p on p.ID_PEDIDOVENDA = "
                              "l.ID_PEDIDOVENDA where p.ID_INTEGRACAOTERCEIROS = " +
                              s(itensRuins)),
                  "0");
    }
    EXPECT_EQ(novasNoLog,
              std::vector<std::string>{
                  "2 registro(s) da loja não foram gravados no ERP nesta execução (PEDIDOVENDAS: 2); o motivo de cada "
                  "um está na tabela ERROVALIDACAO, e as próximas execuções os tentam de novo por 30 dias."})
        << segunda.out;

    // The next run reads the order whose listed time did not read by its id and imports it; the orders
    // list itself fails: that step ends with one log entry, and the status updates and invoices still run.
    sim.serverErrorOnce("GET", "/web_api/orders/?");
    const Outcome terceira = roda();
    ASSERT_EQ(novasNoLog.size(), 1u) << terceira.out;
    EXPECT_EQ(novasNoLog[0].rfind("Exception: TPedidoVendasService.doGetPedidosVendas: ", 0), 0u) << novasNoLog[0];
    EXPECT_NE(novasNoLog[0].find("(as outras etapas do ciclo seguiram; a próxima execução retoma esta etapa de onde "
                                 "parou)"),
              std::string::npos);
    EXPECT_TRUE(std::regex_search(terceira.out, std::regex(R"(Erro ao Baixar Pedidos! \d{2}:\d{2}:\d{2}\n)")))
        << terceira.out;
    EXPECT_NE(terceira.out.find("Atualiza Status de Pedidos Ok! "), std::string::npos) << terceira.out;
    const Outcome quarta = roda();
    EXPECT_EQ(novasNoLog, std::vector<std::string>{}) << quarta.out;
    SqlCheck erp_(erp);
    EXPECT_EQ(erp_.scalar("select count(*) from PEDIDOVENDAS where ID_INTEGRACAOTERCEIROS = " + s(horaRuim)), "1")
        << quarta.out;
    EXPECT_EQ(erp_.scalar("select count(*) from ERROVALIDACAO"), "2");
}

TEST_F(InboundHealingTest, AFirstRunOnAMachineWhoseClockIsAheadLosesNoOrder) {
    // The store's clock is two minutes behind this machine's (what it held was created long before).
    json estado = sim.state();
    for (const char* tipo : {"customers", "orders", "products"})
        for (auto& r : estado[tipo]) r["created"] = r["modified"] = "2019-01-01 08:00:00";
    sim.loadState(estado);
    sim.advanceClock(std::chrono::seconds(-120));
    roda();
    EXPECT_EQ(novasNoLog, std::vector<std::string>{});
    {
        // The watermark is the store's time, not this machine's.
        SqlCheck central_(central);
        const std::string marca = central_.scalar(
            "select VALOR from INTEGRACAOORBELO where CHAVE starting with 'UltimaAlteracaoPedidoVendas#'");
        ASSERT_FALSE(marca.empty());
        EXPECT_LE(marca.substr(6, 4) + marca.substr(3, 2) + marca.substr(0, 2) + marca.substr(11),
                  [&] {
                      const std::string agora = sim.nowText();
                      return agora.substr(0, 4) + agora.substr(5, 2) + agora.substr(8, 2) + agora.substr(11);
                  }());
    }
    const long long pedido = novoPedido(77, depois(5));
    const Outcome segunda = roda();
    SqlCheck erp_(erp);
    EXPECT_EQ(erp_.scalar("select count(*) from PEDIDOVENDAS where ID_INTEGRACAOTERCEIROS = " + s(pedido)), "1")
        << segunda.out;
}

}  // namespace
}  // namespace orbelo
