/*
 * Finds the texts a C++ program can write and the quotations in a Markdown guide, both normalized
 * the same way, so they can be compared as substrings. Leitor walks a source, skipping blanks,
 * comments, character literals, digit separators and #include lines. LiteraisDoFonte joins
 * adjacent string literals into one text, drops static_assert texts and records whether each text
 * opens a writing call. PareceMensagem, PareceMensagemEmChamada and PareceSql then separate prose
 * from names, keys and SQL. TextosDoPrograma applies all of this to every .cpp and .h under a
 * folder and drops the texts an exclusion file matches.
 */
#include "docs/MensagensDoPrograma.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace orbelo::test {

namespace fs = std::filesystem;

namespace {

// The cast to unsigned char keeps bytes above 0x7F, such as UTF-8 accents, valid input for
// isalnum.
bool EhDeIdentificador(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Unlike the guide test's reader, this one throws when a file cannot be opened, so a missing
// source or exclusion list stops the run.
std::string LeArquivo(const fs::path& arquivo) {
    std::ifstream in(arquivo, std::ios::binary);
    if (!in) throw std::runtime_error("não foi possível ler " + arquivo.string());
    std::ostringstream texto;
    texto << in.rdbuf();
    return texto.str();
}

// The text of an ordinary literal's body, its escapes read.
std::string LeEscapes(const std::string& corpo) {
    std::string texto;
    for (size_t i = 0; i < corpo.size(); ++i) {
        // A backslash that is the very last character has nothing to escape and is kept as it is.
        if (corpo[i] != '\\' || i + 1 == corpo.size()) {
            texto += corpo[i];
            continue;
        }
        const char c = corpo[++i];
        // \n, \r and \t become a blank, which Normaliza later merges with its neighbours. Any
        // other escaped character, such as \" or \\, stands for itself.
        switch (c) {
            case 'n':
            case 'r':
            case 't':
                texto += ' ';
                break;
            case 'x': {
                size_t fim = i + 1;
                while (fim < corpo.size() && fim < i + 3 && std::isxdigit(static_cast<unsigned char>(corpo[fim]))) ++fim;
                texto += static_cast<char>(std::stoi(corpo.substr(i + 1, fim - i - 1), nullptr, 16));
                // i is left on the last digit, so the loop's ++i moves to the first character
                // after the escape.
                i = fim - 1;
                break;
            }
            default:
                texto += c;
        }
    }
    return texto;
}

// Scans C++ source: comments, character literals and string literals.
class Leitor {
public:
    // Keeps a reference to fonte, so that string must outlive the reader. i_ is the position and
    // linha_ the 1-based line, and every move keeps them in step.
    explicit Leitor(const std::string& fonte) : f_(fonte) {}

    // Moves past blanks and comments; false at the end.
    bool pulaBrancosEComentarios() {
        for (;;) {
            if (i_ >= f_.size()) return false;
            const char c = f_[i_];
            if (c == '\n') {
                // Newlines are counted here. A line comment stops before its \n, so the next pass
                // through the loop counts it.
                ++linha_;
                ++i_;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++i_;
            } else if (f_.compare(i_, 2, "//") == 0) {
                while (i_ < f_.size() && f_[i_] != '\n') ++i_;
            } else if (f_.compare(i_, 2, "/*") == 0) {
                // An unterminated block comment swallows the rest of the source. avancaAte counts
                // the newlines inside it.
                const size_t fim = f_.find("*/", i_ + 2);
                avancaAte(fim == std::string::npos ? f_.size() : fim + 2);
            } else {
                return true;
            }
        }
    }

    // At a string literal (with its prefix): its text, and the reader past it. Otherwise nothing.
    bool literal(std::string& texto) {
        size_t j = i_;
        // A literal cannot start right after an identifier character, so a letter inside a name,
        // such as a final R directly followed by a quote, is not taken for a prefix.
        if (j > 0 && EhDeIdentificador(f_[j - 1])) return false;
        // u8 is tried before u so that u8"..." takes both characters. A prefix counts only when a
        // quote or R follows it.
        for (const char* prefixo : {"u8", "u", "U", "L"}) {
            if (f_.compare(j, std::char_traits<char>::length(prefixo), prefixo) == 0 &&
                j + std::char_traits<char>::length(prefixo) < f_.size() &&
                (f_[j + std::char_traits<char>::length(prefixo)] == '"' ||
                 f_[j + std::char_traits<char>::length(prefixo)] == 'R')) {
                j += std::char_traits<char>::length(prefixo);
                break;
            }
        }
        // For R"x(...)x" the closing delimiter is )x". The text is what lies between the
        // parentheses, with no escapes read, and avancaAte counts any newlines it spans.
        if (f_[j] == 'R' && j + 1 < f_.size() && f_[j + 1] == '"') {
            const size_t abre = f_.find('(', j + 2);
            const std::string delimitador = ")" + f_.substr(j + 2, abre - j - 2) + "\"";
            const size_t fecha = f_.find(delimitador, abre);
            texto = f_.substr(abre + 1, fecha - abre - 1);
            avancaAte(fecha + delimitador.size());
            return true;
        }
        // An ordinary literal ends at its closing quote or at the line end. Each backslash jumps
        // two characters, so an escaped quote does not end it.
        if (f_[j] != '"') return false;
        size_t k = j + 1;
        while (k < f_.size() && f_[k] != '"' && f_[k] != '\n') k += f_[k] == '\\' ? 2 : 1;
        texto = LeEscapes(f_.substr(j + 1, k - j - 1));
        avancaAte(k + 1);
        return true;
    }

    // Moves past anything else: a character literal or digit separator, a preprocessor line's
    // include, or one character.
    void pulaOutro() {
        const char c = f_[i_];
        // A quote after a hex digit is taken as a digit separator, as in 1'000 or 0xFF'FF. Any
        // other quote starts a character literal that is skipped whole, so '"' never opens a
        // string.
        if (c == '\'') {
            if (i_ > 0 && std::isxdigit(static_cast<unsigned char>(f_[i_ - 1])) &&
                !EhCaractereAnterior()) {
                ++i_;  // a digit separator
                return;
            }
            size_t k = i_ + 1;
            while (k < f_.size() && f_[k] != '\'' && f_[k] != '\n') k += f_[k] == '\\' ? 2 : 1;
            avancaAte(k + 1);
            return;
        }
        // #include lines are skipped whole, so header paths in quotes are not collected. Other
        // directives are scanned like ordinary code.
        if (c == '#' && f_.compare(i_, 8, "#include") == 0) {
            while (i_ < f_.size() && f_[i_] != '\n') ++i_;
            return;
        }
        ++i_;
    }

    size_t posicao() const { return i_; }
    int linha() const { return linha_; }
    const std::string& fonte() const { return f_; }

private:
    // A quote after a hex digit starts a character literal only when that digit ends a prefix-free
    // identifier, as in u8'x' (never used here); treat every quote after a digit as a separator.
    bool EhCaractereAnterior() const { return false; }

    // The target is clamped to the end, and the newlines passed over are added, so linha() is
    // always the line of the current position.
    void avancaAte(size_t fim) {
        fim = std::min(fim, f_.size());
        linha_ += static_cast<int>(std::count(f_.begin() + static_cast<long>(i_), f_.begin() + static_cast<long>(fim), '\n'));
        i_ = fim;
    }

    const std::string& f_;
    size_t i_ = 0;
    int linha_ = 1;
};

// Whether the literal at `inicio` is an argument of static_assert: a compile-time text.
// Whether the literal at `inicio` opens the first argument of a call that writes a message: the log,
// the console, an error's constructor (a name ending in Exception, Error and the like) or a message box,
// its text possibly wrapped in std::string(...).
bool EmChamadaDeMensagem(const std::string& fonte, size_t inicio) {
    // Walks back from the literal past blanks, "(", an optional std::string( wrapper and then the
    // identifier before it. For GravaLog(std::string("x") the name is GravaLog. A literal after a
    // comma or a + fails the first "(" test, so only a first argument can count.
    size_t i = inicio;
    const auto pulaBrancos = [&] {
        while (i > 0 && std::isspace(static_cast<unsigned char>(fonte[i - 1]))) --i;
    };
    const auto antesDe = [&](const std::string& texto) {
        if (i < texto.size() || fonte.compare(i - texto.size(), texto.size(), texto) != 0) return false;
        i -= texto.size();
        return true;
    };
    pulaBrancos();
    if (!antesDe("(")) return false;
    pulaBrancos();
    const size_t semEmbrulho = i;
    // Without the wrapper the walk returns to just before the "(", and the identifier there is the
    // called name.
    if (!antesDe("std::string")) i = semEmbrulho;
    else {
        pulaBrancos();
        if (!antesDe("(")) return false;
        pulaBrancos();
    }
    const size_t fim = i;
    while (i > 0 && EhDeIdentificador(fonte[i - 1])) --i;
    const std::string nome = fonte.substr(i, fim - i);
    static const char* const kFuncoes[] = {"GravaLog", "WriteLine", "StatusLine", "MostraProgresso",
                                          "erro", "informacao", "anotaAviso"};
    for (const char* funcao : kFuncoes)
        if (nome == funcao) return true;
    // Constructors are recognised by how their names end, for example Exception itself or any name
    // ending in Error.
    for (const char* fimDoNome : {"Exception", "Error", "Malformada", "Ignorado", "Vinculados"}) {
        const std::string sufixo(fimDoNome);
        if (nome.size() >= sufixo.size() && nome.compare(nome.size() - sufixo.size(), sufixo.size(), sufixo) == 0)
            return true;
    }
    return false;
}

bool EmStaticAssert(const std::string& fonte, size_t inicio) {
    // Looks back to the last ';', '{' or '}' before the literal. In the test source that is the
    // ';' ending the auto s line, and the text between holds static_assert(sizeof(int) == 4, , so
    // the literal is dropped.
    const size_t limite = fonte.find_last_of(";{}", inicio);
    const size_t de = limite == std::string::npos ? 0 : limite;
    return fonte.substr(de, inicio - de).find("static_assert") != std::string::npos;
}

}  // namespace

// Each run of whitespace becomes one blank, and leading and trailing whitespace is dropped: "  a
// \n b  " gives "a b".
std::string Normaliza(const std::string& texto) {
    std::string saida;
    bool branco = false;
    for (const char c : texto) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            branco = true;
            continue;
        }
        if (branco && !saida.empty()) saida += ' ';
        branco = false;
        saida += c;
    }
    return saida;
}

