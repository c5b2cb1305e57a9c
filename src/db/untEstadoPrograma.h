#pragma once
// The program's own state, kept between runs in one SQLite database in the program folder,
// "IntegracaoOrbelo.estado": one table per kind of note, every change in a transaction of its own.
//  - criacoes: the journal of creates (db/untIdsLojaPendentes.h), one row per record being created or
//    whose store id has not yet reached its ERP row;
//  - vinculos: the store id of every record the program created, with the body it was created with, kept
//    after the ERP row holds the id, so that a company database restored from a backup gets the ids of the
//    records created after the backup back without asking the store;
//  - escritas_proprias: the counters that the program's own writes gave to ERP rows
//    (db/untEscritasProprias.h);
//  - amostras: the generator samples of the horizon of the change counters, and ciclos: the last cycle's
//    horizon per company database (db/untHorizonteContadores.h);
//  - restauracoes: the counters that a company database restored from a backup held when the restore was
//    found, above its own note of its last cycle (rows whose create may have reached the store before);
//  - lotes_enviados: the requests already answered of a record that goes to the store in several requests
//    (an invoice of several store orders) while its counter has not been passed;
//  - meta: the database's own facts (the import of the notes of earlier versions).
//
// Written in WAL mode with "synchronous = NORMAL": a committed change is in the operating system's hands
// when the commit returns, so a process killed at any instant keeps it; the disk flush is batched (at
// checkpoints, and at the end of each pass, see sincroniza). The notes that earlier versions kept as line
// files in the folder (IntegracaoOrbelo.idsloja, .proprios, .contadores, .ciclo) are read into it once, in
// the transaction that marks the import, and the files are removed afterwards.
//
// A process keeps one connection to the database of its program folder (opened on first use). Two
// processes may use it at once (a run and --status, the window): a writer waits for the other's
// transaction, at most kEsperaMs.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace orbelo {

class TEstadoPrograma {
    struct Preparado;

public:
    static constexpr const char* kArquivo = "IntegracaoOrbelo.estado";
    static constexpr int kEsperaMs = 20000;

    // The state of the program folder of this process. Raises EInOutError when it cannot be opened.
    static TEstadoPrograma& daPasta();
    // Closes the connection of this process (the next daPasta opens it again).
    static void fecha();

    ~TEstadoPrograma();
    TEstadoPrograma(const TEstadoPrograma&) = delete;
    TEstadoPrograma& operator=(const TEstadoPrograma&) = delete;

    // One statement with its parameters bound by position (from 1). Errors raise EInOutError. The
    // statement is prepared once per connection and kept (a statement still in use is prepared again).
    class Comando {
    public:
        Comando(TEstadoPrograma& estado, const char* sql);
        ~Comando();
        Comando(const Comando&) = delete;
        Comando& operator=(const Comando&) = delete;
        Comando& liga(int indice, int64_t valor);
        Comando& liga(int indice, double valor);
        Comando& liga(int indice, const std::string& valor);
        // Steps once: true while a row is there to read.
        bool passo();
        // Steps to the end (a statement that gives no rows).
        void executa();
        int64_t inteiro(int coluna) const;
        double real(int coluna) const;
        std::string texto(int coluna) const;
        bool nulo(int coluna) const;

    private:
        TEstadoPrograma& estado_;
        sqlite3_stmt* stmt_ = nullptr;
        Preparado* guardado_ = nullptr;  // taken from the connection's prepared statements
    };

    // A write transaction (BEGIN IMMEDIATE: it waits for another writer at the start, never halfway);
    // rolled back when it goes without confirma.
    class Transacao {
    public:
        explicit Transacao(TEstadoPrograma& estado);
        ~Transacao();
        Transacao(const Transacao&) = delete;
        Transacao& operator=(const Transacao&) = delete;
        void confirma();

    private:
        TEstadoPrograma& estado_;
        bool aberta_ = true;
    };

    void executa(const char* sql);
    // Flushes what was committed to the disk (a passive checkpoint of the write-ahead log). Never throws.
    void sincroniza() noexcept;
    const std::string& caminho() const { return caminho_; }
    // Tells this connection from an earlier one of the process (what was read through that one may be
    // out of date).
    uint64_t geracao() const { return geracao_; }

    [[noreturn]] void falha(const std::string& oque) const;

private:
    explicit TEstadoPrograma(std::string caminho);
    void criaTabelas();
    void importaArquivosAntigos();

    std::string caminho_;
    uint64_t geracao_ = 0;
    sqlite3* db_ = nullptr;
    struct Preparado {
        sqlite3_stmt* stmt = nullptr;
        bool emUso = false;
    };
    std::map<std::string, Preparado> preparados_;
};

}  // namespace orbelo
