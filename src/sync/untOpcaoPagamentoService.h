#pragma once
// The payment options both ways: the store's active payment methods become ERP payment options, and
// the ERP's web payment options go to the store. No step of the cycle calls this service.
#include <memory>

#include "api/untComunicacao.h"
#include "api/untServiceBase.h"
#include "persistence/untClientesDAO.h"
#include "persistence/untOpcaopagamentoDAO.h"

namespace orbelo {

class TOpcaoPagamentoService : public TServiceBase {
public:
    explicit TOpcaoPagamentoService(TransportOptions opcoes = {});
    ~TOpcaoPagamentoService() override;

    // Saves every active payment method of the store that no ERP option stands for yet (by
    // ID_FORMAPAGAMENTOLOJA; the store payments that options were sent as do not count),
    // each in a transaction of its own (a new key from the table's generator; the company
    // Id_empresapalm unless UsarEmpresaCliente is 1), with the console line
    // "OpcaoPagamentoOrbeloCorpList: <count>" and the progress "Formas de Pagamento". A method that the
    // ERP cannot hold is rolled back alone, recorded in ERROVALIDACAO ("OPCAOPAGAMENTO", its store id,
    // "Forma de pagamento da loja: <id>", the error) and the others go on. True; a failure of the
    // request or a locked row is raised as "TOpcaoPagamentoService.doGetOpcaoPagamento: " + message.
    bool doGetOpcaoPagamento();
    // Sends every changed web payment option, one request each in counter order, and advances
    // "UltimaAtualizacaoOpcaoPagamento" past the last one. True when everything went or nothing had
    // changed; false when the store refused an option (recorded, the others still sent). A failure of
    // the store or the connection writes the key with the last option handled and is raised as
    // "(UltimaAtualizacaoOpcaoPagamento: <counter>: " + message.
    bool doEnviar();
    // Posts the options changed since the watermark that are not enabled for the web, 500 per request;
    // nothing while the watermark is 0. Writes no key: these options are read by id, not by counter, and
    // their counters must not move the watermark of the web options. True when everything went; false
    // when the store refused a batch as invalid (recorded, the next batch still sent); other failures
    // are raised as "(UltimaAtualizacaoOpcaoPagamento: <counter>: " + message.
    bool doAtualizar();
    // The pending deletions of OPCAOPAGAMENTO posted to "/web_api/payments/excluir".
    void doEnviarOpcaoPagamentoExcluidos();

protected:
    std::unique_ptr<TOpcaopagamentoDAO> FOpcaopagamentoDao;
    std::unique_ptr<TClientesDAO> FClientesDao;

private:
    TransportOptions FOpcoes;
};

}  // namespace orbelo
