// The operator's guide (docs/guia-do-operador.md) explains every text that the program can write: each
// fixed piece of each message found in src/ must be quoted in the guide (in a code span or block).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "docs/MensagensDoPrograma.h"

namespace orbelo::test {
namespace {

namespace fs = std::filesystem;

// ORBELO_SOURCE_DIR is a preprocessor string, so docs/ and src/ are read from the source tree
// rather than from the build folder.
const fs::path kFonte = fs::path(ORBELO_SOURCE_DIR);

// Reads the whole file in binary mode, keeping every byte and line end. It does not throw when the
// file cannot be opened, so the test asserts the guide's existence before calling it.
std::string Le(const fs::path& arquivo) {
    std::ifstream in(arquivo, std::ios::binary);
    std::ostringstream texto;
    texto << in.rdbuf();
    return texto.str();
}

// Keeps only the normalized texts of the literals found in fonte. The file name is a fixed
// placeholder because only the texts are compared.
std::vector<std::string> Textos(const std::string& fonte) {
    std::vector<std::string> textos;
    for (const TextoDoCodigo& t : LiteraisDoFonte(fonte, "x.cpp")) textos.push_back(t.texto);
    return textos;
}

TEST(MensagensDoPrograma, LiteraisJuntadosComEscapesLidosELinhaDoPrimeiroPedaco) {
    const std::string fonte =
        "// \"not a literal\" in a comment\n"
        "#include \"core/Log.h\"\n"
        "void f() {\n"
        "    /* \"nor here\" */ char c = '\"'; int n = 1'000;\n"
        "    GravaLog(\"Outra sincronização está em \"  // pieces joined\n"
        "             \"andamento\\n nesta pasta\" + desde + \"; esta \\\"termina\\\".\");\n"
        "    auto s = R\"(cru \"com aspas\")\";\n"
        "    static_assert(sizeof(int) == 4, \"compile time only\");\n"
        "}\n";
    const auto literais = LiteraisDoFonte(fonte, "x.cpp");
    ASSERT_EQ(literais.size(), 3u);
    EXPECT_EQ(literais[0].texto, "Outra sincronização está em andamento nesta pasta");
    EXPECT_EQ(literais[0].linha, 5);
    EXPECT_EQ(literais[1].texto, "; esta \"termina\".");
    EXPECT_EQ(literais[1].linha, 6);
    EXPECT_EQ(literais[2].texto, "cru \"com aspas\"");
    EXPECT_EQ(literais[2].linha, 7);
    EXPECT_TRUE(literais[0].emChamada);
    EXPECT_FALSE(literais[1].emChamada);
    EXPECT_FALSE(literais[2].emChamada);
}

// The first three texts open a writing call: WriteLine directly, Exception through std::string(,
// and GravaLog through std::string(. "from" and "Tempo" are arguments of Add and chave, whose
// names appear in neither list.
TEST(MensagensDoPrograma, UmaPalavraSoContaQuandoAbreUmaChamadaQueEscreve) {
    const std::string fonte =
        "WriteLine(\"jsArr.Size: \" + n);\n"
        "throw Exception(std::string(\"Value '\") + nome);\n"
        "GravaLog(std::string(\"TBaseRavikDAO.atualizaCampos(): \") + e.what());\n"
        "q.SQL.Add(\"from\"); config.chave(\"Tempo\");\n";
    const auto literais = LiteraisDoFonte(fonte, "x.cpp");
    ASSERT_EQ(literais.size(), 5u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(literais[i].emChamada) << literais[i].texto;
        EXPECT_TRUE(PareceMensagemEmChamada(literais[i].texto)) << literais[i].texto;
    }
    EXPECT_FALSE(literais[3].emChamada);
    EXPECT_FALSE(literais[4].emChamada);
}

// Prose, even when short or when it names a method, counts as a message. Single words, dotted
// names, SQL clauses, parameter tests, alias columns, column lists and comparisons left open do
// not.
TEST(MensagensDoPrograma, SqlNomesEColunasNaoSaoMensagens) {
    struct Caso {
        const char* texto;
        bool mensagem;
    };
    const Caso casos[] = {
        {"Não há produtos vinculados para venda no Orbelo Web.", true},
        {"; esta termina sem sincronizar.", true},
        {"Cannot write file", true},
        {"TClientesBaseDAO.salvar(obj: TClientes):", true},
        {"Situação: ATRASADO: nenhum ciclo concluído nos últimos", true},
        {"IntegracaoOrbelo.ini não pôde ser interpretado", true},
        {"desde", false},
        {"core.Errors.Exception", false},
        {"select first 1 IDENTIFICACAO, MENSAGEM from ERROVALIDACAO", false},
        {"where TABELA = :pTabela and ID_TABELA = :pId", false},
        {"ULTIMAATUALIZACAO > :pUltimaAtualizacao", false},
        {"ID_CLIENTE,NOME,RG, CPF, FONECONTATO1", false},
        {"CHAVE VARCHAR(100) CHARACTER SET NONE NOT NULL,", false},
        {"id_cliente, id_empresa, ultimaatualizacao", false},
        {"notafiscal nf inner join vendas v on v.notafiscal = nf.NUMERONOTA", false},
        {", v.data as data_faturamento, v.total as valor_faturamento", false},
        {"Id_area =", false},
        {"(p.inativo = 1 or p.usarforcavendaweb = 0) and f.ULTIMAATUALIZACAO >", false},
    };
    for (const Caso& caso : casos) EXPECT_EQ(PareceMensagem(caso.texto), caso.mensagem) << caso.texto;
}

// A code span may run over a line end, and a double-backtick span may hold a single backtick. The
// doubled blank in the table cell collapses to one, and the fenced block becomes one normalized
// quotation.
TEST(MensagensDoPrograma, CitacoesDoGuiaEmTrechosEBlocosDeCodigo) {
    const std::string guia =
        "Texto `uma mensagem\n"
        "em duas linhas` e ``outra com ` crase``.\n"
        "\n"
        "| a | `célula  da tabela` |\n"
        "\n"
        "```\n"
        "  IntegracaoOrbelo -c     abre a janela\n"
        "```\n";
    const auto citacoes = CitacoesDoGuia(guia);
    const std::vector<std::string> esperadas = {"uma mensagem em duas linhas", "outra com ` crase",
                                                "célula da tabela", "IntegracaoOrbelo -c abre a janela"};
    EXPECT_EQ(citacoes, esperadas);
    // \t is read as a blank, and the blanks then collapse: "a  b\tc" gives "a b c".
    EXPECT_EQ(Textos("x(\"a  b\\tc\");"), std::vector<std::string>{"a b c"});
}

// The test that ties the guide to the program. When it fails, each line names a text of the code that
// the guide does not quote: add an entry for its message to the guide (see "Como acrescentar uma
// mensagem" at the end of the guide), or, when it is not something the program writes for anyone to
// read, its pattern to tests/docs/nao-sao-mensagens.txt.
TEST(GuiaDoOperador, ExplicaCadaMensagemQueOProgramaPodeEscrever) {
    const fs::path guia = kFonte / "docs" / "guia-do-operador.md";
    ASSERT_TRUE(fs::exists(guia)) << guia;
    const std::vector<std::string> citacoes = CitacoesDoGuia(Le(guia));
    const std::vector<TextoDoCodigo> textos =
        TextosDoPrograma(kFonte / "src", kFonte / "tests" / "docs" / "nao-sao-mensagens.txt");
    // A lower bound catches a search that finds nothing, which would otherwise let the check below
    // pass with no texts at all.
    ASSERT_GT(textos.size(), 100u) << "the search found almost no message in src/";

    std::string faltando;
    int quantos = 0;
    for (const TextoDoCodigo& t : textos) {
        // A text counts as quoted when it is a substring of any quotation. One guide entry can
        // therefore cover several pieces of a message, or quote them inside a longer example.
        const bool citado = std::any_of(citacoes.begin(), citacoes.end(), [&](const std::string& c) {
            return c.find(t.texto) != std::string::npos;
        });
        if (citado) continue;
        ++quantos;
        // Each missing text is listed as file:line: text, so the failure output points straight at
        // the source.
        faltando += t.arquivo + ":" + std::to_string(t.linha) + ": " + t.texto + "\n";
    }
    EXPECT_EQ(quantos, 0) << quantos
                          << " texto(s) do programa sem explicação no guia do operador "
                             "(docs/guia-do-operador.md); cite cada um entre crases numa entrada do guia:\n"
                          << faltando;
}

}  // namespace
}  // namespace orbelo::test
