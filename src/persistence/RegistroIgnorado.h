#pragma once
// The one way a flow sets a record aside: a record that the store refuses, or that the ERP cannot hold,
// becomes one row of ERROVALIDACAO (where the ERP's users look) and one count of the run's log entry,
// and the flow goes on with the next record.
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "core/TDateTime.h"

namespace orbelo {

// How a recorded record counts in the run's log entry: a record of the ERP that the store refused
// (sent again once the ERP changes it), a record of the store that the ERP could not hold (tried
// again by the next runs), or not at all (a row that has a log entry of its own).
enum class TContagemIgnorado { Envio, Importacao, Separado, NaoConta };

// Records the record (TABELA, ID_TABELA, IDENTIFICACAO cut to 50 characters, MENSAGEM cut to 500,
// DATA now) inside a transaction of its own and counts it in the context's run summary under `tabela`.
// When another write holds the transaction, iniciaTransacao's error is raised and nothing is touched;
// a failure to save cancels the transaction begun here and is raised unchanged (nothing counted).
void RegistraIgnorado(const std::string& tabela, int32_t id, const std::string& identificacao,
                      const std::string& mensagem, TContagemIgnorado contagem = TContagemIgnorado::Envio);

// A record of the store set aside by an earlier run and not imported since: its store id and the
// time of the first row of its current run of set-asides.
struct TPendenteDaLoja {
    int32_t idLoja;
    TDateTime desde;
};
// The records of the store that wait to be tried again: ERROVALIDACAO rows of `tabela` whose
// identification begins with `rotulo` and whose store id (ID_TABELA) no row of `tabela` carries in its
// ID_INTEGRACAOTERCEIROS, leaving out the rows older than the latest closing row of the same record
// (identification beginning with `rotuloEncerrado`): a record given up on is no longer pending, until
// it is set aside again. In store id order. `tabela` is one of the program's own table names, never
// outside input.
std::vector<TPendenteDaLoja> PendentesDaLoja(const std::string& tabela, const std::string& rotulo,
                                             const std::string& rotuloEncerrado);

// The same row for a record set aside for the operator (a create the store may have carried out): it
// is counted apart in the run summary, since it does not go out again when the ERP changes it.
void RegistraSeparado(const std::string& tabela, int32_t id, const std::string& identificacao,
                      const std::string& mensagem);

// Whether the latest ERROVALIDACAO row of (tabela, id) already says this: the same identification and
// message as RegistraIgnorado would store them. A record that the store keeps sending unchanged, or an
// order tried again on every run, is then not recorded again.
bool JaRegistrado(const std::string& tabela, int32_t id, const std::string& identificacao,
                  const std::string& mensagem);

// Whether the latest ERROVALIDACAO row of (tabela, id) gave the record up for this very failure: its
// message carries "Último motivo: " followed by `mensagem` (as stored, cut to the column). A record given
// up on that the store lists again unchanged is then not set aside again.
bool JaEncerradoPeloMesmoMotivo(const std::string& tabela, int32_t id, const std::string& mensagem);

// Whether a failure is the database's passing state rather than a fault of the record: a row locked by
// another transaction (lock conflict, lock time-out, deadlock, update conflict). Such a record must not
// be set aside: the step ends and a later run tries it again.
bool EhFalhaPassageiraDoBanco(const std::exception& erro);

}  // namespace orbelo
