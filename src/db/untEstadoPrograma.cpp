/*
 * Keeps the program's own state in an SQLite file in the program folder. daPasta hands out one
 * instance per process, reopening it when the folder's path changes, and fecha drops it. Opening
 * creates the file readable by its owner only, switches to write-ahead logging, creates every
 * table and takes in, once, the line files of earlier versions. Comando borrows a cached prepared
 * statement for its SQL, binds values by 1-based index and steps through rows. Transacao begins an
 * immediate transaction that is rolled back unless confirmed. Failures throw EInOutError carrying
 * the path and SQLite's message.
 */
#include "db/untEstadoPrograma.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <vector>

#include "core/Errors.h"
#include "core/Format.h"
#include "core/ProgramFolder.h"
#include "core/Text.h"

namespace orbelo {

namespace {

// The process-wide instance; empty until daPasta's first call and after fecha.
std::unique_ptr<TEstadoPrograma>& Atual() {
    static std::unique_ptr<TEstadoPrograma> atual;
    return atual;
}

// Every statement uses "if not exists", so running the whole text on each open adds only what is
// missing. Each table carries the company database's name in base.
constexpr const char* kTabelas = R"(
create table if not exists criacoes (
    base text not null, tabela text not null, coluna text not null, chave integer not null,
    alvo integer not null default 0, id_loja integer not null, quando real not null,
    corpo text not null default '',
    primary key (base, tabela, chave, alvo)) without rowid;
create table if not exists vinculos (
    base text not null, tabela text not null, coluna text not null, chave integer not null,
    alvo integer not null default 0, id_loja integer not null, quando real not null,
    corpo text not null default '', conferir integer not null default 0,
    primary key (base, tabela, chave, alvo)) without rowid;
create table if not exists escritas_proprias (
    base text not null, contador integer not null, tabela text not null, quando integer not null,
    primary key (base, contador)) without rowid;
create table if not exists amostras (
    base text not null, quando real not null, valor integer not null, transacao integer not null);
create index if not exists amostras_base on amostras (base, transacao);
create table if not exists ciclos (base text primary key, horizonte integer not null);
create table if not exists lotes_enviados (
    base text not null, fluxo text not null, contador integer not null, lote integer not null,
    primary key (base, fluxo, contador, lote)) without rowid;
create table if not exists restauracoes (
    base text primary key, de integer not null, ate integer not null, quando real not null);
create table if not exists meta (chave text primary key, valor text not null);
)";

// Table and column names of the journal go into statement text later: only plain upper-case
// identifiers are taken from an old file.
bool Identificador(const std::string& nome) {
    // Only names of 1 to 63 characters taken from A–Z, 0–9 and '_' pass: "PEDIDO_2" does, "pedido"
    // or "A;B" do not.
    if (nome.empty() || nome.size() > 63) return false;
    for (char c : nome)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// A missing or unreadable file gives no lines, since the stream fails at once.
std::vector<std::vector<std::string>> LinhasDe(const std::string& caminho) {
    std::vector<std::vector<std::string>> linhas;
    std::ifstream in(caminho, std::ios::binary);
    std::string linha;
    while (std::getline(in, linha)) linhas.push_back(CamposDaLinha(linha));
    return linhas;
}

bool Numero(const std::string& texto, double& valor) {
    // Only digits and dots are let through, so signs and exponents are refused. The whole text
    // must be read: "1.2.3" stops after "1.2" and is refused, and "." throws in stod and is
    // refused.
    if (texto.empty() || texto.find_first_not_of("0123456789.") != std::string::npos) return false;
    try {
        size_t lido = 0;
        valor = std::stod(texto, &lido);
        return lido == texto.size();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// When the folder's path differs from the open instance's path, the old instance is replaced.
TEstadoPrograma& TEstadoPrograma::daPasta() {
    const std::string caminho = InProgramFolder(kArquivo);
    auto& atual = Atual();
    if (!atual || atual->caminho_ != caminho) {
        // The old connection is closed before the new one opens, and if the constructor throws,
        // Atual stays empty, so the next call tries again.
        atual.reset();
        atual.reset(new TEstadoPrograma(caminho));
    }
    return *atual;
}

void TEstadoPrograma::fecha() {
    Atual().reset();
}

TEstadoPrograma::TEstadoPrograma(std::string caminho) : caminho_(std::move(caminho)) {
    static uint64_t geracoes = 0;
    // Each instance opened in the process gets a number larger than any before it.
    geracao_ = ++geracoes;
    // Created readable by its owner only: it names databases and store records.
    const int fd = ::open(caminho_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // The descriptor only serves to create the file with mode 0600 before SQLite does. If it
    // fails, the open below reports the error.
    if (fd >= 0) ::close(fd);
    // FULLMUTEX opens the connection in serialized mode, so calls from several threads are
    // serialised by SQLite.
    if (sqlite3_open_v2(caminho_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // db_ stays null only when SQLite could not allocate a handle. Otherwise the failed handle
        // still has to be closed.
        const std::string erro = db_ ? sqlite3_errmsg(db_) : "sem memória";
        sqlite3_close(db_);
        db_ = nullptr;
        throw EInOutError("O estado do programa (" + caminho_ + ") não pôde ser aberto: " + erro);
    }
    try {
        // Calls that meet another connection's lock wait up to kEsperaMs before failing with busy.
        sqlite3_busy_timeout(db_, kEsperaMs);
        executa("pragma journal_mode = wal");
        executa("pragma synchronous = normal");
        // A pass of creates rewrites the same few pages over and over: checkpoints (which copy the
        // latest version of each page and flush it) come seldom, and the log is cut back after them.
        executa("pragma wal_autocheckpoint = 4000");
        // After a checkpoint, the log file is truncated back to 1 MiB.
        executa("pragma journal_size_limit = 1048576");
        criaTabelas();
        importaArquivosAntigos();
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

TEstadoPrograma::~TEstadoPrograma() {
    // Statements are finalised before the close, since SQLite refuses to close a connection that
    // still has prepared statements.
    for (auto& [sql, p] : preparados_) sqlite3_finalize(p.stmt);
    if (db_) sqlite3_close(db_);
}

// Always throws. oque completes the sentence, as "lido" or "gravado".
void TEstadoPrograma::falha(const std::string& oque) const {
    throw EInOutError("O estado do programa (" + caminho_ + ") não pôde ser " + oque + ": " +
                      (db_ ? sqlite3_errmsg(db_) : ""));
}

void TEstadoPrograma::executa(const char* sql) {
    char* erro = nullptr;
    // sqlite3_exec runs every statement in the text, which is how kTabelas goes through in one
    // call. Its message is freed with sqlite3_free once copied.
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &erro) != SQLITE_OK) {
        const std::string texto = erro ? erro : sqlite3_errmsg(db_);
        sqlite3_free(erro);
        throw EInOutError("O estado do programa (" + caminho_ + ") não pôde ser gravado: " + texto);
    }
}

void TEstadoPrograma::sincroniza() noexcept {
    // A passive checkpoint copies what it can without waiting on readers or writers. Its result is
    // ignored.
    if (db_) sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

void TEstadoPrograma::criaTabelas() {
    // All tables are created, or none.
    Transacao t(*this);
    executa(kTabelas);
    t.confirma();
}

// The notes of earlier versions, one line file per kind, read once. A line that does not read (cut by a
// crash) is skipped, as those versions did.
void TEstadoPrograma::importaArquivosAntigos() {
    // The order matches the loops below: journal, own writes, counter samples, cycles.
    const char* antigos[] = {"IntegracaoOrbelo.idsloja", "IntegracaoOrbelo.proprios", "IntegracaoOrbelo.contadores",
                             "IntegracaoOrbelo.ciclo"};
    {
        // The check for the marker and the import share one immediate transaction, so two
        // processes opening at once cannot both import.
        Transacao t(*this);
        Comando feito(*this, "select 1 from meta where chave = 'importado'");
        if (!feito.passo()) {
            // The journal: the latest line of a record stands for it.
            for (const auto& c : LinhasDe(InProgramFolder(antigos[0]))) {
                int32_t chave = 0, id = 0;
                if (c.size() != 6 || !Identificador(c[1]) || !Identificador(c[2]) || !TryStrToInt(c[3], chave) ||
                    !TryStrToInt(c[4], id) || id < -1)
                    continue;
                // A time that does not parse is kept as 0, and the line still counts.
                TDateTime quando = 0;
                try {
                    quando = StrToDateTime(c[5]);
                } catch (const std::exception&) {
                }
                Comando(*this,
                        "insert or replace into criacoes (base, tabela, coluna, chave, alvo, id_loja, quando) "
                        "values (?, ?, ?, ?, 0, ?, ?)")
                    .liga(1, c[0]).liga(2, c[1]).liga(3, c[2]).liga(4, int64_t{chave}).liga(5, int64_t{id})
                    .liga(6, double{quando})
                    .executa();
            }
            // A line needs four fields: base, table, counter and seconds.
            for (const auto& c : LinhasDe(InProgramFolder(antigos[1]))) {
                int32_t contador = 0;
                int64_t quando = 0;
                if (c.size() != 4 || !TryStrToInt(c[2], contador) || !TryStrToInt64(c[3], quando)) continue;
                Comando(*this,
                        "insert or replace into escritas_proprias (base, contador, tabela, quando) values (?, ?, ?, ?)")
                    .liga(1, c[0]).liga(2, int64_t{contador}).liga(3, c[1]).liga(4, quando)
                    .executa();
            }
            // amostras has no key, so every valid line becomes its own row. The transaction field
            // must be all digits, which refuses a sign.
            for (const auto& c : LinhasDe(InProgramFolder(antigos[2]))) {
                double quando = 0;
                int64_t valor = 0, transacao = 0;
                // Lines of three fields (noted with their time only) say nothing of later transactions.
                if (c.size() != 4 || !Numero(c[1], quando) || !TryStrToInt64(c[2], valor) ||
                    c[3].find_first_not_of("0123456789") != std::string::npos || !TryStrToInt64(c[3], transacao))
                    continue;
                Comando(*this, "insert into amostras (base, quando, valor, transacao) values (?, ?, ?, ?)")
                    .liga(1, c[0]).liga(2, quando).liga(3, valor).liga(4, transacao)
                    .executa();
            }
            for (const auto& c : LinhasDe(InProgramFolder(antigos[3]))) {
                int32_t horizonte = 0;
                // The last field is the horizon, and the fields before it are joined back with
                // tabs to form the base. For example, fields "a", "b", "7" give base "a\tb" and
                // horizon 7.
                if (c.size() < 2 || !TryStrToInt(c.back(), horizonte)) continue;
                std::string base = c[0];
                for (size_t i = 1; i + 1 < c.size(); ++i) base += "\t" + c[i];
                Comando(*this, "insert or replace into ciclos (base, horizonte) values (?, ?)")
                    .liga(1, base).liga(2, int64_t{horizonte})
                    .executa();
            }
            // The marker commits together with the imported rows, so every later open skips the
            // whole import.
            executa("insert into meta (chave, valor) values ('importado', '1')");
        }
        t.confirma();
    }
    // Once the import is committed the files say nothing more; one left by a crash here goes next time.
    for (const char* nome : antigos) ::unlink(InProgramFolder(nome).c_str());
}

// ---- statements ---------------------------------------------------------------------------------

TEstadoPrograma::Comando::Comando(TEstadoPrograma& estado, const char* sql) : estado_(estado) {
    // The cache entry for this sql, created empty on first use.
    Preparado& p = estado_.preparados_[sql];
    if (!p.emUso) {
        // The statement is prepared once, with the persistent hint, and reused by later Comandos
        // of the same sql. If preparing fails, the entry is left unprepared and not in use.
        if (!p.stmt && sqlite3_prepare_v3(estado_.db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &p.stmt, nullptr) != SQLITE_OK)
            estado_.falha("lido");
        p.emUso = true;
        stmt_ = p.stmt;
        guardado_ = &p;
        return;
    }
    // The cached statement is in use (for example, the same sql nested inside a loop over it), so
    // a private statement is prepared. guardado_ stays null, and the destructor finalises it.
    if (sqlite3_prepare_v2(estado_.db_, sql, -1, &stmt_, nullptr) != SQLITE_OK) estado_.falha("lido");
}

TEstadoPrograma::Comando::~Comando() {
    if (!guardado_) {
        sqlite3_finalize(stmt_);
        return;
    }
    // Resetting and clearing the bindings return the cached statement to a clean state for its
    // next borrower.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    guardado_->emUso = false;
}

TEstadoPrograma::Comando& TEstadoPrograma::Comando::liga(int indice, int64_t valor) {
    if (sqlite3_bind_int64(stmt_, indice, valor) != SQLITE_OK) estado_.falha("gravado");
    return *this;
}

TEstadoPrograma::Comando& TEstadoPrograma::Comando::liga(int indice, double valor) {
    if (sqlite3_bind_double(stmt_, indice, valor) != SQLITE_OK) estado_.falha("gravado");
    return *this;
}

TEstadoPrograma::Comando& TEstadoPrograma::Comando::liga(int indice, const std::string& valor) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so valor may go away before the statement is
    // stepped.
    if (sqlite3_bind_text(stmt_, indice, valor.data(), static_cast<int>(valor.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        estado_.falha("gravado");
    return *this;
}

// Gives true for each row and false at the end. Any other result throws, with "lido" for read-only
// statements and "gravado" for the others.
bool TEstadoPrograma::Comando::passo() {
    const int r = sqlite3_step(stmt_);
    if (r == SQLITE_ROW) return true;
    if (r == SQLITE_DONE) return false;
    estado_.falha(sqlite3_stmt_readonly(stmt_) ? "lido" : "gravado");
}

// Steps to the end, discarding any rows.
void TEstadoPrograma::Comando::executa() {
    while (passo()) {
    }
}

int64_t TEstadoPrograma::Comando::inteiro(int coluna) const {
    return sqlite3_column_int64(stmt_, coluna);
}

double TEstadoPrograma::Comando::real(int coluna) const {
    return sqlite3_column_double(stmt_, coluna);
}

std::string TEstadoPrograma::Comando::texto(int coluna) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, coluna));
    // A null column gives an empty string. The length comes from sqlite3_column_bytes, so embedded
    // zero bytes are kept.
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, coluna))) : std::string();
}

bool TEstadoPrograma::Comando::nulo(int coluna) const {
    // Tells a null apart from the 0 or "" that inteiro and texto give for it.
    return sqlite3_column_type(stmt_, coluna) == SQLITE_NULL;
}

// ---- transactions -------------------------------------------------------------------------------

TEstadoPrograma::Transacao::Transacao(TEstadoPrograma& estado) : estado_(estado) {
    // The write lock is taken at once (waiting up to the busy timeout), so no statement inside
    // fails later on upgrading the lock.
    estado_.executa("begin immediate");
}

TEstadoPrograma::Transacao::~Transacao() {
    // A transaction never confirmed, as when an exception leaves the scope, is rolled back. Errors
    // are ignored here.
    if (aberta_) sqlite3_exec(estado_.db_, "rollback", nullptr, nullptr, nullptr);
}

void TEstadoPrograma::Transacao::confirma() {
    // If the commit throws, aberta_ stays true and the destructor rolls back.
    estado_.executa("commit");
    aberta_ = false;
}

}  // namespace orbelo
