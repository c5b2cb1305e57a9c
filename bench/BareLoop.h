#pragma once
// The floor of the program's own I/O: one libcurl handle, its connection kept alive, the headers
// built once and the answer read into one reused buffer, sending given requests one after another.
// With a database, each create is surrounded by what the program must do for it at the least: before
// the request, one note of the create committed to a SQLite database in WAL mode (the write-ahead
// record that a killed run must find); after the answer, the note's store id committed there, then
// one prepared single-row UPDATE of the store id, committed on its own. And the read that every pass
// needs before it sends anything: the changed rows, counted and fetched forward in one read-only transaction.
#include <string>
#include <vector>

#include "Responder.h"

namespace orbelo::bench {

struct WriteBack {
    std::string database;  // a file opened by the embedded engine
    int firstProductId;    // the i-th create belongs to the product firstProductId + i
    std::string notes;     // the SQLite file of the write-ahead notes (created afresh)
};

// Seconds from the first request to the last answer (write-backs included).
double RunBareLoop(const std::string& baseUrl, const std::vector<ReceivedRequest>& requests,
                   const WriteBack* writeBack);

// Seconds to read, from the embedded database, every product from `firstProductId` on as a pass must
// read its changed rows, and as the cheapest reader would: the rows counted first (the pass's progress
// shows the count), then one statement selecting them by their change counter, in counter order, with
// the columns that a product's request is made of (the description's text included) and the store id
// of their manufacturer; rows fetched forward, nothing else done with them. Returns the number of rows
// read in `rows`.
double RunBareRead(const std::string& database, int firstProductId, int& rows);

}  // namespace orbelo::bench
