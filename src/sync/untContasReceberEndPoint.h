#pragma once
// The payments' endpoint: reads the payments made in the store from a given time on. It talks to the
// store directly (it records no validation errors) and sends nothing.
#include <string>

#include "api/untComunicacao.h"
#include "persistence/EntityBase.h"
#include "persistence/untContasreceber.h"

namespace orbelo {

// How a payment of the store that the ERP cannot hold is recorded in ERROVALIDACAO: table, and the text
// before its store id.
inline constexpr const char* kTabelaPagamentosDaLoja = "CONTASRECEBER";
inline constexpr const char* kRotuloPagamentoDaLoja = "Pagamento da loja: ";

class TContasReceberEndPoint : public TComunicacao {
public:
    explicit TContasReceberEndPoint(TransportOptions opcoes = {});

    // GET "/web_api/payments/?access_token=<token>&created=<AlteradoApos>", the answer written on the
    // console. Each element of "Payments" gives, from its "Payment": "created" into Dataemissao (date and
    // time as the store gave it), "id"
    // into Id_integracaoterceiros, "order_id" into Id_pvintegracaoterceiros, "payment_method_id" (when
    // not empty) into Id_opintegracaoterceiros, "payment_place" into Observacao, "value" into
    // Valorrecebido, "date" into Dataquitacaoparcela; console line "jsArr.Size: <count>". An element
    // without a "Payment" or an id is skipped with a console line; one whose values do not read is set
    // aside (IgnoraRegistroDaLoja, kTabelaPagamentosDaLoja) and left out. `pagina`: the page of that
    // filter (ParametrosDaLista); after the page, FechaPaginaDaLista with the latest "created" read.
    // Failures of the request or of the list are raised as "TContasReceberEndPoint.doGetContasReceber: " +
    // message.
    TObjectList<TContasreceber> doGetContasReceber(const std::string& AlteradoApos, int pagina = 1);
    // Writes the list's object serialisation on the console; sends nothing.
    void doEnviaContasReceber(const TObjectList<TContasreceber>& contas);
    // Does nothing.
    void doEnviaExcluidos() {}
};

}  // namespace orbelo
