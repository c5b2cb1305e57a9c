#pragma once
// The table access object of TDados3 that the flows create: the generic operations of its base, and
// the flow's own queries.
#include <exception>
#include <memory>
#include <string>

#include "core/Errors.h"
#include "persistence/untDados3BaseDAO.h"

namespace orbelo {

class TDados3DAO : public TDados3BaseDAO {
public:
    // The company's WhatsApp number (DADOS3.WHATSAPPFORCAVENDAWEB of the first row); empty when there
    // is none or it cannot be read.
    std::string GetWhatsApp();

    // Every row of DADOS3 with the defaults of the orders that come from the store (seller, route,
    // carrier) and the WhatsApp number; null when there is none. Failures:
    // "TTDados3BaseDAO.carregaDados3Integradas(). " + message.
    std::unique_ptr<List> carregaDados3Integradas() {
        try {
            carregaQuery(
                "DADOS3", "", "",
                " ID_DADO,ID_VENDEDORMAGENTO,ID_ROTAMAGENTO,ID_TRANSPORTADORAMAGENTO,WHATSAPPFORCAVENDAWEB");
            return leLista();
        } catch (const std::exception& e) {
            throw Exception(std::string("TTDados3BaseDAO.carregaDados3Integradas(). ") + e.what());
        }
    }
};

}  // namespace orbelo
