#include "persistence/AtualizacaoIntegracao.h"

#include <exception>

#include "core/Errors.h"
#include "db/FDRavikQuery.h"
#include "db/dm.h"
#include "db/untEscritasProprias.h"

namespace orbelo {

bool AtualizaCampoIntegracao(const std::string& tabela, const std::string& campo, int32_t valor,
                             const std::string& where, const std::string& prefixoErro, bool umaLinhaComContador) {
    try {
        db::TFDRavikQuery qr(DataModule1().FDConnection);
        qr.ParamCheck = false;
        qr.SQL.Add("update " + tabela + " set " + campo + " = " + std::to_string(valor) + " where " + where);
        if (!umaLinhaComContador) {
            qr.ExecSQL();
            return true;
        }
        // The counter that the row's trigger gave this very write: the row is not sent back for it.
        qr.SQL.Add("returning ULTIMAATUALIZACAO");
        qr.Open();
        if (!qr.IsEmpty() && !qr.Fields(0).IsNull()) EscritasProprias().anota(tabela, qr.Fields(0).AsInteger());
        return true;
    } catch (const std::exception& e) {
        throw Exception(prefixoErro + e.what());
    }
}

}  // namespace orbelo
