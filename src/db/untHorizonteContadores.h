#pragma once
// The horizon of the change counters: the highest counter below which every row is already committed.
//
// A counter is drawn from the generator when a row is written, outside transaction control, but the row
// becomes visible only when its transaction commits. A pass that reads the rows above its watermark
// while an ERP transaction is still open (an open sales screen) can therefore see counters above values
// that the open transaction holds and will commit later; a watermark moved to the highest counter sent
// would pass them, and those changes would never be sent.
//
// So a pass never moves its watermark beyond the horizon taken just before it reads:
//  - the generator's current value G is read first; then, in a transaction begun after that read, the
//    other connections' read-write transactions that can hold a counter: those that have written a row
//    (their record statistics in the monitoring tables) or are running a statement at that moment. A
//    transaction that has only read holds nothing, however long it stays open (an ERP screen left open
//    all day);
//  - with no such transaction, every counter up to G is committed: the horizon is G (a transaction that
//    starts afterwards draws counters above G);
//  - otherwise the horizon is the generator's value read before the oldest of them began, found by
//    transaction number, never by clock: each pass notes (G, the number of the transaction begun after
//    reading it) in the program's own state (db/untEstadoPrograma.h), one sample per pass;
//    every transaction numbered above a sample's began after its G was read and draws counters above
//    it. With no sample that old, the horizon is 0 and the watermark stays where it is.
// Rows above the horizon that a pass sent are sent again by the next pass (as updates), only while a
// transaction that wrote before them stays open: a gap-detection window rather than a resend of every
// row.
#include <cstdint>
#include <optional>
#include <string>

namespace orbelo {

namespace db {
class Connection;
}

// The horizon on the context's company connection; also notes the sample of this moment. A failure to
// read the monitoring tables or the generator gives 0 (no advance beyond the current watermark).
int32_t HorizonteDosContadores();
// The same on a given connection to the company database at `base` (as configured).
int32_t HorizonteDosContadores(db::Connection& conexao, const std::string& base);

// The company database going back to an earlier state: a backup restored, or an older copy put in its
// place. Its generator then hands out again counters that the flows' watermarks have already passed, so
// every change the ERP made would be skipped, without a word, until the counter climbed past them, and
// the changes made before it did would never be sent.
//
// So the horizon at the end of each completed cycle is noted twice: in the company database
// (INTEGRACAOESTADO), which goes back with it, and in the program's own state (one note per company
// database), beside the notes that hold counters of the agent's own. A company
// database whose note is below the folder's went back; so did one whose generator is below the
// folder's note or below a watermark (a backup from before the notes were kept), and then its
// generator's value stands for its note.
// ConfereBaseRestaurada (before the flows, with the sync state loaded) then forgets the agent's
// own-write counters and the horizon samples above the company database's note (the generator gives
// those counters again), marks the bindings of the records created in the store to be checked before
// they are used and notes the counters the database holds above its note (JanelaDeRestauracao), takes
// every watermark above it back down to it, notes it in the folder, and
// says so in the log and on the console: the flows then send everything that changed since that
// cycle, from the state the database is in now. A run stopped halfway finds the same and does what is
// left. A failure to rewrite the notes leaves the watermarks alone (said in the log); a failure to
// write the sync state is raised.
//
// The company database's notes are read by LeNotasDaBase right after it is connected, before the
// schema upgrade of the run rewrites the mark of its web-flag copy (the note that stands in for a
// database whose backup is older than the cycle notes).
struct NotasDaBase {
    int64_t gerador = -1;           // the counter generator's value (-1: none)
    std::optional<int32_t> ciclo;   // the last cycle's horizon noted in it
    std::optional<int32_t> copia;   // the counter up to which the web flags were last copied
};
NotasDaBase LeNotasDaBase();
void ConfereBaseRestaurada(const NotasDaBase& notas);
// At the end of a completed cycle: notes the horizon, company database first, when it moved past the
// folder's note. A note that cannot be written is left for the next cycle.
void AnotaHorizonteDoCiclo();

// The counters of the restored company database above its own note, up to its generator when the restore
// was found: a row still holding such a counter was there when the backup was restored, and its create
// may have reached the store after the backup was taken.
struct JanelaRestaurada {
    int32_t de = 0;   // exclusive
    int32_t ate = 0;  // inclusive
};
// The last restore's counters for the context's company database (none: no restore found).
std::optional<JanelaRestaurada> JanelaDeRestauracao();

// The watermark that a pass may keep: the last counter sent, held at the horizon, never below where the
// pass started.
int32_t MarcaDaguaSegura(int32_t inicial, int32_t ultimaEnviada, int32_t horizonte);

}  // namespace orbelo
