#pragma once
// What a run does once the entry point has prepared it: the two modes. The entry point (Programa.cpp)
// owns the order of start-up; these functions own what follows it.
#include <string>
#include <vector>

#include "app/Programa.h"
#include "app/untPrincipal.h"
#include "db/dm.h"

namespace orbelo {

// What the entry point has created for the run: the run-time context (with the [Config] values of the
// settings file and the store login object) and the cycle driver.
struct ProgramContext {
    TDataModule1& DataModule;
    TPrincipal& Principal;
};

// Synchronisation mode after the company database path has been found set: connect the company
// database, upgrade its schema, load the sync state and the company settings, write the store line,
// log in and run one cycle. Errors propagate to the entry point's outer handler.
void SynchronisationSteps(ProgramContext& context);

// "--liberar TABELA CHAVE": releases a create set aside for the operator (the store may hold the record;
// the operator checked that it does not), so that the next run creates the record: its journal entry
// goes and its ERP row is touched. Says on the console (and in the log when it released one) what it
// did. `argumentos`: those after "--liberar".
void LiberaCriacao(ProgramContext& context, const std::vector<std::string>& argumentos);

// Configuration mode ("-c"): hide the console and show the configuration window until it is closed.
// Without a `window` of its own the process is replaced by kProgramaConfiguracao from the program
// folder, given the same `arguments` (those after the program's name); when that program is missing or
// cannot be started, the log and the console say so.
void ConfigurationMode(ConfigurationWindow window, const std::vector<std::string>& arguments);

}  // namespace orbelo
