#pragma once
// The payment options' endpoint: reads the store's active payment methods, sends ERP payment options
// to the store, and posts the options that left the web in batches.
#include "api/untEndPointBase.h"
#include "persistence/EntityBase.h"
#include "persistence/untOpcaopagamento.h"

namespace orbelo {

// How a payment method of the store that the ERP cannot hold is recorded in ERROVALIDACAO.
inline constexpr const char* kTabelaOpcoesDaLoja = "OPCAOPAGAMENTO";
inline constexpr const char* kRotuloOpcaoDaLoja = "Forma de pagamento da loja: ";

class TOpcaoPagamentoEndPoint : public TEndPointBase {
public:
    explicit TOpcaoPagamentoEndPoint(TransportOptions opcoes = {});

    // GET "/web_api/payments/methods/1/active": every element of the members "credit" and "order" of
    // "PaymentMethods" (null members skipped) as an option with Id_formapagamentoloja := "id",
    // Nome := "display_name", Descricao := "operator_name", Num_parcelas := "max_plots" (all four
    // required). A method that does not read is set aside (IgnoraRegistroDaLoja) and the others are
    // returned. Failures: "TOpcaoPagamentoEndPoint.doGetFormaPagamento: " + message.
    TObjectList<TOpcaopagamento> doGetOpcaoPagamento();

    // Sends the first option of the list (body written on a console line first): a POST to
    // "/web_api/payments" when it has no store id (the store's id is then written into
    // OPCAOPAGAMENTO.ID_INTEGRACAOTERCEIROS, through the journal of store ids), otherwise a PUT to
    // "/web_api/payments/<store id>"; the answer goes to the console. A refused token is renewed and the
    // request repeated once. A refusal of the option becomes an ERROVALIDACAO row ("OPCAOPAGAMENTO",
    // Id_opcao, "OpcaoPagamento: " + Descricao, the causes) and is raised as ERegistroIgnorado; other
    // failures as "TOpcaoPagamentoEndPoint.doEnviaOpcaoPagamento: " + message.
    void doEnviaInformacaoPagamento(const TObjectList<TOpcaopagamento>& opcoes);

    // POSTs the options, serialised as one JSON array, to "/web_api/payments//atualizarOpcaoPagamento";
    // the answer goes to the console; a refused token is renewed and the POST repeated once. A refusal
    // of the batch (400, 412, 422) is recorded ("OPCAOPAGAMENTO", its "id", "OpcaoPagamento: " + id, its
    // "msg") and raised as ERegistroIgnorado; another HTTP protocol error is raised as
    // "TOpcaoPagamentoEndPoint.doEnviaOpcaoPagamento: " + the store's answer.
    void doAtualizarOpcaoPagamento(const TObjectList<TOpcaopagamento>& opcoes);
};

}  // namespace orbelo
