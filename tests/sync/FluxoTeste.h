#pragma once
// What the outbound flow tests share: a copy of the ERP fixture after the program's own schema upgrade,
// the central fixture with its sync-state keys, the store simulator logged in over loopback, a fixed
// clock and the captured console.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "api/RecursoOpcional.h"
#include "api/untLoginEndPoint.h"
#include "core/Clock.h"
#include "core/Console.h"
#include "core/ProgramFolder.h"
#include "db/dm.h"
#include "db/untBaseDao.h"
#include "persistence/untBaseRavikDAO.h"
#include "store-simulator/StoreSimulator.h"
#include "support/Fixtures.h"
#include "support/SqlCheck.h"
#include "support/TempDir.h"

namespace orbelo::test {

class FluxoTeste : public ::testing::Test {
protected:
    static constexpr const char* kAgora = "13/12/2026 14:05:33";

    void SetUp() override {
        pastaAnterior = ProgramFolder();
        SetProgramFolder(pasta.str());
        setenv("ORBELO_DB_PASSWORD", "segredo", 1);
        setenv("ORBELO_CONSUMER_KEY", "chave", 1);
        setenv("ORBELO_CONSUMER_SECRET", "segredo-app", 1);
        EsqueceRecursosAusentes();  // what an earlier test's store lacked
        sim.setCredentials({"chave", "segredo-app", fixture::kApplicationToken});
        sim.start();
        setenv("ORBELO_STORE_URL", sim.baseUrl().c_str(), 1);
        // The store already knows the products 57 and 5512, the status 8 and the order 4711.
        sim.addRecord("products", {{"id", 57}, {"name", "Requeijão Cremoso 200g"}});
        sim.addRecord("products", {{"id", 5512}, {"name", "Queijo Parmesão Ralado 100g"}});
        sim.addRecord("statuses", {{"id", 8}, {"status", "Em Separação"}});
        sim.addRecord("orders", {{"id", 4711}});

        const auto caminhoErp = CopyErpFixture(pasta);
        caminhoCentral = CopyCentralFixture(pasta).string();
        TDataModule1& dm = CreateDataModule1();
        dm.Base = caminhoErp.string();
        dm.BaseCel = caminhoCentral;
        RegisterSchemaUpgrade();
        dm.AtualizaBDRavik();
        dm.conectaBD();
        dm.Config().ContratoRavikForcaVenda = fixture::kContrato;
        dm.Config().ApplicationToken = fixture::kApplicationToken;
        auto login = std::make_unique<TLoginEndPoint>();
        login->doLogar();
        dm.Login = std::move(login);
        {
            TBaseDAO criaTabela;  // the sync-state table and its keys, as the start of a run leaves them
            criaTabela.iniciarConexaoBaseCel(caminhoCentral);
        }
        erp = std::make_unique<SqlCheck>(caminhoErp.string());
        central = std::make_unique<SqlCheck>(caminhoCentral);
        sim.clearRequests();
        saida.str("");
    }

    void TearDown() override {
        erp.reset();
        central.reset();
        sim.stop();
        DestroyDataModule1();
        for (const char* nome :
             {"ORBELO_DB_PASSWORD", "ORBELO_CONSUMER_KEY", "ORBELO_CONSUMER_SECRET", "ORBELO_STORE_URL"})
            unsetenv(nome);
        SetProgramFolder(pastaAnterior);
    }

public:
    TConfiguracoes& config() { return DataModule1().Config(); }
    std::string token() const { return DataModule1().Login->Authentication(); }

    std::string chave(const std::string& nome) {
        const auto linhas = central->rows("select valor from integracaoorbelo where chave = '" + nome + "'");
        return linhas.empty() ? "<none>" : linhas.front().front();
    }
    // Sets the change counters of a table without its counter trigger moving them: every row first to
    // `resto` (below the watermarks the tests use), then the given rows (key, counter).
    void contadores(const std::string& tabela, const std::string& colunaChave,
                    std::initializer_list<std::pair<int, int>> valores, int resto = 1) {
        const std::string trigger = "T_" + tabela + "_ATUALIZACAO";
        erp->exec({"alter trigger " + trigger + " inactive"});
        erp->exec({"update " + tabela + " set ULTIMAATUALIZACAO = " + std::to_string(resto)});
        for (const auto& [id, contador] : valores) {
            erp->exec({"update " + tabela + " set ULTIMAATUALIZACAO = " + std::to_string(contador) +
                       " where " + colunaChave + " = " + std::to_string(id)});
        }
        erp->exec({"alter trigger " + trigger + " active"});
    }
    std::string valor(const std::string& sql) { return erp->scalar(sql); }

    // The requests the store received on paths that begin with `prefixo`.
    std::vector<sim::ReceivedRequest> pedidos(const std::string& prefixo) const {
        std::vector<sim::ReceivedRequest> r;
        for (const auto& req : sim.requests())
            if (req.path.rfind(prefixo, 0) == 0) r.push_back(req);
        return r;
    }
    static nlohmann::json corpo(const sim::ReceivedRequest& r) { return nlohmann::json::parse(r.body); }

    std::string mensagemDe(const std::function<void()>& acao) {
        try {
            acao();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "<no error>";
    }
    std::vector<std::vector<std::string>> errosValidacao() {
        return erp->rows(
            "select TABELA, ID_TABELA, IDENTIFICACAO, MENSAGEM from ERROVALIDACAO order by ID_ERROVALIDACAO");
    }

    TempDir pasta{"IntegracaoOrbelo"};
    std::string pastaAnterior;
    std::string caminhoCentral;
    sim::StoreSimulator sim;
    std::unique_ptr<SqlCheck> erp;
    std::unique_ptr<SqlCheck> central;
    ManualClock relogio{EncodeDateTime(2026, 12, 13, 14, 5, 33)};
    ScopedClock relogioGuard{relogio};
    std::ostringstream saida;
    ScopedConsole saidaGuard{saida};
};

}  // namespace orbelo::test
