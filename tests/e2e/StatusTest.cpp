// "--status" of the built program: the operator's report after a real cycle, the exit code a monitoring
// system reads, and that the report changes nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/untConfigFile.h"
#include "support/ProgramRun.h"
#include "support/ProgramaNaPasta.h"
#include "support/SqlCheck.h"
#include "support/TempDir.h"

namespace orbelo {
namespace {

using test::Outcome;
using test::ReadFile;
using test::SqlCheck;
namespace fs = std::filesystem;

class StatusTest : public test::ProgramaNaPastaTest {
protected:
    Outcome status() { return test::RunProgramIn(program, {"--status"}, root.path()); }
    static bool contem(const std::string& texto, const std::string& parte) {
        return texto.find(parte) != std::string::npos;
    }
};

TEST_F(StatusTest, AfterACycleReportsTheStateAndExitsZeroWithoutChangingAnything) {
    ASSERT_EQ(run().exitCode, 0);
    ASSERT_EQ(ReadFile(folder / "log.txt"), "");
    // One validation error of today and one of last week.
    SqlCheck(erp).exec({"insert into ERROVALIDACAO (ID_ERROVALIDACAO, TABELA, MENSAGEM, DATA) values (9001, 'PRODUTOS', "
                        "'recusado', 'NOW')",
                        "insert into ERROVALIDACAO (ID_ERROVALIDACAO, TABELA, MENSAGEM, DATA) values (9002, 'PRODUTOS', "
                        "'recusado', '01/01/2020')"});
    const std::string pendentes = SqlCheck(erp).scalar("select count(*) from INTEGRACAOEXCLUIDO");
    const std::string antes = ReadFile(settings());
    const IniFile ini(settings().string());

    Outcome o = status();
    EXPECT_EQ(o.exitCode, 0) << o.out;
    EXPECT_EQ(o.err, "");
    const std::string& r = o.out;
    EXPECT_TRUE(contem(r, "Último ciclo concluído: " + ini.ReadString("Config", "DataUltimaAtualizacao") + " (há 0 min)"))
        << r;
    EXPECT_TRUE(contem(r, "intervalo: 5 min")) << r;
    EXPECT_TRUE(contem(r, "Primeira sincronização realizada: sim")) << r;
    EXPECT_TRUE(contem(r, "UltimaAtualizacaoProdutos = ")) << r;
    EXPECT_FALSE(contem(r, "UltimaAtualizacaoProdutos = 0\n")) << r;
    EXPECT_TRUE(contem(r, "Token de acesso válido até: " + ini.ReadString("Acesso", "date_expiration_access_token")))
        << r;
    EXPECT_TRUE(contem(r, "Token de renovação válido até: " + ini.ReadString("Acesso", "date_expiration_refresh_token")))
        << r;
    // The dates of the tokens, never the tokens.
    EXPECT_FALSE(contem(r, ini.ReadString("Acesso", "access_token"))) << r;
    EXPECT_FALSE(contem(r, ini.ReadString("Acesso", "refresh_token"))) << r;
    EXPECT_FALSE(contem(r, kDbPassword)) << r;
    EXPECT_TRUE(contem(r, "Erros de validação registrados nas últimas 24 horas: 1\n")) << r;
    EXPECT_TRUE(contem(r, "Exclusões pendentes de envio à loja: " + pendentes + "\n")) << r;
    EXPECT_TRUE(contem(r, "Agendamento: não encontrado")) << r;
    EXPECT_TRUE(contem(r, "Situação: OK\n")) << r;

    EXPECT_EQ(ReadFile(settings()), antes);
    EXPECT_EQ(ReadFile(folder / "log.txt"), "");
}

TEST_F(StatusTest, AnOldOrMissingCycleExitsOne) {
    IniFile(settings().string()).WriteString("Config", "DataUltimaAtualizacao", "01/12/2020 10:00:00");
    Outcome o = status();
    EXPECT_EQ(o.exitCode, 1) << o.out;
    EXPECT_TRUE(contem(o.out, "Último ciclo concluído: 01/12/2020 10:00:00 (há ")) << o.out;
    EXPECT_TRUE(contem(o.out, "Situação: ATRASADO: nenhum ciclo concluído nos últimos 15 min")) << o.out;
    // Before any cycle: the central table is not created by the report.
    EXPECT_TRUE(contem(o.out, "a tabela INTEGRACAOORBELO ainda não existe")) << o.out;
    EXPECT_EQ(SqlCheck(central).scalar(
                  "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'INTEGRACAOORBELO'"),
              "0");

    // A synchronisation in progress holds its lock; the report sees it and leaves it alone.
    test::WriteFile(folder / "IntegracaoOrbelo.lock", "4242 01/12/2020 10:00:05\n");
    const int fd = ::open((folder / "IntegracaoOrbelo.lock").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    o = status();
    ::close(fd);
    EXPECT_TRUE(contem(o.out, "Ciclo em andamento: sim, desde 01/12/2020 10:00:05 (processo 4242)\n")) << o.out;
    EXPECT_TRUE(contem(status().out, "Ciclo em andamento: não\n"));

    // No settings file at all: said so, and none is created.
    fs::remove(settings());
    o = status();
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(contem(o.out, "IntegracaoOrbelo.ini não encontrado")) << o.out;
    EXPECT_FALSE(fs::exists(settings()));
    EXPECT_FALSE(fs::exists(folder / "log.txt"));
}

}  // namespace
}  // namespace orbelo
