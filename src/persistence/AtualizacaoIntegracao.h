#pragma once
// The write-back that every outbound flow makes after the store created a record: one column of one
// row set to the value the store gave, on a query of its own over the company database connection.
// It runs outside the context's transaction, so the statement commits by itself at once.
#include <cstdint>
#include <string>

#include "db/FDRavikQuery.h"

namespace orbelo {

// Runs the single line "update <tabela> set <campo> = <valor> where <where>" on `qr`. A condition of
// the form "<column> = <whole number>" goes as a parameter, as the value does, so that the statement
// text stays the same from one record to the next and a query that keeps its statement prepared
// (KeepPrepared) prepares it once per flow. True; any failure is raised as prefixoErro + its message.
// campo and where are the caller's own texts, never values that came from outside. With
// umaLinhaComContador (a key condition on a table with a change counter) the counter that the write gave
// the row is noted as the agent's own (db/untEscritasProprias.h).
bool AtualizaCampoIntegracao(db::TFDRavikQuery& qr, const std::string& tabela, const std::string& campo,
                             int32_t valor, const std::string& where, const std::string& prefixoErro,
                             bool umaLinhaComContador = true);

}  // namespace orbelo
