#pragma once
// The table access object of TProdutos that the flows create: the generic operations of its base, and
// the flow's own queries.
#include <cstdint>
#include <memory>
#include <string>

#include "persistence/untProdutosBaseDAO.h"

namespace orbelo {

class TProdutosDAO : public TProdutosBaseDAO {
public:
    // The active, web-enabled products, and those the store knows (store id above 0) whatever their
    // flags, that have a manufacturer row and whose counter is above the watermark
    // UltimaAtualizacaoProdutos, in counter order, each with its manufacturer's store id as
    // Id_categoriaintegracao; null when there is none. With the watermark at 0 an empty result raises
    // "Não há produtos vinculados para venda no Orbelo Web.". Failures: "TProdutosDAO.carregaListaObj(). "
    // + message.
    std::unique_ptr<List> carregaListaObj() override;
    // The same records as a cursor.
    std::unique_ptr<TCursorRegistros<TProdutos>> abreAlterados();
    // "update PRODUTOS set <campo> = <valor> where <where>", outside the context's transaction.
    // Failures: "TProdutosDAO.update Produtos(). " + message.
    bool updateProdutosIntegracao(const std::string& campo, int32_t valor, const std::string& where);
    // The changed web products by id for the configuration window; null when the watermark is 0 or
    // nothing changed. Failures: "TProdutosDAO.getProdutos(). " + message.
    std::unique_ptr<List> getProdutos();
};

}  // namespace orbelo
