// Runs that overlap or die: two scheduled starts on one program folder at the same time, against
// databases on a Firebird server (where nothing but the program itself keeps two runs apart).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "store-simulator/StoreSimulator.h"
#include "support/Fixtures.h"
#include "support/ProgramRun.h"
#include "support/ProgramaNaPasta.h"
#include "support/SqlCheck.h"
#include "support/TestDatabase.h"

namespace orbelo {
namespace {

using test::LogMessages;
using test::Outcome;
using test::RunningProgram;
using test::SqlCheck;
using test::WriteFile;
using namespace std::chrono_literals;

// The program folder with its databases served by the test Firebird server.
class ServerRunTest : public test::ProgramaNaPastaTest {
protected:
    void SetUp() override {
        test::ProgramaNaPastaTest::SetUp();
        if (HasFatalFailure()) return;
        ::chmod(root.str().c_str(), 0777);
        test::AllowServerAccess(erp);
        test::AllowServerAccess(central);
        WriteFile(settings(), std::string("[Config]\n") + "Base=localhost:" + erp + "\nBaseCel=localhost:" +
                                  central + "\nTempo=5\nVersaoBD=2\nDataUltimaAtualizacao=\n\n[Integracao]\n" +
                                  "DbPassword=" + test::TestServerPassword() +
                                  "\nScramblerKeys=" + test::fixture::kScramblerKeys + "\n");
    }
    std::vector<std::string> env() const {
        return {"ORBELO_STORE_URL=" + sim.baseUrl(), std::string("ORBELO_CONSUMER_KEY=") + kConsumerKey,
                std::string("ORBELO_CONSUMER_SECRET=") + kConsumerSecret};
    }
    SqlCheck erpServer() { return SqlCheck("localhost:" + erp, test::TestServerPassword()); }
    size_t received(const std::string& method, const std::string& path) const {
        size_t n = 0;
        for (const auto& r : sim.requests())
            if (r.method == method && r.path == path) ++n;
        return n;
    }
    // Every product the store holds is the store record of exactly one ERP product, and the other way.
    void expectEachProductOnce() {
        const auto produtos = sim.records("products");
        const auto ids = erpServer().rows(
            "select ID_INTEGRACAOTERCEIROS from PRODUTOS where ID_INTEGRACAOTERCEIROS > 0 "
            "order by ID_INTEGRACAOTERCEIROS");
        EXPECT_GT(received("POST", "/web_api/products"), 0u);
        ASSERT_EQ(ids.size(), produtos.size());
        for (size_t i = 0; i < ids.size(); ++i) {
            if (i > 0) EXPECT_NE(ids[i], ids[i - 1]);
            EXPECT_TRUE(sim.record("products", std::stoll(ids[i][0])).has_value()) << ids[i][0];
        }
    }
    // Waits until the store has received a request of that method and path.
    bool waitForRequest(const std::string& method, const std::string& path, std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (received(method, path) > 0) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
};

TEST_F(ServerRunTest, ASecondRunStartedWhileOneRunsLeavesAtOnceAndNothingIsDoneTwice) {
    // The first run's login is answered late, so that it is surely running when the second starts.
    sim.holdReplyOnce("POST", "/web_api/auth", 3000ms);

    RunningProgram first(program, {}, root.path(), env());
    ASSERT_TRUE(waitForRequest("POST", "/web_api/auth", 30s));
    const auto started = std::chrono::steady_clock::now();
    RunningProgram second(program, {}, root.path(), env());
    const Outcome o2 = second.wait(60s);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms) << "the second run waited";
    EXPECT_TRUE(first.running());
    EXPECT_EQ(o2.exitCode, 0);
    EXPECT_NE(o2.out.find("Outra sincronização está em andamento nesta pasta desde "), std::string::npos)
        << o2.out;
    EXPECT_EQ(o2.out.find("Enviando para:"), std::string::npos) << o2.out;

    const Outcome o1 = first.wait(120s);
    EXPECT_EQ(o1.exitCode, 0) << o1.err;
    EXPECT_EQ(LogMessages(folder / "log.txt"), std::vector<std::string>{});
    EXPECT_EQ(received("POST", "/web_api/auth"), 1u);
    expectEachProductOnce();

    // The next start finds the folder free again.
    const Outcome o3 = RunningProgram(program, {}, root.path(), env()).wait(120s);
    EXPECT_EQ(o3.out.find("Outra sincronização"), std::string::npos) << o3.out;
    expectEachProductOnce();
}

}  // namespace
}  // namespace orbelo
