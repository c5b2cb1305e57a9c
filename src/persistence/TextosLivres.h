#pragma once
// Free texts that come from the store (names, streets, districts, cities, complements, notes) are cut
// to the length of their ERP column before they are written, so that a long name is not a failure.
// An address number is not a code: one longer than its column ("1500 apto 1201") keeps what fits and
// its whole text goes to the front of the address complement. Codes (state, postal code, CPF/CNPJ,
// phone, e-mail) are never cut: one that does not fit fails its record, which is then set aside.
#include <initializer_list>
#include <map>
#include <optional>
#include <string>

namespace orbelo {

// One free text of an entity and the column it is written to.
struct TTextoLivre {
    const char* coluna;
    std::string* valor;
};

// The character lengths of the text columns of one table of the company database, read from the
// database's own description the first time they are needed and kept for the life of the object (one
// import pass).
class TTextosLivres {
public:
    explicit TTextosLivres(std::string tabela);

    // Cuts each text to the character length of its column; a column the table lacks, or that is not
    // text, leaves its text alone. Failures of the reading are raised unchanged.
    void corta(std::initializer_list<TTextoLivre> textos);

    // An address number longer than its column `colunaNumero`: the complement becomes the whole
    // number, " - " and the complement (when it had one), and the number keeps the characters that fit
    // (trailing blanks dropped). The complement is not cut here: cut it with corta afterwards. A number
    // that fits, or a column the table lacks, changes nothing.
    void levaNumeroAoComplemento(const char* colunaNumero, std::string& numero, std::string& complemento);

private:
    // The character length of a text column; 0 when the table has no such text column.
    int tamanho(const char* coluna);
    std::string tabela_;
    std::optional<std::map<std::string, int>> tamanhos_;
};

}  // namespace orbelo
