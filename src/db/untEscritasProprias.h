#pragma once
// The change counters that the agent's own writes give to ERP rows: a store id written back after a
// create, a customer or an order imported from the store. The row's counter trigger fires on those
// writes as on any other, so without this note the next pass would send the row back to the store as
// if the ERP had changed it: every record created in the store would be updated once more, every
// imported customer sent back, every imported order would send the ERP's default status back.
//
// A row is left out of a pass only while its counter is exactly the one that the agent's write gave
// it: any later change in the ERP gives it another counter, and the row goes out.
//
// The counters outlive the run, since a watermark held back by the horizon of the change counters
// (untHorizonteContadores.h) reads the same rows again in later runs: they are kept in the program's own
// state (db/untEstadoPrograma.h, table escritas_proprias: company, counter, table, seconds since 1970),
// the counters of a pass committed together at its end (grava). A counter is dropped once the flow of
// its table has moved its watermark past it, or after 30 days. Losing them (a run killed in the middle
// of a pass) costs no data: those rows are only sent once more.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orbelo {

class TEscritasProprias {
public:
    TEscritasProprias() = default;
    ~TEscritasProprias();
    TEscritasProprias(const TEscritasProprias&) = delete;
    TEscritasProprias& operator=(const TEscritasProprias&) = delete;

    // The counter that an own write gave to a row of `tabela` (written with the others at grava; a note
    // that cannot be written only costs an echo later).
    void anota(const std::string& tabela, int32_t contador);
    // Reads and notes the counter of the row of `tabela` whose `colunaChave` is `chave`, on the context's
    // connection and transaction: called inside the transaction that wrote the row, before its commit,
    // so that no other write can come between.
    void anotaLinha(const std::string& tabela, const std::string& colunaChave, int32_t chave);
    // Forgets every counter above `contador`, of every table: the company database went back to an
    // earlier state, and the generator hands those counters out again to the ERP's own changes. False
    // when the notes could not be written (the counters would come back with the next run).
    bool esqueceAcima(int32_t contador);
    // Whether `contador` is one that an own write gave (counters come from one generator, so a counter
    // names one write in the whole database).
    bool contem(int32_t contador);
    // Drops the counters of `tabela` at or below `marca`: the flow's watermark has passed them.
    void esquece(const std::string& tabela, int32_t marca);
    // Writes the counters noted since the last call, in one transaction. Never throws.
    void grava() noexcept;

private:
    struct Entrada {
        std::string tabela;
        long long quando = 0;  // seconds since 1970
    };
    void carrega();

    bool FLido = false;
    std::string FBase;                       // the company's name in the notes (empty: kept in memory only)
    std::map<int32_t, Entrada> FContadores;  // of the context's company database
    std::map<int32_t, Entrada> FNovos;       // noted and not yet written
};

// The context's notes (created with it on first use).
TEscritasProprias& EscritasProprias();

}  // namespace orbelo
