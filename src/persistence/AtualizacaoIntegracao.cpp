/*
 * Builds an update on the caller's query from the write-back parts. A condition that matches a
 * simple key form is split out so that both the value and the key go as parameters. Any other
 * condition is joined in as written. With the counter option, the update returns the row's new
 * counter and notes it.
 */
#include "persistence/AtualizacaoIntegracao.h"

#include <exception>

#include "core/Errors.h"
#include "core/Format.h"
#include "db/FDRavikQuery.h"
#include "db/dm.h"
#include "db/untEscritasProprias.h"

namespace orbelo {

namespace {

// "<column> = <whole number>" (blanks around each part allowed): the column and the number; nothing for
// any other condition. Read by hand: it runs once per record written back.
bool CondicaoDeChave(const std::string& where, std::string& coluna, int32_t& chave) {
    const auto letra = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    const auto digito = [](char c) { return c >= '0' && c <= '9'; };
    const auto branco = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    const size_t n = where.size();
    size_t i = 0;
    while (i < n && branco(where[i])) ++i;
    const size_t inicioColuna = i;
    // A column starts with a letter or underscore. The characters after it may also be digits or
    // '$'.
    if (i >= n || !letra(where[i])) return false;
    while (i < n && (letra(where[i]) || digito(where[i]) || where[i] == '$')) ++i;
    const size_t fimColuna = i;
    while (i < n && branco(where[i])) ++i;
    if (i >= n || where[i] != '=') return false;
    ++i;
    while (i < n && branco(where[i])) ++i;
    const size_t inicioNumero = i;
    if (i < n && where[i] == '-') ++i;
    const size_t inicioDigitos = i;
    while (i < n && digito(where[i])) ++i;
    const size_t digitos = i - inicioDigitos;
    // One to ten digits may follow an optional minus sign. "ID = " and "ID = 12345678901" both
    // give false, so the statement keeps the literal condition.
    if (digitos < 1 || digitos > 10) return false;
    const size_t fimNumero = i;
    while (i < n && branco(where[i])) ++i;
    // Any text after the number fails the match. " ID_PRODUTO = 42 " gives ID_PRODUTO and 42, but
    // "ID = 1 and X = 2" gives false.
    if (i != n) return false;
    coluna = where.substr(inicioColuna, fimColuna - inicioColuna);
    // The conversion still decides: a ten-digit text that it rejects returns false, and the caller
    // takes the literal path.
    return TryStrToInt(where.substr(inicioNumero, fimNumero - inicioNumero), chave);
}

}  // namespace

bool AtualizaCampoIntegracao(db::TFDRavikQuery& qr, const std::string& tabela, const std::string& campo,
                             int32_t valor, const std::string& where, const std::string& prefixoErro,
                             bool umaLinhaComContador) {
    try {
        // The query is reused record after record, so its old text, parameters and open result are
        // cleared first.
        qr.Close();
        qr.SQL.Clear();
        qr.ClearParams();
        std::string coluna;
        int32_t chave = 0;
        if (CondicaoDeChave(where, coluna, chave)) {
            qr.ParamCheck = true;
            qr.SQL.Add("update " + tabela + " set " + campo + " = :pValor where " + coluna + " = :pChave");
            qr.ParamByName("pValor").SetInteger(valor);
            qr.ParamByName("pChave").SetInteger(chave);
        } else {
            // Parameter checking is off here, so the literal condition text is taken as written.
            qr.ParamCheck = false;
            qr.SQL.Add("update " + tabela + " set " + campo + " = " + std::to_string(valor) + " where " +
                       where);
        }
        if (!umaLinhaComContador) {
            qr.ExecSQL();
            return true;
        }
        // The counter that the row's trigger gave this very write: the row is not sent back for it.
        qr.SQL.Add("returning ULTIMAATUALIZACAO");
        // With RETURNING, the update yields a row and is opened rather than executed. When no row
        // matches, the result is empty and nothing is noted.
        qr.Open();
        if (!qr.IsEmpty() && !qr.Fields(0).IsNull())
            EscritasProprias().anota(tabela, qr.Fields(0).AsInteger());
        qr.Close();
        return true;
    } catch (const std::exception& e) {
        // Every std::exception, database errors included, is raised again as a plain Exception
        // under the prefix.
        throw Exception(prefixoErro + e.what());
    }
}

}  // namespace orbelo
