#include "persistence/AtualizacaoIntegracao.h"

#include <exception>

#include "core/Errors.h"
#include "db/FDRavikQuery.h"
#include "db/dm.h"

namespace orbelo {

bool AtualizaCampoIntegracao(const std::string& tabela, const std::string& campo, int32_t valor,
                             const std::string& where, const std::string& prefixoErro) {
    try {
        db::TFDRavikQuery qr(DataModule1().FDConnection);
        qr.ParamCheck = false;
        qr.SQL.Add("update " + tabela + " set " + campo + " = " + std::to_string(valor) + " where " + where);
        qr.ExecSQL();
        return true;
    } catch (const std::exception& e) {
        throw Exception(prefixoErro + e.what());
    }
}

}  // namespace orbelo
