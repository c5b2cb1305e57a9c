/*
 * Holds TDados2DAO's hand-written query, which reads PRECISAO straight from DADOS2.
 */
#include "persistence/untDados2DAO.h"

namespace orbelo {

int32_t TDados2DAO::carregaCasasDecimais() {
    try {
        novoTexto();
        qr().SQL.Add("select precisao from dados2");
        qr().Open();
        // An empty table returns before FieldByName is read.
        if (qr().IsEmpty()) return 0;
        return qr().FieldByName("precisao").AsInteger();
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace orbelo
