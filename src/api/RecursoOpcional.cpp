/*
 * Keeps a process-wide set of probe names that the store turned down. RecursoNaoOferecido judges a
 * caught exception by its status code, AnotaRecursoAusente adds a name and reports it the first
 * time only, RecursoAusente asks whether a name is in the set, and EsqueceRecursosAusentes empties
 * it.
 */
#include "api/RecursoOpcional.h"

#include <set>

#include "api/EHttpProtocolError.h"
#include "core/Console.h"
#include "core/Log.h"

namespace orbelo {

namespace {

std::set<std::string>& Ausentes() {
    // A function-local static, created on first use and shared by every caller in the process.
    static std::set<std::string> ausentes;
    return ausentes;
}

}  // namespace

bool RecursoNaoOferecido(const std::exception& erro) {
    int status = 0;
    // Exceptions of any other type leave status at 0, so they never count as "not offered".
    if (const auto* protocolo = dynamic_cast<const EHttpProtocolError*>(&erro)) status = protocolo->statusCode();
    if (const auto* transporte = dynamic_cast<const ETransportError*>(&erro)) status = transporte->statusCode();
    return status == 400 || status == 404 || status == 405;
}

bool RecursoAusente(const std::string& recurso) {
    return Ausentes().count(recurso) > 0;
}

void AnotaRecursoAusente(const std::string& recurso, const std::string& mensagem) {
    // insert reports false for a name already present, so a repeated note prints nothing.
    if (!Ausentes().insert(recurso).second) return;
    WriteLine(mensagem);
    try {
        // Logging comes after the console line, so a failed log write still leaves the message on
        // the console.
        GravaLog(mensagem);
    } catch (const std::exception&) {
        // The console has it; the run goes on.
    }
}

void EsqueceRecursosAusentes() {
    Ausentes().clear();
}

}  // namespace orbelo
