#pragma once
// The table access object of the pending deletions: read from FV_INTEGRACAOEXCLUIDO, removed from
// INTEGRACAOEXCLUIDO once sent.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "persistence/untFv_integracaoexcluidoBaseDAO.h"

namespace orbelo {

class TFv_integracaoexcluidoDAO : public TFv_integracaoexcluidoBaseDAO {
public:
    // At most 500 pending deletions recorded under the table name; null when there is none.
    std::unique_ptr<List> carregaListaObjPorTabela(const std::string& nomeTabela);
    // Deletes the pending rows by id, at most 500 ids per statement; needs the context's transaction.
    bool deletarLista(const std::vector<std::string>& ids);

    static constexpr size_t kLote = 500;
};

}  // namespace orbelo
