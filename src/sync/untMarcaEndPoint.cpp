#include "sync/untMarcaEndPoint.h"

#include <nlohmann/json.hpp>

#include "api/RecursoOpcional.h"
#include "api/untJsonBodies.h"
#include "core/Errors.h"
#include "core/Format.h"
#include "sync/TFluxoEnvio.h"

namespace orbelo {

namespace {

constexpr const char* kMarcas = "/web_api/products/brands";

const TParametrosEnvio<TMarca> kEnvioMarcas{
    "TMarcaEndPoint.doEnviaMarcas",
    [](const TMarca&) { return std::string(kMarcas); },
    &montaJsonMarca,
    true,
    nullptr,  // the ERP keeps no store id for brands
    "MARCA",
    {"msg"},
    [](const TMarca& m, const nlohmann::ordered_json&) { return m.Id_marca; },
    [](const TMarca&, int32_t id) { return "Marca: " + std::to_string(id); },
    false,
    nullptr,
    // No journal of store ids: MARCA keeps none, and the store's brand with the same slug is looked
    // up before every send, so a create whose answer was lost is found there by the next pass.
    nullptr,
    nullptr,
    true,
};

}  // namespace

TMarcaEndPoint::TMarcaEndPoint(TransportOptions opcoes) : TEndPointBase(opcoes) {}

void TMarcaEndPoint::doEnviaMarcas(const TObjectList<TMarca>& marcas) {
    if (!marcas.empty() && marcas.front() && marcas.front()->Id_integracaoterceiros < 1) {
        TMarca& marca = *marcas.front();
        marca.Id_integracaoterceiros = idDaMarcaNaLoja(Trim(marca.Descricao));
    }
    EnviaRegistro(*this, kEnvioMarcas, marcas);
}

int32_t TMarcaEndPoint::idDaMarcaNaLoja(const std::string& slug) {
    // The store does not publish a list of brands: the search by slug is a probe, and a store without
    // it gets every brand created, as it publishes.
    static const char* const kRecurso = "busca de marcas pelo slug";
    const auto ausente = [&] {
        AnotaRecursoAusente(kRecurso,
                            "A loja não oferece a busca de marcas pelo slug (GET /web_api/products/brands?slug=): "
                            "cada marca enviada é criada na loja, sem procurar antes uma marca de mesmo slug.");
        return 0;
    };
    if (RecursoAusente(kRecurso)) return 0;
    const std::string token = tokenAcesso();
    std::string resposta;
    try {
        resposta = get(
            urlLoja(std::string(kMarcas) + "?slug=" + PercentEncodeValor(slug) + "&access_token=" + token), token);
    } catch (const std::exception& erro) {
        if (RecursoNaoOferecido(erro)) return ausente();
        throw;
    }
    const auto json = nlohmann::ordered_json::parse(resposta, nullptr, false);
    if (!json.is_object() || !json.contains("Brands") || !json["Brands"].is_array()) return ausente();
    for (const auto& elemento : json["Brands"]) {
        const auto& marca = elemento.is_object() && elemento.contains("Brand") ? elemento["Brand"] : elemento;
        if (!marca.is_object() || !marca.contains("slug") || !marca["slug"].is_string() ||
            marca["slug"].get<std::string>() != slug)
            continue;
        int32_t id = 0;
        if (InteiroDoMembro(marca, "id", id) && id > 0) return id;
    }
    return 0;
}

}  // namespace orbelo
