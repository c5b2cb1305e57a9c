#pragma once
// The table access object of TFabricantes that the flows create: the generic operations of its base, and
// the flow's own queries.
#include <cstdint>
#include <memory>
#include <string>

#include "persistence/untFabricantesBaseDAO.h"

namespace orbelo {

class TFabricantesDAO : public TFabricantesBaseDAO {
public:
    // Each manufacturer (key above 0) that has an active web-enabled product and whose counter is above
    // the watermark UltimaAtualizacaoFabricantes, once; null when there is none. Failures:
    // "TFabricantesDAO.carregaListaObj(). " + message.
    std::unique_ptr<List> carregaListaObj() override;
    // The same records as a cursor.
    std::unique_ptr<TCursorRegistros<TFabricantes>> abreAlterados();
    // The same without the watermark condition. Failures: "TFabricantesDAO.getFabricantesAtivos(). ".
    std::unique_ptr<List> getFabricantesAtivos();
    // The same records as a cursor.
    std::unique_ptr<TCursorRegistros<TFabricantes>> abreFabricantesAtivos();
    // The manufacturers changed since the watermark whose products left the web (inactive or not
    // web-enabled); null when the watermark is 0 or there is none. Failures:
    // "TFabricantesDAO.getFabricantes(). " + message.
    std::unique_ptr<List> getFabricantes();
    // "update fabricantes set <campo> = <valor> where <where>", outside the context's transaction.
    // Failures: "TFabricantesDAO.update Fabricantes(). " + message.
    bool updateFabricante(const std::string& campo, int32_t valor, const std::string& where);
};

}  // namespace orbelo
