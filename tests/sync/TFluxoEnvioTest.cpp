// The pure parts of the shared send: reading the store's id from a create answer, the validation
// message from a refusal, and the batches of records that go out together.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "persistence/untNotafiscal.h"
#include "sync/TFluxoEnvio.h"

namespace orbelo {
namespace {

TEST(IdDaResposta, AcceptsANumberOrATextOfDigitsAboveZeroAndGivesZeroOtherwise) {
    struct Caso {
        const char* resposta;
        int32_t id;  // 0: no id
    };
    for (const Caso& c : std::vector<Caso>{{R"({"id": "1001", "message": "Created"})", 1001},
                                           {R"({"id": 31})", 31},
                                           {R"({"id": " 7 "})", 7},
                                           {R"({"message": "Created"})", 0},
                                           {R"({"id": 0})", 0},
                                           {R"({"id": -4})", 0},
                                           {R"({"id": "abc"})", 0},
                                           {R"({"id": 12.5})", 0},
                                           {R"({"id": 99999999999})", 0},
                                           {R"([{"id": 3}])", 0},
                                           {"0", 0},
                                           {"", 0}}) {
        EXPECT_EQ(IdDaResposta(c.resposta), c.id) << c.resposta;
    }
}

TEST(MensagemDaRecusa, TakesTheValueAtItsPath) {
    const std::string recusa =
        R"({"causes": {"Category": {"name": ["O campo name é obrigatório."]}}, "id": 0, "msg": "Falta o nome"})";
    struct Caso {
        std::string texto;
        std::vector<std::string> caminho;
        std::string mensagem;
    };
    for (const Caso& c : std::vector<Caso>{
             {recusa, {"msg"}, "Falta o nome"},
             {recusa, {"causes", "Category"}, R"({"name":["O campo name é obrigatório."]})"},
             {recusa, {"causes"}, R"({"Category":{"name":["O campo name é obrigatório."]}})"},
             {recusa, {"causes", "OrderStatus"}, ""},
             {recusa, {"msg", "x"}, ""},
             {R"({"code": 422})", {"msg"}, ""},
             {"<html>Bad gateway</html>", {"msg"}, "<html>Bad gateway</html>"},
         }) {
        EXPECT_EQ(MensagemDaRecusa(c.texto, c.caminho), c.mensagem) << c.texto;
    }
}

TEST(FormaLotes, GroupsRecordsWithTheSameKeyInOrderOfFirstAppearance) {
    TObjectList<TNotafiscal> itens;
    for (int id : {301, 301, 305, 301, 302, 302}) {
        itens.push_back(std::make_unique<TNotafiscal>());
        itens.back()->Id_notafiscal = id;
        itens.back()->Ultimaatualizacao = static_cast<int32_t>(itens.size());
    }
    const auto porNota = FormaLotes<TNotafiscal>(
        std::move(itens), [](const TNotafiscal& n) -> int64_t { return n.Id_notafiscal; });
    std::vector<std::vector<int32_t>> contadores;
    for (const auto& lote : porNota) {
        contadores.emplace_back();
        for (const auto& n : lote) contadores.back().push_back(n->Ultimaatualizacao);
    }
    EXPECT_EQ(contadores, (std::vector<std::vector<int32_t>>{{1, 2, 4}, {3}, {5, 6}}));

    TObjectList<TNotafiscal> soltos;
    soltos.push_back(std::make_unique<TNotafiscal>());
    soltos.push_back(std::make_unique<TNotafiscal>());
    EXPECT_EQ(FormaLotes<TNotafiscal>(std::move(soltos), nullptr).size(), 2u)
        << "no key: one record per send";
}

}  // namespace
}  // namespace orbelo
