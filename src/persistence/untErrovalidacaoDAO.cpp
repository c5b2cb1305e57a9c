/*
 * Adds the unfiltered delete of ERROVALIDACAO.
 */
#include "persistence/untErrovalidacaoDAO.h"

namespace orbelo {

bool TErrovalidacaoDAO::deleteAll() {
    checaTransacao();
    novoTexto();
    qr().SQL.Add("Delete");
    qr().SQL.Add("From ERROVALIDACAO");
    qr().ExecSQL();
    // Failures surface only as exceptions. Any run that gets here returns true.
    return true;
}

}  // namespace orbelo
