#include "persistence/untCategoriaBaseDAO.h"

#include "core/Format.h"

namespace orbelo {

// The column list is the entity's SELECT list (three names, one an alias) against two values: the
// database refuses the statement. Nothing saves categories.
void TCategoriaBaseDAO::montaSalvar(const TCategoria& obj, db::SqlLines& sql) {
    MontaUpdateOrInsert(sql, "CATEGORIA", {TCategoria::getFields()},
                        {InteiroSQL(obj.Id_categoria), TextoSQL(obj.DESCRICAO)}, "ID_CATEGORIA");
}

}  // namespace orbelo
