#pragma once
// The request bodies sent to the store: one builder per kind of record, each with its fixed key order,
// JSON types and conditional keys, and the generic serialisation of every field of a record.
//
// Common rules of the hand-built bodies: a builder reads only the first record of its list (the
// deleted-records body reads all of them); numbers kept as text are decimal text inside a JSON string
// unless the key is a bare number; amounts are FormataValor with two decimals inside a JSON string;
// dates are "yyyy-MM-dd" (a customer without a birth date gives ""). Every text goes through the JSON
// writer, so quotes, backslashes and control characters are escaped and no value can change the shape
// of a body. Bytes that are not UTF-8 are replaced rather than refused: a builder never fails on the
// values of a record. An empty list is a caller error (Exception).
#include <string>

#include "persistence/EntityBase.h"
#include "persistence/untClientes.h"
#include "persistence/untFabricantes.h"
#include "persistence/untFv_integracaoexcluido.h"
#include "persistence/untMarca.h"
#include "persistence/untNotafiscal.h"
#include "persistence/untOpcaopagamento.h"
#include "persistence/untPedidovendas.h"
#include "persistence/untProdutos.h"
#include "persistence/untStatuspedido.h"

namespace orbelo {

// Each appends the body built from the first record of the list to `json`.
void montaJsonProduto(const TObjectList<TProdutos>& produtos, std::string& json);
void montaJsonFabricante(const TObjectList<TFabricantes>& fabricantes, std::string& json);
void montaJsonCliente(const TObjectList<TClientes>& clientes, std::string& json);
void montaJsonMarca(const TObjectList<TMarca>& marcas, std::string& json);
void montaJsonPagamento(const TObjectList<TOpcaopagamento>& pagamentos, std::string& json);
void montaJsonStatusPedido(const TObjectList<TStatuspedido>& status, std::string& json);
// The invoice's own keys come from the first record; `ProductCfop` holds one entry per record, in list
// order (the records of one invoice differ only in their item). A list of one record gives exactly one
// entry, which is what the invoice flow sends today.
void montaJsonNotaFiscal(const TObjectList<TNotafiscal>& notas, std::string& json);

// Replaces `json` with the deleted-records body of every record of the list; the contract code comes
// from the context's settings record.
void montaJsonExcluidos(const TObjectList<TFv_integracaoexcluido>& excluidos, std::string& json);

// Appends the order status update body of one order to `json`.
void montaJsonStatusPedidoVenda(const TPedidovendas& pedido, std::string& json);

// Every data field of the record, in the order the record declares its fields: the key is the field's
// name without its leading "F" and with a lower-case first letter; texts are strings, integers numbers,
// amounts numbers, Booleans true/false, date-times "yyyy-MM-ddThh:mm:ss.zzzZ" (no time-zone
// conversion), owned lists arrays of their records serialised the same way.
std::string serializaObjeto(const TEntity& obj);

}  // namespace orbelo
