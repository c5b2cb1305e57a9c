#include "persistence/untMarcaBaseDAO.h"

#include "core/Format.h"

namespace orbelo {

// The column list is the entity's SELECT list (three names) against two values: the database refuses
// the statement. Nothing saves brands.
void TMarcaBaseDAO::montaSalvar(const TMarca& obj, db::SqlLines& sql) {
    MontaUpdateOrInsert(sql, "MARCA", {TMarca::getFields()},
                        {InteiroSQL(obj.Id_marca), TextoSQL(obj.Descricao)}, "ID_MARCA");
}

}  // namespace orbelo