std::vector<TextoDoCodigo> LiteraisDoFonte(const std::string& fonte, const std::string& arquivo) {
    std::vector<TextoDoCodigo> literais;
    Leitor leitor(fonte);
    while (leitor.pulaBrancosEComentarios()) {
        const size_t inicio = leitor.posicao();
        const int linha = leitor.linha();
        std::string texto;
        // Anything that is not a literal moves the reader on by one piece, and scanning continues.
        if (!leitor.literal(texto)) {
            leitor.pulaOutro();
            continue;
        }
        // Adjacent literals are one text.
        for (;;) {
            // Joining stops at the first token that is not a literal, so "a" + b + "c" yields two
            // texts. Position and line stay those of the first piece.
            if (!leitor.pulaBrancosEComentarios()) break;
            std::string seguinte;
            if (!leitor.literal(seguinte)) break;
            texto += seguinte;
        }
        // The static_assert test and the call test both look back from the first piece's position.
        if (!EmStaticAssert(fonte, inicio))
            literais.push_back({arquivo, linha, Normaliza(texto), EmChamadaDeMensagem(fonte, inicio)});
    }
    return literais;
}

namespace {

// Declared ahead so the two public tests below can use it before its definition.
bool PareceSql(const std::string& texto);

}  // namespace

bool PareceMensagemEmChamada(const std::string& texto) {
    // Inside a writing call one word is enough if it holds a lower-case letter or a byte of 0x80
    // or above, which is part of a UTF-8 accent, and nothing in it looks like SQL.
    const bool temLetra = std::any_of(texto.begin(), texto.end(), [](char c) {
        return std::islower(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80;
    });
    return temLetra && !PareceSql(texto);
}

bool PareceMensagem(const std::string& texto) {
    // Two tokens or more that hold a letter (a single word is a key, a name or a value).
    int palavras = 0;
    bool temMinuscula = false;
    {
        std::istringstream tokens(texto);
        std::string token;
        while (tokens >> token) {
            if (std::any_of(token.begin(), token.end(), [](char c) {
                    return std::isalpha(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80;
                }))
                ++palavras;
            if (std::any_of(token.begin(), token.end(), [](char c) {
                    return std::islower(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80;
                }))
                temMinuscula = true;
        }
    }
    // "desde" has one such token, so it is not a message.
    if (palavras < 2) return false;
    // Upper-case names only: a column list or a statement's keywords.
    if (!temMinuscula) return false;
    return !PareceSql(texto);
}

namespace {

bool PareceSql(const std::string& texto) {
    // The patterns are compiled once, and a match anywhere in the text counts. "Id_area =" matches
    // the open comparison, and "p.ID_PRODUTO" matches the alias column, which allows one or two
    // letters and an optional digit before the dot.
    static const std::regex kSql[] = {
        // a statement or clause at the start
        std::regex(R"(^[(,\s]*(select|update|insert|delete|from|where|and|or|order\s+by|group\s+by|create|alter|drop|execute|set|values|matching|returning|join|left|inner|on|begin|end|declare|if|when|then|else|recreate|grant|commit|rollback|union|having|not|in|is|with|into|first|skip|case|new|old|for|active|before|after|position|coalesce|cast|exists|distinct|suspend)\b)",
                   std::regex::icase),
        // a parameter, a join, a null test, a system table, a generator, an operator of SQL
        std::regex(R"(:p[A-Za-z_]\w*|\b(inner|left|right|outer)\s+join\b|\bis\s+(not\s+)?null\b|\bmatching\s*\(|rdb\$|\bgen_id\s*\(|\bcoalesce\s*\(|<>|\bselect\b|\bwhere\b|\bcontaining\b|\b(min|max)value\s*\()",
                   std::regex::icase),
        // a column of an alias (p.ID_PRODUTO, nf.NUMERONOTA, v2.id_venda)
        std::regex(R"(\b[A-Za-z]{1,2}\d?\.[A-Za-z_]\w*)"),
        // a comparison left open for its value (ID_CLIENTE = )
        std::regex(R"(\b\w+\s*=\s*$)"),
        // a list of column names
        std::regex(R"(^[\s,]*[\w.$]+(\s*,\s*[\w.$]+)+[\s,]*$)"),
    };
    for (const std::regex& sql : kSql)
        if (std::regex_search(texto, sql)) return true;
    return false;
}

}  // namespace

std::vector<TextoDoCodigo> TextosDoPrograma(const fs::path& pastaFonte, const fs::path& naoMensagens) {
    std::vector<std::regex> excluidas;
    {
        // One ECMAScript pattern per line. A trailing \r is removed, blank lines and lines
        // starting with # are skipped, and a malformed pattern throws std::regex_error.
        std::istringstream linhas(LeArquivo(naoMensagens));
        std::string linha;
        while (std::getline(linhas, linha)) {
            if (!linha.empty() && linha.back() == '\r') linha.pop_back();
            if (linha.empty() || linha[0] == '#') continue;
            excluidas.emplace_back(linha);
        }
    }
    std::vector<fs::path> arquivos;
    for (const auto& entrada : fs::recursive_directory_iterator(pastaFonte)) {
        const std::string ext = entrada.path().extension().string();
        if (entrada.is_regular_file() && (ext == ".cpp" || ext == ".h")) arquivos.push_back(entrada.path());
    }
    // Directory iteration order is unspecified, so the files are sorted to keep the report order
    // stable.
    std::sort(arquivos.begin(), arquivos.end());

    std::vector<TextoDoCodigo> textos;
    for (const fs::path& arquivo : arquivos) {
        // The name is the folder's own name plus the relative path with forward slashes, such as
        // src/core/Log.cpp.
        const std::string nome = (pastaFonte.filename() / fs::relative(arquivo, pastaFonte)).generic_string();
        for (TextoDoCodigo& literal : LiteraisDoFonte(LeArquivo(arquivo), nome)) {
            // A text is kept when it reads as prose, or when it opens a writing call and holds a
            // word. It is then dropped if any exclusion pattern matches anywhere in it.
            if (!PareceMensagem(literal.texto) &&
                !(literal.emChamada && PareceMensagemEmChamada(literal.texto)))
                continue;
            if (std::any_of(excluidas.begin(), excluidas.end(),
                            [&](const std::regex& r) { return std::regex_search(literal.texto, r); }))
                continue;
            textos.push_back(std::move(literal));
        }
    }
    return textos;
}

std::vector<std::string> CitacoesDoGuia(const std::string& markdown) {
    std::vector<std::string> citacoes;
    std::istringstream linhas(markdown);
    std::string linha;
    std::string bloco;
    bool emBloco = false;
    std::string paragrafo;  // inline code may run over a line end
    // A span opened by n backticks closes at the next run of n, so ``outra com ` crase`` passes
    // over the single backtick. An unclosed span stops the scan of the rest of that paragraph.
    auto citacoesEmLinha = [&](const std::string& texto) {
        size_t i = 0;
        while ((i = texto.find('`', i)) != std::string::npos) {
            size_t n = 0;
            while (i + n < texto.size() && texto[i + n] == '`') ++n;
            const std::string cerca(n, '`');
            const size_t fim = texto.find(cerca, i + n);
            if (fim == std::string::npos) break;
            citacoes.push_back(Normaliza(texto.substr(i + n, fim - i - n)));
            i = fim + n;
        }
    };
    while (std::getline(linhas, linha)) {
        if (!linha.empty() && linha.back() == '\r') linha.pop_back();
        const std::string inicio = Normaliza(linha);
        // The line is tested after normalizing, so indented fences and fences with a language name
        // also count. Opening a block flushes the pending paragraph, and closing one yields the
        // whole block as one quotation.
        if (inicio.rfind("```", 0) == 0) {
            if (emBloco) citacoes.push_back(Normaliza(bloco));
            else {
                citacoesEmLinha(paragrafo);
                paragrafo.clear();
            }
            bloco.clear();
            emBloco = !emBloco;
            continue;
        }
        if (emBloco) {
            bloco += linha + "\n";
        } else if (inicio.empty()) {
            citacoesEmLinha(paragrafo);
            paragrafo.clear();
        } else {
            paragrafo += linha + "\n";
        }
    }
    // Collects the spans of the last paragraph. A block still open at the end of the text adds no
    // quotation.
    citacoesEmLinha(paragrafo);
    return citacoes;
}

}  // namespace orbelo::test
