/*
 * Sends one product to the store through the shared send flow, configured by a single parameter
 * row: the path, the body builder, how the store's new id is written back and how a refusal is
 * recorded.
 */
#include "sync/untProdutoEndPoint.h"

#include "api/untJsonBodies.h"
#include "persistence/untProdutosDAO.h"
#include "sync/TFluxoEnvio.h"

namespace orbelo {

namespace {

const TParametrosEnvio<TProdutos> kEnvioProdutos{
    "TProdutoEndPoint.doEnviaProdutos",
    [](const TProdutos&) { return std::string("/web_api/products"); },
    &montaJsonProduto,
    false,
    [](TEndPointBase& endpoint, const TProdutos& p, int32_t idLoja) {
        // Writes the store's id into the PRODUTOS row of this product, picked by its Id_produto.
        return endpoint.daoDoEnvio<TProdutosDAO>().updateProdutosIntegracao("id_integracaoterceiros", idLoja,
                                                       "id_produto = " + std::to_string(p.Id_produto));
    },
    "PRODUTOS",
    {"msg"},
    [](const TProdutos& p, const nlohmann::ordered_json& recusa) {
        int32_t id = 0;
        // The refusal's own "id" member wins; else the known store id, with 0 for any id below 1
        // (for example -3 gives 0).
        if (InteiroDoMembro(recusa, "id", id)) return id;
        return p.Id_integracaoterceiros < 1 ? 0 : p.Id_integracaoterceiros;
    },
    [](const TProdutos&, int32_t id) { return "Produto: " + std::to_string(id); },
    false,
    nullptr,
    "ID_PRODUTO",
    [](const TProdutos& p) { return p.Id_produto; },
};

}  // namespace

TProdutoEndPoint::TProdutoEndPoint(TransportOptions opcoes) : TEndPointBase(opcoes) {}

void TProdutoEndPoint::doEnviaProdutos(const TObjectList<TProdutos>& produtos) {
    EnviaRegistro(*this, kEnvioProdutos, produtos);
}

}  // namespace orbelo
