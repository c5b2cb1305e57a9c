#include "persistence/untMarcaDAO.h"

#include "db/dm.h"

namespace orbelo {

std::unique_ptr<TMarcaDAO::List> TMarcaDAO::carregaListaObj() {
    return carregaAlterados("MARCA", " ID_MARCA, DESCRICAO, ULTIMAATUALIZACAO", DataModule1().Config().UltimaAtualizacaoMarcas,
                            "Não há marcas vinculadas para cadastrar no Orbelo Corp.", "TMarcaDAO.carregaListaObj(). ");
}

}  // namespace orbelo
