// The program's own state database: the line files of an earlier version are read into it once, with
// the torn lines a killed run leaves skipped, and two processes can write it at the same moment.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/ProgramFolder.h"
#include "db/untEstadoPrograma.h"
#include "support/EstadoDaPasta.h"
#include "support/TempDir.h"

namespace orbelo {
namespace {

class EstadoProgramaTest : public ::testing::Test {
protected:
    void SetUp() override {
        anterior = ProgramFolder();
        SetProgramFolder(pasta.str());
        TEstadoPrograma::fecha();
    }
    void TearDown() override {
        TEstadoPrograma::fecha();
        SetProgramFolder(anterior);
    }
    test::TempDir pasta{"IntegracaoOrbelo"};
    std::string anterior;
};

using Linhas = std::vector<std::vector<std::string>>;

TEST_F(EstadoProgramaTest, TheNotesOfAnEarlierVersionAreReadOnceAndTheirFilesRemoved) {
    const char* idsloja = "IntegracaoOrbelo.idsloja";
    test::WriteFile(pasta / idsloja,
                    "/b/E.FDB\tPRODUTOS\tID_PRODUTO\t101\t0\t13/12/2026 14:00:00\n"
                    "/b/E.FDB\tPRODUTOS\tID_PRODUTO\t101\t5513\t13/12/2026 14:00:01\n"
                    "/b/E.FDB\tprodutos; drop\tID_PRODUTO\t102\t7\t13/12/2026 14:00:00\n"
                    "/b/E.FDB\tPRODUTOS\tID_PRO");
    test::WriteFile(pasta / "IntegracaoOrbelo.proprios", "abc123\tPRODUTOS\t77\t1765800000\nabc123\tPROD");
    test::WriteFile(pasta / "IntegracaoOrbelo.contadores",
                    "/b/E.FDB\t46000.5\t900\t1234\n/b/E.FDB\t46000.4\t800\n/b/E.FDB\t46000.6\t95");
    test::WriteFile(pasta / "IntegracaoOrbelo.ciclo", "/b/E.FDB\t880\n/c/F.FDB\t8x\n");

    TEstadoPrograma::daPasta();
    // The latest line of a record stands for it; a table name that is no plain identifier, a line cut
    // short, a sample of the older three-field form and a note that does not read are left out.
    EXPECT_EQ(test::EstadoLinhas(pasta.path(), "select base, tabela, coluna, chave, alvo, id_loja from criacoes"),
              (Linhas{{"/b/E.FDB", "PRODUTOS", "ID_PRODUTO", "101", "0", "5513"}}));
    EXPECT_EQ(test::EstadoLinhas(pasta.path(), "select base, contador, tabela from escritas_proprias"),
              (Linhas{{"abc123", "77", "PRODUTOS"}}));
    EXPECT_EQ(test::EstadoLinhas(pasta.path(), "select base, valor, transacao from amostras"),
              (Linhas{{"/b/E.FDB", "900", "1234"}}));
    EXPECT_EQ(test::EstadoLinhas(pasta.path(), "select base, horizonte from ciclos"), (Linhas{{"/b/E.FDB", "880"}}));
    for (const char* antigo : {idsloja, "IntegracaoOrbelo.proprios", "IntegracaoOrbelo.contadores",
                               "IntegracaoOrbelo.ciclo"})
        EXPECT_FALSE(std::filesystem::exists(pasta / antigo)) << antigo;
    struct stat st {};
    ASSERT_EQ(::stat((pasta / TEstadoPrograma::kArquivo).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A file of the old kind that turns up later is not read again.
    test::WriteFile(pasta / idsloja, "/b/E.FDB\tPRODUTOS\tID_PRODUTO\t103\t9\t13/12/2026 14:00:00\n");
    TEstadoPrograma::fecha();
    TEstadoPrograma::daPasta();
    EXPECT_EQ(test::EstadoValor(pasta.path(), "select count(*) from criacoes"), "1");
}

// Two processes write notes at the same moment (a run and the operator's --liberar, or a run of
// another company on the same folder): each waits for the other's transaction, nothing is lost.
TEST_F(EstadoProgramaTest, TwoProcessesWritingAtOnceLoseNothing) {
    TEstadoPrograma::daPasta();
    TEstadoPrograma::fecha();
    constexpr int kPorProcesso = 300;
    std::vector<pid_t> filhos;
    for (int p = 0; p < 2; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int codigo = 0;
            try {
                TEstadoPrograma& estado = TEstadoPrograma::daPasta();
                for (int i = 0; i < kPorProcesso; ++i) {
                    TEstadoPrograma::Transacao t(estado);
                    TEstadoPrograma::Comando(estado, "insert into escritas_proprias (base, contador, tabela, quando) "
                                                     "values ('b', ?, 'PRODUTOS', 0)")
                        .liga(1, int64_t{p * 100000 + i})
                        .executa();
                    t.confirma();
                }
            } catch (...) {
                codigo = 1;
            }
            ::_exit(codigo);
        }
        filhos.push_back(pid);
    }
    for (pid_t pid : filhos) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(test::EstadoValor(pasta.path(), "select count(*) from escritas_proprias"), std::to_string(2 * kPorProcesso));
}

}  // namespace
}  // namespace orbelo
