/*
 * Talks to the store's payments API for payment options in three ways: it reads the active methods
 * into TOpcaopagamento objects, sends one option through the shared EnviaRegistro flow set up by
 * kEnvioOpcoes, and posts a whole batch as one JSON array. The local helpers Exigido, Texto and
 * Inteiro read required members and raise an Exception that names the member. Because of that, one
 * method that does not read can be set aside on its own by IgnoraRegistroDaLoja while the rest of
 * the list is still imported.
 */
#include "sync/untOpcaoPagamentoEndPoint.h"

#include <nlohmann/json.hpp>

#include "api/EHttpProtocolError.h"
#include "api/untJsonBodies.h"
#include "core/Console.h"
#include "core/Errors.h"
#include "persistence/untOpcaopagamentoDAO.h"
#include "sync/TFluxoEnvio.h"

namespace orbelo {

namespace {

using ordered_json = nlohmann::ordered_json;

// Positional settings for EnviaRegistro. The lambdas give the request path, the option's key
// Id_opcao used when a refusal is recorded, and the label "OpcaoPagamento: " + Descricao. The
// store's refusal text is taken from its "causes" member.
const TParametrosEnvio<TOpcaopagamento> kEnvioOpcoes{
    "TOpcaoPagamentoEndPoint.doEnviaOpcaoPagamento",
    [](const TOpcaopagamento&) { return std::string("/web_api/payments"); },
    &montaJsonPagamento,
    true,
    [](TEndPointBase& endpoint, const TOpcaopagamento& o, int32_t idLoja) {
        // Writes the store's id into id_integracaoterceiros of the one row whose id_opcao is the
        // option just sent. The condition is built from an integer, so it needs no quoting.
        return endpoint.daoDoEnvio<TOpcaopagamentoDAO>().updateOpcaoPagamento("id_integracaoterceiros", idLoja,
                                                         "id_opcao = " + std::to_string(o.Id_opcao));
    },
    "OPCAOPAGAMENTO",
    {"causes"},
    [](const TOpcaopagamento& o, const ordered_json&) { return o.Id_opcao; },
    [](const TOpcaopagamento& o, int32_t) { return "OpcaoPagamento: " + o.Descricao; },
    true,
    nullptr,
    "ID_OPCAO",
    [](const TOpcaopagamento& o) { return o.Id_opcao; },
    true,
};

// A member that must be there (not null).
const ordered_json& Exigido(const ordered_json& objeto, const char* nome) {
    // On a non-object, find would just return end() and the error would wrongly blame the member,
    // so a method that is a number or a string is reported as such.
    if (!objeto.is_object()) throw Exception("the payment method is not an object");
    const auto it = objeto.find(nome);
    // A member present as null counts as missing: {"id": null} raises "Value 'id' not found".
    if (it == objeto.end() || it->is_null()) throw Exception(std::string("Value '") + nome + "' not found");
    return *it;
}

std::string Texto(const ordered_json& valor) {
    // A string is taken without its quotes; any other value becomes its JSON text, so the number
    // 12 gives "12".
    return valor.is_string() ? valor.get<std::string>() : valor.dump();
}

int32_t Inteiro(const ordered_json& objeto, const char* nome) {
    // Called first so that an absent or null member reports "not found" rather than "not an
    // integer". It also guarantees that objeto[nome] below, on a const object, only ever looks up
    // a key that is present.
    Exigido(objeto, nome);
    int32_t valor = 0;
    if (!InteiroDoMembro(objeto, nome, valor))
        throw Exception(std::string("Value '") + nome + "' is not an integer: " + Texto(objeto[nome]));
    return valor;
}

}  // namespace

TOpcaoPagamentoEndPoint::TOpcaoPagamentoEndPoint(TransportOptions opcoes) : TEndPointBase(opcoes) {}

TObjectList<TOpcaopagamento> TOpcaoPagamentoEndPoint::doGetOpcaoPagamento() {
    try {
        const std::string token = tokenAcesso();
        // The token goes both into the query string and to get.
        const std::string resposta = get(urlLoja("/web_api/payments/methods/1/active?access_token=" + token), token);
        const auto documento = ordered_json::parse(resposta);
        const auto& metodos = Exigido(documento, "PaymentMethods");
        if (!metodos.is_object()) throw Exception("Value 'PaymentMethods' is not an object");
        TObjectList<TOpcaopagamento> opcoes;
        // The groups are read credit first, then order. A missing or null group is skipped, but a
        // group present as a non-array ends the whole read.
        for (const char* grupo : {"credit", "order"}) {
            const auto it = metodos.find(grupo);
            if (it == metodos.end() || it->is_null()) continue;
            if (!it->is_array()) throw Exception(std::string("Value '") + grupo + "' is not an array");
            for (const auto& metodo : *it) {
                auto opcao = std::make_unique<TOpcaopagamento>();
                try {
                    // "id" is read first, so a failure in any later member is recorded under the
                    // method's store id.
                    opcao->Id_formapagamentoloja = Inteiro(metodo, "id");
                    opcao->Nome = Texto(Exigido(metodo, "display_name"));
                    opcao->Descricao = Texto(Exigido(metodo, "operator_name"));
                    opcao->Num_parcelas = Inteiro(metodo, "max_plots");
                } catch (const std::exception& erro) {
                    // One method that does not read is set aside; the others are imported.
                    if (!IgnoraRegistroDaLoja(kTabelaOpcoesDaLoja, kRotuloOpcaoDaLoja,
                                              opcao->Id_formapagamentoloja, erro))
                        throw;
                    // Only a method that IgnoraRegistroDaLoja accepted gets here; a rethrown error
                    // reaches the outer catch and ends the read.
                    continue;
                }
                // Only a method whose four members all read is kept.
                opcoes.push_back(std::move(opcao));
            }
        }
        return opcoes;
    } catch (const std::exception& e) {
        // Every failure, rethrown ones included, leaves as a plain Exception, so the caller no
        // longer sees the original exception type.
        throw Exception(std::string("TOpcaoPagamentoEndPoint.doGetFormaPagamento: ") + e.what());
    }
}

void TOpcaoPagamentoEndPoint::doEnviaInformacaoPagamento(const TObjectList<TOpcaopagamento>& opcoes) {
    EnviaRegistro(*this, kEnvioOpcoes, opcoes);
}

void TOpcaoPagamentoEndPoint::doAtualizarOpcaoPagamento(const TObjectList<TOpcaopagamento>& opcoes) {
    std::string corpo = "[";
    // Joins the serialised options with commas, so two options give "[{...},{...}]". An empty list
    // still posts "[]".
    for (size_t i = 0; i < opcoes.size(); ++i) corpo += (i ? "," : "") + serializaObjeto(*opcoes[i]);
    corpo += "]";
    try {
        WriteLine(postComRenovacao(urlLoja("/web_api/payments//atualizarOpcaoPagamento"), corpo));
    } catch (const EHttpProtocolError& erro) {
        const int status = erro.statusCode();
        // A status that is not a refusal of the batch is raised again with the method's prefix,
        // and it keeps both the status and the store's text.
        if (!EhRecusaDoRegistro(status, false))
            throw EHttpProtocolError(status, "TOpcaoPagamentoEndPoint.doEnviaOpcaoPagamento: " + erro.errorText(),
                                     erro.errorText());
        // The store refused the batch as invalid: recorded under the option it names, and the next
        // batch goes.
        const ordered_json recusa = RecusaComoJson(erro.errorText());
        int32_t id = 0;
        // When the refusal has no integer "id", id stays 0 and the record is labelled
        // "OpcaoPagamento: 0".
        InteiroDoMembro(recusa, "id", id);
        const std::string mensagem = MensagemDaRecusa(erro.errorText(), {"msg"});
        gravaErroValidacao("OPCAOPAGAMENTO", id, "OpcaoPagamento: " + std::to_string(id), mensagem);
        // ERegistroIgnorado tells the loop that the batch was recorded rather than failed.
        throw ERegistroIgnorado("TOpcaoPagamentoEndPoint.doEnviaOpcaoPagamento: " + mensagem);
    }
}

}  // namespace orbelo
