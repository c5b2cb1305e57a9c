#pragma once
// The one way a flow sets a record aside: a record that the store refuses, or that the ERP cannot hold,
// becomes one row of ERROVALIDACAO (where the ERP's users look) and one count of the run's log entry,
// and the flow goes on with the next record.
#include <cstdint>
#include <exception>
#include <string>

namespace orbelo {

// Records the record (TABELA, ID_TABELA, IDENTIFICACAO cut to 50 characters, MENSAGEM cut to 500,
// DATA now) inside a transaction of its own and counts it in the context's run summary under `tabela`.
// When another write holds the transaction, iniciaTransacao's error is raised and nothing is touched;
// a failure to save cancels the transaction begun here and is raised unchanged (nothing counted).
void RegistraIgnorado(const std::string& tabela, int32_t id, const std::string& identificacao,
                      const std::string& mensagem);

// The same row for a record set aside for the operator (a create the store may have carried out): it
// is counted apart in the run summary, since it does not go out again when the ERP changes it.
void RegistraSeparado(const std::string& tabela, int32_t id, const std::string& identificacao,
                      const std::string& mensagem);

// Whether the latest ERROVALIDACAO row of (tabela, id) already says this: the same identification and
// message as RegistraIgnorado would store them. A record that the store keeps sending unchanged, or an
// order tried again on every run, is then not recorded again.
bool JaRegistrado(const std::string& tabela, int32_t id, const std::string& identificacao,
                  const std::string& mensagem);

// Whether a failure is the database's passing state rather than a fault of the record: a row locked by
// another transaction (lock conflict, lock time-out, deadlock, update conflict). Such a record must not
// be set aside: the step ends and a later run tries it again.
bool EhFalhaPassageiraDoBanco(const std::exception& erro);

}  // namespace orbelo
