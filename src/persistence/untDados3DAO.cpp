/*
 * Holds TDados3DAO's hand-written query, which reads the WhatsApp number straight from DADOS3.
 */
#include "persistence/untDados3DAO.h"

namespace orbelo {

std::string TDados3DAO::GetWhatsApp() {
    try {
        novoTexto();
        qr().SQL.Add("select whatsappForcaVendaWeb from dados3");
        qr().Open();
        // An empty table gives the empty string without reading a field. Only the first row is
        // used.
        if (qr().IsEmpty()) return "";
        return qr().FieldByName("whatsappForcaVendaWeb").AsString();
    } catch (const std::exception&) {
        return "";
    }
}

}  // namespace orbelo
