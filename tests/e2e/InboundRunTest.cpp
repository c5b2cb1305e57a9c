// The built program's inbound steps end to end, the way the scheduler starts it: a program folder with
// its settings file, copies of the fixture databases, the store simulator on loopback. A customer and an
// order placed in the store after the first run come into the ERP with the next one, accents intact,
// and the order's status goes back to the store.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "db/FbDatabase.h"
#include "store-simulator/StoreSimulator.h"
#include "support/Fixtures.h"
#include "support/ProgramRun.h"
#include "support/ProgramaNaPasta.h"
#include "support/SqlCheck.h"
#include "support/SyncRun.h"
#include "support/TempDir.h"
#include "sync/untClientesEndPoint.h"

namespace orbelo {
namespace {

using test::LogMessages;
using test::Outcome;
using test::SqlCheck;
using test::TempDir;
using test::WriteFile;
namespace fs = std::filesystem;
using Linhas = std::vector<std::vector<std::string>>;

class InboundRunTest : public test::ProgramaNaPastaTest {
protected:
    // The lines of the inbound steps, each followed by the time, in the cycle's order; the status
    // updates' line after a line end of its own (an empty line, or the end of the progress line).
    static void expectInboundLines(const std::string& out) {
        size_t desde = 0;
        for (const char* linha :
             {R"(Clientes importados Ok! \d{2}:\d{2}:\d{2}\n)", R"(Pedidos baixados Ok! \d{2}:\d{2}:\d{2}\n)",
              R"(\nAtualiza Status de Pedidos Ok! \d{2}:\d{2}:\d{2}\n)"}) {
            std::smatch m;
            const std::string resto = out.substr(desde);
            ASSERT_TRUE(std::regex_search(resto, m, std::regex(linha))) << linha << " in\n" << out;
            desde += m.position(0) + m.length(0) - 1;
        }
    }
};

TEST_F(InboundRunTest, ACustomerAndAnOrderPlacedInTheStoreComeIntoTheErp) {
    const Outcome primeira = run();
    EXPECT_EQ(primeira.exitCode, 0);
    EXPECT_EQ(LogMessages(folder / "log.txt"), std::vector<std::string>{}) << primeira.out;
    expectInboundLines(primeira.out);

    // After the first run, a new customer places an order in the store.
    const std::string depois = DataHoraLoja(LeDataHoraLoja(sim.nowText()) + 60.0 / 86400.0);
    const auto cliente = sim.addRecord("customers", {{"name", "Conceição Ribeiro Araújo"},
                                                     {"company_name", ""},
                                                     {"type", "0"},
                                                     {"cpf", "86288366757"},
                                                     {"phone", "1134567890"},
                                                     {"birth_date", "0000-00-00"},
                                                     {"email", "conceicao@exemplo.com.br"},
                                                     {"address", "Rua São João"},
                                                     {"number", "7"},
                                                     {"neighborhood", "Centro"},
                                                     {"city", "Três Corações"},
                                                     {"state", "MG"},
                                                     {"zip_code", "37410-000"},
                                                     {"created", depois},
                                                     {"modified", depois}});
    const std::string idCliente = std::to_string(cliente["id"].get<long long>());
    const auto pedido = sim.addRecord(
        "orders", {{"status", "Aguardando pagamento"},
                   {"date", "2026-12-14"},
                   {"customer_id", idCliente},
                   {"total", "31.50"},
                   {"payment_method_id", ""},
                   {"created", depois},
                   {"modified", depois},
                   {"ProductsSold", {{{"product_id", "57"}, {"quantity", "3"}, {"price", "10.50"}}}}});
    const std::string idPedido = std::to_string(pedido["id"].get<long long>());
    sim.clearRequests();

    const Outcome segunda = run();
    EXPECT_EQ(segunda.exitCode, 0);
    EXPECT_EQ(LogMessages(folder / "log.txt"), std::vector<std::string>{}) << segunda.out;
    expectInboundLines(segunda.out);

    // The program opens the database by itself: every check here is closed before its next run.
    std::optional<SqlCheck> banco(std::in_place, erp);
    const auto clientes = banco->rows(
        "select ID_CLIENTE, NOME, CPF, TELEFONE, CIDADE from CLIENTES where ID_INTEGRACAOTERCEIROS = " +
        idCliente);
    ASSERT_EQ(clientes.size(), 1u) << segunda.out;
    EXPECT_EQ(clientes[0][1], "Conceição Ribeiro Araújo");
    EXPECT_EQ(clientes[0][2], "862.883.667-57");
    EXPECT_EQ(clientes[0][3], "011 3456-7890");
    EXPECT_EQ(clientes[0][4], "Três Corações");
    EXPECT_EQ(
        banco->rows("select ID_CLIENTE, STATUS, TOTAL, LOGRADOURO, CIDADE, NUMPEDIDOCLIENTE from PEDIDOVENDAS "
                   "where ID_INTEGRACAOTERCEIROS = " +
                   idPedido),
        (Linhas{{clientes[0][0], "PC", "31.5", "Rua São João", "Três Corações", idPedido}}));
    EXPECT_EQ(
        banco->rows(
            "select l.ID_ITEM, l.QUANTIDADE, l.VALORTOTALITEM from LISTAPEDIDOVENDA l join PEDIDOVENDAS p "
            "on p.ID_PEDIDOVENDA = l.ID_PEDIDOVENDA where p.ID_INTEGRACAOTERCEIROS = " +
            idPedido),
        (Linhas{{"102", "3", "31.5"}}));

    // Nothing the agent wrote itself goes back to the store: neither what the first run created there
    // (its store ids written back) nor the imported customer, nor the imported order's default status.
    const auto escritas = [&] {
        std::vector<std::string> r;
        for (const auto& req : sim.requests())
            if (req.method != "GET") r.push_back(req.method + " " + req.path);
        return r;
    };
    EXPECT_EQ(escritas(), std::vector<std::string>{}) << segunda.out;
    EXPECT_EQ(sim.record("orders", std::stoll(idPedido)).value()["status"], "Aguardando pagamento");

    // A third run with nothing changed sends nothing and keeps one copy of each.
    banco.reset();
    sim.clearRequests();
    const Outcome terceira = run();
    EXPECT_EQ(terceira.exitCode, 0);
    expectInboundLines(terceira.out);
    EXPECT_EQ(escritas(), std::vector<std::string>{}) << terceira.out;
    banco.emplace(erp);
    EXPECT_EQ(banco->scalar("select count(*) from PEDIDOVENDAS where ID_INTEGRACAOTERCEIROS = " + idPedido),
              "1");
    EXPECT_EQ(banco->scalar("select count(*) from CLIENTES where ID_INTEGRACAOTERCEIROS = " + idCliente), "1");

    // Once the ERP changes the order, its status goes to the store.
    banco->exec({"update PEDIDOVENDAS set STATUS = 'S' where ID_INTEGRACAOTERCEIROS = " + idPedido});
    banco.reset();
    sim.clearRequests();
    const Outcome quarta = run();
    EXPECT_EQ(quarta.exitCode, 0);
    expectInboundLines(quarta.out);
    EXPECT_EQ(escritas(), std::vector<std::string>{"PUT /web_api/orders/" + idPedido}) << quarta.out;
}

}  // namespace
}  // namespace orbelo
