/*
 * Each call opens its own connection to the folder's state file, runs one statement and returns
 * every row as text. Reads use a read-only connection and treat an absent file as no rows. Writes
 * open the file read-write without creating it, so writing to a folder with no state throws.
 */
#include "support/EstadoDaPasta.h"

#include <sqlite3.h>

#include <stdexcept>

#include "db/untEstadoPrograma.h"

namespace orbelo::test {

namespace {

std::vector<std::vector<std::string>> Executa(const std::filesystem::path& pasta, const std::string& sql,
                                              bool escrita) {
    const std::filesystem::path arquivo = pasta / TEstadoPrograma::kArquivo;
    std::vector<std::vector<std::string>> linhas;
    // This is checked before opening because a read-only open of a missing file fails and would
    // throw.
    if (!escrita && !std::filesystem::exists(arquivo)) return linhas;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(arquivo.c_str(), &db, escrita ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + arquivo.string());
    }
    // A lock held by another connection is waited on for up to 20 seconds before a step fails as
    // busy.
    sqlite3_busy_timeout(db, 20000);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        const std::string erro = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error(erro + ": " + sql);
    }
    int r = 0;
    while ((r = sqlite3_step(stmt)) == SQLITE_ROW) {
        std::vector<std::string> linha;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            linha.emplace_back(t ? t : "<null>");
        }
        linhas.push_back(std::move(linha));
    }
    // A step that ends in anything but SQLITE_DONE is an error, and its message is read before the
    // connection is closed.
    const std::string erro = r == SQLITE_DONE ? "" : sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (!erro.empty()) throw std::runtime_error(erro + ": " + sql);
    return linhas;
}

}  // namespace

std::vector<std::vector<std::string>> EstadoLinhas(const std::filesystem::path& pasta, const std::string& sql) {
    return Executa(pasta, sql, false);
}

std::string EstadoValor(const std::filesystem::path& pasta, const std::string& sql) {
    const auto linhas = EstadoLinhas(pasta, sql);
    return linhas.empty() || linhas[0].empty() ? "" : linhas[0][0];
}

void EstadoExecuta(const std::filesystem::path& pasta, const std::string& sql) {
    Executa(pasta, sql, true);
}

}  // namespace orbelo::test
