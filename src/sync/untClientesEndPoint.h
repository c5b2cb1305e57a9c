#pragma once
// The customers' endpoint: sends one changed customer of the ERP to the store, and reads the customers
// created in the store from a given time on. Also the reading rules of the store's values and the
// paging of the store's lists, which the orders' endpoint shares.
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "api/untEndPointBase.h"
#include "api/untLeituraLoja.h"
#include "core/Currency.h"
#include "core/TDateTime.h"
#include "persistence/EntityBase.h"
#include "persistence/untClientes.h"

namespace orbelo {

// ---- the store's values -------------------------------------------------------------------------

// The form of a time in the list filters: "yyyy-mm-dd hh:mm:ss", to whole seconds.
std::string DataHoraLoja(TDateTime valor);

// ---- paging of the store's lists ------------------------------------------------------------------
//
// The sync-state times of the inbound flows mean "everything up to and including this second has
// been read": a list request asks for the records from the second after it on (the store's filter is
// inclusive and its times have whole seconds). They are always times that the store itself listed,
// never this machine's clock: a machine whose clock or time zone differs from the store's skips nothing.

// The filter text of a list request: the later of the two times, plus one second.
std::string FiltroDaLista(TDateTime integracao, TDateTime propria);
// The time up to which everything had been read when the list filtered by `alteradoApos` was asked for:
// the second before it.
TDateTime InicioDoFiltro(const std::string& alteradoApos);
// Where a flow stands after one page of its list filtered by `alteradoApos`, given the largest time the
// page listed in the field the list filters on (0 for none): the second before that time, so that the
// next request lists that second again (records the store adds within it after this request are not
// skipped; what was read already is recognised and left alone); the filter's own start when the page
// listed nothing later. A page cut short that lies wholly within the filter's own second moves
// nothing: the next page of the same filter is asked for by number (ParametrosDaLista).
TDateTime MarcaDaLista(TDateTime ultimoListado, const std::string& alteradoApos);
// The query parameters of a list request: "&<campo>=<filtro>", and "&page=<n>" from the second page of
// the same filter on.
std::string ParametrosDaLista(const char* campo, const std::string& alteradoApos, int pagina);
// After one page of a list: the in-memory UltimaAlteracaoIntegracao := MarcaDaLista, and
// MeusPedidosLimitouRegistros := `limitou` (what the list's answer said). Page numbers are not among
// the store's published requests: a page asked for by number that the store did not give (its answer's
// "paging" names another page, or none) means the store does not page. What it gave is imported, one
// line in the log names the second whose records may not all have been read, and the watermark moves
// past that second (UltimaAlteracaoIntegracao := the filter's own second).
void FechaPaginaDaLista(const nlohmann::json& documento, int pagina, TDateTime ultimoListado,
                        const std::string& alteradoApos, int32_t limitou);
// Whether a record that a list gives is already in the ERP as the list gives it, so that its detail is
// not asked for: its store id and the list's modification time ("yyyy-mm-dd hh:mm:ss", empty when the
// list gave none).
using TJaImportado = std::function<bool(int32_t idLoja, const std::string& modificado)>;

// ---- the endpoint --------------------------------------------------------------------------------

// How a store customer that the ERP cannot hold is recorded in ERROVALIDACAO: table, and the text
// before its store id.
inline constexpr const char* kTabelaClientesDaLoja = "CLIENTES";
inline constexpr const char* kRotuloClienteDaLoja = "Cliente da loja: ";

class TClientesEndPoint : public TEndPointBase {
public:
    explicit TClientesEndPoint(TransportOptions opcoes = {});

    // Sends the first customer of the list: a POST to "/web_api/customers" when it has no store id (the
    // answer goes to the console and the store's id into CLIENTES.ID_INTEGRACAOTERCEIROS), otherwise a
    // PUT to "/web_api/customers/<store id>" whose answer goes to the console. A refused token is
    // renewed and the same request repeated once. A refusal with 400, 412 or 422 writes the name of
    // every customer of the list on the console and records one ERROVALIDACAO row for each ("CLIENTES",
    // its Id_cliente, "Cliente: " + name, the store's causes as JSON text), then is raised as an
    // EHttpProtocolError "TClientesEndPoint.doEnviaClientes: " + causes, with the causes as error text.
    void doEnviaClientes(const TObjectList<TClientes>& cliente);

    // The customers created in the store at or after the filter time `AlteradoApos`
    // ("yyyy-mm-dd hh:mm:ss"), one page in ascending order of creation, each read in full from its own
    // address and mapped onto a new TClientes (CPF and CNPJ formatted, phone layouts, "type" "0" a
    // person). `pagina`: the page of that filter (ParametrosDaLista). After the page, FechaPaginaDaLista
    // with the last customer's "created". Every failure is raised as
    // "TClientesEndPoint.doGetClientesOrbelo: " + message. A customer for which `jaImportado` holds is
    // left out before its detail is asked for.
    // A customer whose list element does not read (its "created" among them), whose detail answers 404
    // or does not read is set aside (IgnoraRegistroDaLoja) and the list goes on. `jaImportado` is asked
    // first for every customer listed with an id.
    TObjectList<TClientes> doGetClientesOrbelo(const std::string& AlteradoApos, int pagina = 1,
                                               const TJaImportado& jaImportado = {});

    // One customer read in full from "/web_api/customers/<id>" (one set aside before, or one that an
    // order names and the ERP lacks). Raises ERegistroAusenteNaLoja when the store answers 404,
    // ERespostaMalformada or EConvertError when the answer does not read, and the store's failures.
    std::unique_ptr<TClientes> doGetCliente(int32_t idLoja);

private:
    std::unique_ptr<TClientes> leCliente(int32_t idLoja, const std::string& token);
};

// Fills a customer from the store's "Customer" object (the mapping of the customers' import). Throws
// EConvertError when a date does not read.
void PreencheClienteDaLoja(const nlohmann::json& cliente, TClientes& destino);

}  // namespace orbelo
