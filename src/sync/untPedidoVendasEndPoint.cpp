/*
 * Reads the store's orders and maps them onto TPedidovendas, and sends the ERP's status of an
 * order back with a PUT. doGetPedidosVendas reads one page of the list and looks at the
 * "status_custom_id" and "Order" members of each element. It skips an order that jaImportado says
 * is unchanged; otherwise leCompleto fetches the order's complete detail and PreenchePedidoDaLoja
 * maps it. That mapping fills the items through PreencheItens and PreencheItem and the address
 * through PreencheEndereco. A failure of one order goes to IgnoraRegistroDaLoja, and the page ends
 * with FechaPaginaDaLista given the latest "modified" seen. NovoPedido gives every order its
 * starting defaults.
 */
#include "sync/untPedidoVendasEndPoint.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "api/untJsonBodies.h"
#include "core/Console.h"
#include "core/Format.h"
#include "db/dm.h"
#include "sync/TFluxoEnvio.h"
#include "sync/untClientesEndPoint.h"

namespace orbelo {

namespace {

using nlohmann::json;

// An answer that parses but is not an object, an array for example, is refused here.
json ObjetoDaResposta(const std::string& resposta) {
    json documento = LeRespostaDaLoja(resposta);
    ComoObjeto(documento, "a resposta da loja");
    return documento;
}

// The members of one product sold, in the store's names. A product is named ("product_id"), sold in a
// positive quantity and at a price that is not negative; anything else is not an order the ERP can
// take as it stands.
void PreencheItem(const json& produto, const std::string& qual, TListapedidovenda& item) {
    // Without "product_id" the item is refused. A missing "quantity" becomes 0 and is then refused
    // by the positive check.
    const auto idProduto = LeInteiro(produto, "product_id");
    if (!idProduto) throw ERespostaMalformada(qual + " não tem produto (\"product_id\")");
    item.Id_integracaoterceiros = *idProduto;
    item.Quantidade = LeInteiro(produto, "quantity").value_or(0);
    if (item.Quantidade <= 0)
        throw ERespostaMalformada(qual + " tem a quantidade " + std::to_string(item.Quantidade) +
                                  ": só uma quantidade positiva é importada");
    // The number of boxes is the quantity, as a Currency value.
    item.Num_caixas = Currency::FromInt(item.Quantidade);
    // A missing price leaves Preco as it was; only a negative one is refused.
    if (const auto preco = LeValor(produto, "price")) item.Preco = *preco;
    if (item.Preco.raw() < 0)
        throw ERespostaMalformada(qual + " tem o preço " + FormataValor(2, item.Preco) + ": um preço negativo não é importado");
    if (const auto desconto = LeValor(produto, "discount")) item.Desconto = *desconto;
    if (const auto informacao = LeTexto(produto, "additional_information", Quebras::Mantem))
        item.Informacaoadicional = *informacao;
    // The raw Currency value is multiplied by a plain integer, so no rescaling is needed: price
    // 2.50 with quantity 4 gives 10.00. The builtin catches a product that does not fit in 64
    // bits.
    int64_t total = 0;
    if (__builtin_mul_overflow(item.Preco.raw(), static_cast<int64_t>(item.Quantidade), &total))
        throw ERespostaMalformada(qual + ": o valor total (quantidade vezes preço) é grande demais");
    item.Valortotalitem = Currency::FromRaw(total);
}

// "ProductsSold": one item per product; the store wraps each product in a member of its own
// ({"ProductsSold": {...}}), an element without such a member is the product itself. An element that
// is not an object with a product makes the whole order unreadable: no item is left out silently.
void PreencheItens(const json& vendidos, TPedidovendas& pedido) {
    if (!vendidos.is_array())
        throw ERespostaMalformada("o membro \"ProductsSold\" é " + TipoJson(vendidos) + " onde se espera uma lista");
    for (size_t i = 0; i < vendidos.size(); ++i) {
        // The label counts from 1: index 0 is "o item 1 de \"ProductsSold\"".
        const std::string qual = "o item " + std::to_string(i + 1) + " de \"ProductsSold\"";
        const json& elemento = ComoObjeto(vendidos[i], qual);
        std::vector<const json*> produtos;
        // Object or binary members are taken as wrapped products and passed through ComoObjeto,
        // which rules on them. Scalar members of the element are ignored while at least one such
        // member exists.
        for (const auto& membro : elemento.items())
            if (membro.value().is_object() || membro.value().is_binary())
                produtos.push_back(&ComoObjeto(membro.value(), qual));
        // With no object member, the element is the product itself, as in {"product_id": 5,
        // "quantity": 2}.
        if (produtos.empty()) produtos.push_back(&elemento);
        for (const json* produto : produtos) {
            auto item = std::make_unique<TListapedidovenda>();
            item->Tipopedidovenda = "PRODUTOS";
            PreencheItem(*produto, qual, *item);
            pedido.ColecaoListapedidovenda.push_back(std::move(item));
        }
    }
}

// The delivery address of a "Customer" object of at least two members; each of the seven is required.
void PreencheEndereco(const json& cliente, TPedidovendas& pedido) {
    // A binary "Customer" is handed to ComoObjeto before the size check below, so it is not
    // silently skipped.
    if (cliente.is_binary()) ComoObjeto(cliente, "o membro \"Customer\"");
    // An address is only read from an object of two or more members; {"id": 3} leaves the address
    // fields as they were.
    if (!cliente.is_object() || cliente.size() < 2) return;
    struct Campo {
        const char* membro;
        // A pointer to member lets one loop fill all seven string fields.
        std::string TPedidovendas::*campo;
    };
    static const Campo kEndereco[] = {
        {"address", &TPedidovendas::Logradouro},     {"number", &TPedidovendas::Numero},
        {"complement", &TPedidovendas::Complemento}, {"neighborhood", &TPedidovendas::Bairro},
        {"zip_code", &TPedidovendas::Cep},           {"city", &TPedidovendas::Cidade},
        {"state", &TPedidovendas::Estado},
    };
    for (const Campo& c : kEndereco) {
        const auto it = cliente.find(c.membro);
        // Presence is checked with find. A member that is present but yields no text through
        // LeTexto becomes an empty string.
        if (it == cliente.end()) throw Exception(std::string("Value '") + c.membro + "' not found");
        pedido.*c.campo = LeTexto(cliente, c.membro).value_or("");
    }
}

}  // namespace

// The members of the store's "Order" object; a member that is absent or null leaves its field alone.
void PreenchePedidoDaLoja(const json& ordem, TPedidovendas& pedido) {
    ComoObjeto(ordem, "o objeto Order");
    if (MembroPresente(ordem, "status")) {
        // The mere presence of "status" sets Status to "PC", whatever its value; the store's own
        // text is kept, trimmed, in StatusLoja.
        pedido.Status = "PC";
        pedido.StatusLoja = Trim(LeTexto(ordem, "status").value_or(""));
    }
    if (MembroPresente(ordem, "payment_method_id"))
        pedido.Id_opcaopagamento = LeInteiro(ordem, "payment_method_id").value_or(0);
    // An empty date or "0000-00-00" leaves Data as it was.
    if (const auto data = LeTexto(ordem, "date"); data && !data->empty() && *data != "0000-00-00")
        pedido.Data = LeDataHoraLoja(*data);
    if (const auto id = LeInteiro(ordem, "id")) {
        pedido.Id_integracaoterceiros = *id;
        // The store id is kept both as an integer and as the customer order number text.
        pedido.Numpedidocliente = std::to_string(*id);
    }
    // A customer id of 0 is stored as 1.
    if (const auto cliente = LeInteiro(ordem, "customer_id")) pedido.Id_cliente = *cliente == 0 ? 1 : *cliente;
    if (const auto total = LeValor(ordem, "total")) pedido.Total = *total;
    // Items are appended, so mapping the same order twice would list its items twice.
    if (const json* v = MembroPresente(ordem, "ProductsSold")) PreencheItens(*v, pedido);
    if (const json* v = MembroPresente(ordem, "Customer")) PreencheEndereco(*v, pedido);
}

namespace {

// The defaults every order starts from, before the store's members are mapped over them.
std::unique_ptr<TPedidovendas> NovoPedido() {
    auto pedido = std::make_unique<TPedidovendas>();
    pedido->Cancelada = 0;
    pedido->Tipopedidovenda = "PRODUTOS";
    pedido->Origem = "ANDROID";
    pedido->Tipopedido = "PEDIDOVENDA";
    pedido->Tipocliente = "CLIENTE";
    return pedido;
}

}  // namespace

TPedidovendasEndPoint::TPedidovendasEndPoint(TransportOptions opcoes) : TEndPointBase(opcoes) {}

void TPedidovendasEndPoint::leCompleto(int32_t idLoja, const std::string& alteradoApos, const std::string& token,
                                       TPedidovendas& pedido) {
    // The list's filter time also goes on the detail request, as "modified".
    const json ordem = LeDetalheDaLoja(*this,
                                       urlLoja("/web_api/orders/" + std::to_string(idLoja) +
                                               "/complete?access_token=" + token + "&modified=" + alteradoApos),
                                       token, "Order", "o pedido " + std::to_string(idLoja));
    PreenchePedidoDaLoja(ordem, pedido);
    // When the detail carries no id of 1 or more, the id the order was asked for is used.
    if (pedido.Id_integracaoterceiros < 1) pedido.Id_integracaoterceiros = idLoja;
}

std::unique_ptr<TPedidovendas> TPedidovendasEndPoint::doGetPedidoVenda(int32_t idLoja,
                                                                       const std::string& AlteradoApos) {
    auto pedido = NovoPedido();
    // A single read gets its own token; the list reuses one token for all its details.
    leCompleto(idLoja, AlteradoApos, tokenAcesso(), *pedido);
    return pedido;
}

TObjectList<TPedidovendas> TPedidovendasEndPoint::doGetPedidosVendas(const std::string& AlteradoApos, int pagina,
                                                                      const TJaImportado& jaImportado) {
    try {
        TConfiguracoes& config = DataModule1().Config();
        const std::string token = tokenAcesso();
        const json documento = ObjetoDaResposta(get(
            urlLoja("/web_api/orders/?access_token=" + token + ParametrosDaLista("modified", AlteradoApos, pagina)),
            token));
        // Only the list's answer says whether another page follows.
        const int32_t limitou = config.MeusPedidosLimitouRegistros;
        // An absent "Orders", or one that is not a list, fails the whole page.
        const json* lista = MembroPresente(documento, "Orders");
        if (!lista || !lista->is_array()) throw Exception("Value 'Orders' not found");
        WriteLine("jsArr.Size: " + std::to_string(lista->size()));

        TObjectList<TPedidovendas> pedidos;
        // Stays 0 when no element carries "modified".
        TDateTime ultimoModificado = 0;
        for (size_t i = 0; i < lista->size(); ++i) {
            WriteLine("Pedido: " + std::to_string(i));
            const json& elemento = (*lista)[i];
            auto pedido = NovoPedido();
            bool statusProprio = false;
            bool lido = false;
            bool ignorado = false;  // set aside: recorded in ERROVALIDACAO
            bool semAlteracao = false;  // already imported as listed: its detail is not read
            if (elemento.is_object()) {
                for (const auto& membro : elemento.items()) {
                    if (membro.key() == "status_custom_id") {
                        // A missing or null status reads as the text "null", so only a real value
                        // sets statusProprio.
                        const std::string status = LeTexto(elemento, "status_custom_id").value_or("null");
                        WriteLine("status_custom_id: " + status);
                        statusProprio = status != "null";
                    } else if (membro.key() == "Order") {
                        const json& resumo = membro.value();
                        const int32_t idLoja = IdDaLoja(resumo);
                        // An element whose summary has no id of 1 or more is never read and ends
                        // as "não tem id" below.
                        if (idLoja < 1) continue;
                        // What fails here belongs to this order alone: it is set aside and the list goes
                        // on.
                        try {
                            std::string alteracao;
                            if (const auto modificado =
                                    resumo.is_object() ? LeTexto(resumo, "modified") : std::nullopt) {
                                // The maximum also counts orders that are skipped later as already
                                // imported or set aside, so the page's closing time covers them.
                                const TDateTime quando = LeDataHoraLoja(*modificado);
                                ultimoModificado = std::max(ultimoModificado, quando);
                                // alteracao is the store time in normalised form, used both for
                                // jaImportado and in AlteracaoLoja.
                                alteracao = DataHoraLoja(quando);
                            }
                            // An empty jaImportado reads every order.
                            if (jaImportado && jaImportado(idLoja, alteracao)) {
                                semAlteracao = true;
                                WriteLine("Pedido " + std::to_string(idLoja) +
                                          " da loja já importado e sem alteração desde então: ignorado.");
                                continue;
                            }
                            pedido->AlteracaoLoja = alteracao;
                            leCompleto(idLoja, AlteradoApos, token, *pedido);
                            lido = true;
                        } catch (const std::exception& erro) {
                            // An error IgnoraRegistroDaLoja does not accept is raised again,
                            // reaches the outer catch and ends the page.
                            if (!IgnoraRegistroDaLoja(kTabelaPedidosDaLoja, kRotuloPedidoDaLoja, idLoja, erro))
                                throw;
                            ignorado = true;
                        }
                    }
                }
            }
            // Order of the checks: set aside or unchanged comes first, then a custom status. So an
            // order with a custom status is read in full but still left out, and only a read order
            // without one is returned.
            if (ignorado || semAlteracao) {
                continue;
            } else if (statusProprio) {
                WriteLine("UltimaAlteracaoIntegracao: " + DataHoraLoja(pedido->UltimaAlteracaoIntegracao));
            } else if (!lido) {
                WriteLine("O elemento " + std::to_string(i) +
                          " da lista de pedidos da loja não tem id: ignorado.");
            } else {
                WriteLine("End point Pedido: " + pedido->Numpedidocliente);
                pedidos.push_back(std::move(pedido));
            }
        }
        // The page is closed only after every element, with the latest modification time seen.
        FechaPaginaDaLista(documento, pagina, ultimoModificado, AlteradoApos, limitou);
        return pedidos;
    } catch (const std::exception& e) {
        // Every failure leaves as a plain Exception with this prefix.
        throw Exception(std::string("TPedidoVendasEndPoint.doGetPedidoVenda: ") + e.what());
    }
}

std::string TPedidovendasEndPoint::doAtualizaStatusPedidoVendas(const TPedidovendas& pedidoVenda) {
    std::string corpo;
    // The body is built before the URL, so a failure there sends nothing.
    montaJsonStatusPedidoVenda(pedidoVenda, corpo);
    const std::string url = urlLoja("/web_api/orders/" + std::to_string(pedidoVenda.Id_integracaoterceiros) +
                                    "?access_token=" + tokenAcesso());
    // A refused token is renewed and the PUT repeated once.
    const std::string resposta = putComRenovacao(url, corpo);
    WriteLine(resposta);
    return resposta;
}

std::string TPedidovendasEndPoint::doAtualizaStatusPedidoVendasCancelado(const TPedidovendas& pedidoVenda) {
    try {
        std::string corpo;
        montaJsonStatusPedidoVenda(pedidoVenda, corpo);
        const std::string url =
            urlLoja("/web_api/orders//" + std::to_string(pedidoVenda.Id_integracaoterceiros) +
                    "?access_token=" + tokenAcesso());
        // The body is written before the request, so it is on the console even when the PUT fails.
        WriteLine(corpo);
        const std::string resposta = putComRenovacao(url, corpo);
        WriteLine(resposta);
        return resposta;
    } catch (const std::exception& e) {
        const std::string mensagem =
            std::string(
                "TPedidoVendasEndPoint.doAtualizaStatusPedidoVendasCancelado(pedidoVenda: TPedidoVendas): ") +
            e.what();
        // The store's answer travels on, so that a refusal of the order can be told from a failure.
        if (const auto* transporte = dynamic_cast<const ETransportError*>(&e))
            throw ETransportError(mensagem, transporte->statusCode(), transporte->body());
        throw Exception(mensagem);
    }
}

}  // namespace orbelo
