/*
 * Posts the company's configuration record to the store, writes the store's answer on the console,
 * and gives every HTTP protocol error the method's prefix. A refused record is recorded in
 * ERROVALIDACAO first.
 */
#include "sync/untConfigEndPoint.h"

#include "api/untJsonBodies.h"
#include "core/Console.h"
#include "sync/TFluxoEnvio.h"

namespace orbelo {

namespace {

constexpr const char* kPrefixo = "TConfigEndPoint.doEnviaDados: ";

}  // namespace

std::string TConfigEndPoint::doEnviaDados(const TDados& dados) {
    const std::string corpo = serializaObjeto(dados);
    try {
        const std::string resposta = postComRenovacao(urlLoja("/web_api/config/"), corpo);
        WriteLine(resposta);
        return resposta;
    } catch (const EHttpProtocolError& erro) {
        if (EhRecusaDoRegistro(erro.statusCode(), false)) {
            gravaErroValidacao("DADOS", dados.Id_dado, "Erro no envio dos dados Smtp ", erro.errorText());
            // Raised again with its own status, so the caller can still tell a refusal from other
            // protocol errors.
            throw EHttpProtocolError(erro.statusCode(), kPrefixo + erro.errorText(), erro.errorText());
        }
        throw Exception(kPrefixo + erro.errorText());
    }
}

}  // namespace orbelo
