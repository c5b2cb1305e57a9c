#pragma once
// The surroundings of a synchronisation run for in-process tests of the flows and the cycle: a program
// folder with its log, the settings a run needs (in the environment), the store simulator on loopback,
// fresh copies of the fixture databases, and the run-time context brought to the point where a run
// starts its cycle (company database connected and upgraded, sync state and company settings loaded,
// logged in to the store). The clock stands still at kAgora unless a test moves it; console output is
// captured.
//
// Header-only: it uses the store client and the schema upgrade, which the support library does not link.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "api/RecursoOpcional.h"
#include "api/untLoginEndPoint.h"
#include "core/Clock.h"
#include "core/Console.h"
#include "core/ProgramFolder.h"
#include "db/dm.h"
#include "persistence/untBaseRavikDAO.h"
#include "store-simulator/StoreSimulator.h"
#include "support/Fixtures.h"
#include "support/SqlCheck.h"
#include "support/TempDir.h"

namespace orbelo::test {

// What the store already holds of the sample ERP data: the records whose store ids the ERP rows carry
// (category 31 of manufacturer 2, products 57 and 5512, status 8, customers 1 and 77, and the store
// orders 4711 to 4713 from which the ERP's orders 202 to 204 came).
inline void SemeiaLojaDaAmostra(sim::StoreSimulator& loja) {
    loja.addRecord("categories", {{"id", 31}, {"name", "Cooperativa Agropecuária São José"}});
    loja.addRecord("products", {{"id", 57}, {"name", "Requeijão Cremoso 200g"}});
    loja.addRecord("products", {{"id", 5512}, {"name", "Queijo Parmesão Ralado 100g"}});
    loja.addRecord("statuses", {{"id", 8}, {"status", "Em Separação"}});
    loja.addRecord("customers", {{"id", 1}, {"name", "José Antônio D'Ávila"}, {"cpf", "111.444.777-35"}});
    loja.addRecord("customers", {{"id", 77}, {"name", "Luíza Gonçalves Peçanha"}, {"cpf", "390.533.447-05"}});
    for (int pedido : {4711, 4712, 4713}) loja.addRecord("orders", {{"id", pedido}});
}

class SyncRun {
public:
    static constexpr const char* kConsumerKey =
        "4f1e6a0c9b2d7e3f5a8c1b4d6e9f0a2c3b5d7e9f1a3c5e7b9d0f2a4c6e8b0d1f";
    static constexpr const char* kConsumerSecret =
        "a9c8e7d6b5a4f3e2d1c0b9a8f7e6d5c4b3a2f1e0d9c8b7a6f5e4d3c2b1a0f9e8";
    static constexpr const char* kDbPassword = "senha-do-banco-7Q";
    // 13/12/2026 14:05:33
    static TDateTime Agora() { return EncodeDateTime(2026, 12, 13, 14, 5, 33); }

    SyncRun() {
        pastaAnterior_ = ProgramFolder();
        SetProgramFolder(pasta.str());
        WriteFile(pasta / "log.txt", "");
        setenv("ORBELO_DB_PASSWORD", kDbPassword, 1);
        setenv("ORBELO_CONSUMER_KEY", kConsumerKey, 1);
        setenv("ORBELO_CONSUMER_SECRET", kConsumerSecret, 1);
        setenv("ORBELO_SCRAMBLER_KEYS", fixture::kScramblerKeys, 1);
        EsqueceRecursosAusentes();  // what an earlier test's store lacked
        sim.setCredentials({kConsumerKey, kConsumerSecret, fixture::kApplicationToken});
        SemeiaLojaDaAmostra(sim);
        sim.start();
        setenv("ORBELO_STORE_URL", sim.baseUrl().c_str(), 1);
        erpPath = CopyErpFixture(pasta).string();
        centralPath = CopyCentralFixture(pasta).string();
    }

    ~SyncRun() {
        sim.stop();
        if (HasDataModule1()) DestroyDataModule1();
        for (const char* nome : {"ORBELO_DB_PASSWORD", "ORBELO_CONSUMER_KEY", "ORBELO_CONSUMER_SECRET",
                                 "ORBELO_SCRAMBLER_KEYS", "ORBELO_STORE_URL"})
            unsetenv(nome);
        SetProgramFolder(pastaAnterior_);
    }

    // What a run does before its cycle. `antesDoLogin` runs on the upgraded ERP database before the
    // company settings are loaded (to set up data that the upgrade's columns hold).
    TDataModule1& prepara(const std::function<void(SqlCheck&)>& antesDoLogin = {}) {
        RegisterSchemaUpgrade();
        TDataModule1& dm = CreateDataModule1();
        dm.Login = std::make_unique<TLoginEndPoint>();
        dm.Base = erpPath;
        dm.BaseCel = centralPath;
        dm.VersaoBD = 2;
        dm.conectaBD();
        dm.AtualizaBDRavik();
        if (antesDoLogin) {
            SqlCheck erp(erpPath);
            antesDoLogin(erp);
        }
        dm.carregaConfigBaseCel();
        dm.carregaConfigCelSig();
        dm.doLogarOrbeloCorp();
        sim.clearRequests();
        return dm;
    }

    // The value of a sync-state key ("<none>" when the table lacks it).
    std::string chave(const std::string& nome) {
        SqlCheck central(centralPath);
        const auto linhas = central.rows("select valor from integracaoorbelo where chave = '" + nome + "'");
        if (linhas.empty()) return "<none>";
        return linhas.front().front() == "<null>" ? "" : linhas.front().front();
    }

    // The requests the store received on paths that match (all when empty), as "METHOD path".
    std::vector<std::string> pedidos(const std::string& contendo = "") const {
        std::vector<std::string> r;
        for (const auto& req : sim.requests())
            if (contendo.empty() || req.path.find(contendo) != std::string::npos)
                r.push_back(req.method + " " + req.path);
        return r;
    }

    // The message of the error that `acao` raises ("<no error>" when it raises none).
    static std::string mensagemDe(const std::function<void()>& acao) {
        try {
            acao();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "<no error>";
    }

    std::string console() const { return saida_.str(); }
    void limpaConsole() { saida_.str(""); }

    TempDir pasta{"IntegracaoOrbelo"};
    sim::StoreSimulator sim;
    std::string erpPath;
    std::string centralPath;
    ManualClock relogio{Agora()};

private:
    std::string pastaAnterior_;
    ScopedClock relogioGuard_{relogio};
    std::ostringstream saida_;
    ScopedConsole saidaGuard_{saida_};
};

// A clock that moves one second each time it is read and tells a listener.
class RelogioQueAnda : public Clock {
public:
    explicit RelogioQueAnda(TDateTime inicio) : agora_(inicio) {}
    TDateTime now() override {
        agora_ += 1.0 / 86400.0;
        if (aoLer) aoLer(agora_);
        return agora_;
    }
    void sleepMs(long long) override {}
    std::function<void(TDateTime)> aoLer;

private:
    TDateTime agora_;
};

}  // namespace orbelo::test
