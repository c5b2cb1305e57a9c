#pragma once
// The built program in a program folder of its own, the way the scheduler starts it: a settings file
// pointing at copies of the fixture databases, the ERP's configuration screen already used (the change
// date of the e-mail settings and a WhatsApp number), and the store simulator on loopback seeded with
// the records the fixture's store ids point to. For end-to-end tests of a synchronisation run.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "store-simulator/StoreSimulator.h"
#include "support/Fixtures.h"
#include "support/ProgramRun.h"
#include "support/SqlCheck.h"
#include "support/SyncRun.h"
#include "support/TempDir.h"

namespace orbelo::test {

class ProgramaNaPastaTest : public ::testing::Test {
protected:
    static constexpr const char* kConsumerKey =
        "4f1e6a0c9b2d7e3f5a8c1b4d6e9f0a2c3b5d7e9f1a3c5e7b9d0f2a4c6e8b0d1f";
    static constexpr const char* kConsumerSecret =
        "a9c8e7d6b5a4f3e2d1c0b9a8f7e6d5c4b3a2f1e0d9c8b7a6f5e4d3c2b1a0f9e8";
    static constexpr const char* kDbPassword = "Senha-Do-Banco-Q7x";

    void SetUp() override {
        namespace fs = std::filesystem;
        folder = root.path() / "IntegracaoOrbelo";
        fs::create_directories(folder);
        program = folder / "IntegracaoOrbelo";
        fs::copy_file(fs::path(ORBELO_BINARY_DIR) / "IntegracaoOrbelo" / "IntegracaoOrbelo", program);
        erp = CopyErpFixture(root).string();
        central = CopyCentralFixture(root).string();
        SqlCheck(erp).exec({"ALTER TABLE DADOS ADD DATAATUALIZACAO DATE",
                            "ALTER TABLE DADOS3 ADD WHATSAPPFORCAVENDAWEB VARCHAR(20)"});
        SqlCheck(erp).exec({"update DADOS set DATAATUALIZACAO = '2020-03-07 14:05:09'",
                            "update DADOS3 set WHATSAPPFORCAVENDAWEB = '+55 11 98765-4321'"});
        sim.setCredentials({kConsumerKey, kConsumerSecret, fixture::kApplicationToken});
        SemeiaLojaDaAmostra(sim);
        sim.start();
        WriteFile(settings(),
                  std::string("[Config]\n") + "Base=" + erp + "\nBaseCel=" + central +
                      "\nTempo=5\nVersaoBD=2\nDataUltimaAtualizacao=\n\n[Integracao]\nDbPassword=" +
                      kDbPassword + "\nScramblerKeys=" + fixture::kScramblerKeys + "\n");
    }

    // One scheduled start: the store and the application's credentials come from the environment.
    Outcome run() {
        return RunProgramIn(
            program, {}, root.path(),
            {"ORBELO_STORE_URL=" + sim.baseUrl(), std::string("ORBELO_CONSUMER_KEY=") + kConsumerKey,
             std::string("ORBELO_CONSUMER_SECRET=") + kConsumerSecret},
            std::chrono::seconds(120));
    }
    std::filesystem::path settings() const { return folder / "IntegracaoOrbelo.ini"; }

    TempDir root;
    std::filesystem::path folder;
    std::filesystem::path program;
    std::string erp;
    std::string central;
    sim::StoreSimulator sim;
};

}  // namespace orbelo::test
