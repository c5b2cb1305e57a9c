/*
 * Cuts free texts to the character lengths of one table's text columns. The lengths are read once
 * from the database's system tables and cached by upper-case column name. tamanho fills that cache
 * on its first call, and both corta and levaNumeroAoComplemento depend on it. A length of 0 means
 * the text is left alone.
 */
#include "persistence/TextosLivres.h"

#include <utility>

#include "core/Format.h"
#include "db/FDRavikQuery.h"
#include "db/dm.h"

namespace orbelo {

// Upper case, because the system-table filter below compares the relation name exactly.
TTextosLivres::TTextosLivres(std::string tabela) : tabela_(UpperCase(std::move(tabela))) {}

int TTextosLivres::tamanho(const char* coluna) {
    // A read that throws leaves tamanhos_ unset, so the next call reads again.
    if (!tamanhos_) {
        std::map<std::string, int> tamanhos;
        db::TFDRavikQuery q(DataModule1().FDConnection);
        // Field types 14 and 37: CHAR and VARCHAR.
        q.SQL.Add("select trim(rf.RDB$FIELD_NAME) as COLUNA,");
        q.SQL.Add("       coalesce(f.RDB$CHARACTER_LENGTH, f.RDB$FIELD_LENGTH) as TAMANHO");
        q.SQL.Add("from RDB$RELATION_FIELDS rf");
        q.SQL.Add("join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE");
        q.SQL.Add("where rf.RDB$RELATION_NAME = :pTabela and f.RDB$FIELD_TYPE in (14, 37)");
        q.ParamByName("pTabela").SetString(tabela_);
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            tamanhos[q.FieldByName("COLUNA").AsString()] = q.FieldByName("TAMANHO").AsInteger();
        q.Close();
        tamanhos_ = std::move(tamanhos);
    }
    const auto it = tamanhos_->find(UpperCase(coluna));
    // A missing column or a non-positive length gives 0, which callers treat as "do not cut".
    return it != tamanhos_->end() && it->second > 0 ? it->second : 0;
}

void TTextosLivres::corta(std::initializer_list<TTextoLivre> textos) {
    for (const TTextoLivre& texto : textos) {
        if (!texto.valor) continue;
        if (const int maximo = tamanho(texto.coluna)) *texto.valor = CortaTexto(*texto.valor, maximo);
    }
}

void TTextosLivres::levaNumeroAoComplemento(const char* colunaNumero, std::string& numero,
                                            std::string& complemento) {
    const int maximo = tamanho(colunaNumero);
    // Example: with a 10-character column, "1500 apto 1201" does not fit. A complement of "bloco
    // B" becomes "1500 apto 1201 - bloco B", and the number becomes "1500 apto".
    if (maximo == 0 || CortaTexto(numero, maximo) == numero) return;
    const std::string inteiro = Trim(numero);
    complemento = Trim(complemento).empty() ? inteiro : inteiro + " - " + Trim(complemento);
    numero = Trim(CortaTexto(inteiro, maximo));
}

}  // namespace orbelo
