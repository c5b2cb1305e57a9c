/*
 * Two reads of CATEGORIA keyed on the watermark UltimaAtualizacaoCategorias from the data module's
 * configuration. carregaListaObj drains the base's shared changed-rows cursor into a list;
 * getCategorias builds its own query.
 */
#include "persistence/untCategoriaDAO.h"

#include <exception>

#include "core/Errors.h"
#include "db/dm.h"

namespace orbelo {

std::unique_ptr<TCategoriaDAO::List> TCategoriaDAO::carregaListaObj() {
    // Only ID_CATEGORIA and DESCRICAO are read, so the other properties of each record keep their
    // defaults.
    return abreAlteradosDaTabela("CATEGORIA", "ID_CATEGORIA, DESCRICAO", DataModule1().Config().UltimaAtualizacaoCategorias,
                            "Não há categorias vinculados para o Orbelo corp.", "TCategoriaDAO.carregaListaObj(). ")
        ->restantes();
}

std::unique_ptr<TCategoriaDAO::List> TCategoriaDAO::getCategorias() {
    try {
        const int32_t marca = DataModule1().Config().UltimaAtualizacaoCategorias;
        // A zero watermark returns null before any statement is built or sent.
        if (marca == 0) return nullptr;
        carregaQuery("CATEGORIA", "ULTIMAATUALIZACAO > :pUltimaAtualizacao", "ID_CATEGORIA",
                     " ID_CATEGORIA,DESCRICAO");
        // With a mark of 120, rows whose ULTIMAATUALIZACAO is 121 or more are returned.
        qr().ParamByName("pUltimaAtualizacao").SetInteger(marca);
        return leLista();
    } catch (const std::exception& e) {
        throw Exception(std::string("TCategoriaDAO.getCateforias(). ") + e.what());
    }
}

}  // namespace orbelo
