#pragma once
// The texts that the program can write (log, console, ERROVALIDACAO, window, --status), found in its
// source: every string literal (adjacent literals joined, escapes read) that reads as words, minus SQL,
// column lists, generated file content and the texts listed as not being messages. A message built from
// pieces with values in between gives one text per fixed piece.
#include <filesystem>
#include <string>
#include <vector>

namespace orbelo::test {

struct TextoDoCodigo {
    std::string arquivo;  // relative to the source folder given to TextosDoPrograma
    int linha = 0;
    std::string texto;    // blanks run together, trimmed
    // The first argument of a call that writes it (GravaLog, WriteLine, StatusLine, an error's
    // constructor, a message box): a message even when it is a single word.
    bool emChamada = false;
};

// The literals of one C++ source text, in order, with the line of their first piece. Literals of
// #include lines and of static_assert are not the program's output and are left out.
std::vector<TextoDoCodigo> LiteraisDoFonte(const std::string& fonte, const std::string& arquivo);

// Whether a literal's text reads as a message: two words or more, not SQL, not a list of columns.
bool PareceMensagem(const std::string& texto);

// Whether a literal that opens a writing call reads as a message: a word, and not SQL.
bool PareceMensagemEmChamada(const std::string& texto);

// The message pieces of every .cpp and .h under `pastaFonte`, except those that one of the regular
// expressions of `naoMensagens` (one per line, '#' comments) matches.
std::vector<TextoDoCodigo> TextosDoPrograma(const std::filesystem::path& pastaFonte,
                                            const std::filesystem::path& naoMensagens);

// What the guide quotes: the text of its code spans and code blocks, blanks run together.
std::vector<std::string> CitacoesDoGuia(const std::string& markdown);

// Blanks (spaces, tabs, line ends) run together into one space, and trimmed.
std::string Normaliza(const std::string& texto);

}  // namespace orbelo::test
