#pragma once
// Requests the store may not offer. The store publishes a fixed set of requests; anything beyond it (a
// list it does not publish, a filter, a page number) is asked only as an optional probe: when the store
// does not honour it, the caller falls back to what the published requests allow and says so once in
// the log, and the run goes on. A probe's failure never ends a step.
#include <exception>
#include <string>

namespace orbelo {

// Whether a failed request says that the store does not offer it (400, 404 or 405), rather than a
// failure of the store or the connection as a whole.
bool RecursoNaoOferecido(const std::exception& erro);

// Whether the probe `recurso` was found missing earlier in this run (then it is not asked again).
bool RecursoAusente(const std::string& recurso);
// Notes that the store does not offer `recurso`: `mensagem` is written to the log and the console the
// first time in the run, and RecursoAusente holds from then on.
void AnotaRecursoAusente(const std::string& recurso, const std::string& mensagem);
// Forgets what the run found missing (for a new run in the same process).
void EsqueceRecursosAusentes();

}  // namespace orbelo
