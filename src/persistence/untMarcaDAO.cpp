/*
 * Loads the brands changed since the brands watermark, either as a cursor or drained into a list.
 */
#include "persistence/untMarcaDAO.h"

#include "db/dm.h"

namespace orbelo {

std::unique_ptr<TMarcaDAO::List> TMarcaDAO::carregaListaObj() {
    return abreAlterados()->restantes();
}

std::unique_ptr<TCursorRegistros<TMarca>> TMarcaDAO::abreAlterados() {
    // The table's shared changed-records reader gets the column list, the watermark, the first-run
    // message and the error prefix.
    return abreAlteradosDaTabela("MARCA", " ID_MARCA, DESCRICAO, ULTIMAATUALIZACAO", DataModule1().Config().UltimaAtualizacaoMarcas,
                            "Não há marcas vinculadas para cadastrar no Orbelo Corp.", "TMarcaDAO.carregaListaObj(). ");
}

}  // namespace orbelo
