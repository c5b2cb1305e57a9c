#pragma once
// The floor of the program's own I/O: one libcurl handle, its connection kept alive, the headers
// built once and the answer read into one reused buffer, sending given requests one after another.
// With a database, each create is followed by what the program must do for it at the least: one
// prepared single-row UPDATE of the store id, committed on its own.
#include <string>
#include <vector>

#include "Responder.h"

namespace orbelo::bench {

struct WriteBack {
    std::string database;  // a file opened by the embedded engine
    int firstProductId;    // the i-th create belongs to the product firstProductId + i
};

// Seconds from the first request to the last answer (write-backs included).
double RunBareLoop(const std::string& baseUrl, const std::vector<ReceivedRequest>& requests,
                   const WriteBack* writeBack);

}  // namespace orbelo::bench
