#include "sync/untPedidoVendasEndPoint.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "api/untJsonBodies.h"
#include "core/Console.h"
#include "core/Format.h"
#include "db/dm.h"
#include "sync/untClientesEndPoint.h"

namespace orbelo {

namespace {

using nlohmann::json;

// A member that is present and not null.
const json* Membro(const json& objeto, const char* nome) {
    if (!objeto.is_object()) return nullptr;
    const auto it = objeto.find(nome);
    if (it == objeto.end() || it->is_null()) return nullptr;
    return &*it;
}

json ObjetoDaResposta(const std::string& resposta) {
    json documento = json::parse(resposta);
    if (!documento.is_object()) throw Exception("a resposta da loja não é um objeto JSON: " + resposta);
    return documento;
}

// The members of one product sold, in the store's names.
void PreencheItem(const json& produto, TListapedidovenda& item) {
    if (const json* v = Membro(produto, "quantity")) {
        item.Quantidade = StrToInt(TextoDoMembro(*v));
        item.Num_caixas = Currency::FromInt(item.Quantidade);
    }
    if (const json* v = Membro(produto, "product_id"))
        item.Id_integracaoterceiros = StrToInt(TextoDoMembro(*v));
    if (const json* v = Membro(produto, "price")) item.Preco = LeValorLoja(TextoDoMembro(*v));
    if (const json* v = Membro(produto, "discount")) item.Desconto = LeValorLoja(TextoDoMembro(*v));
    if (const json* v = Membro(produto, "additional_information"))
        item.Informacaoadicional = TextoDoMembro(*v);
    item.Valortotalitem = Currency::FromRaw(item.Preco.raw() * item.Quantidade);
}

// "ProductsSold": one item per product; the store wraps each product in a member of its own
// ({"ProductsSold": {...}}), an element without such a member is the product itself.
void PreencheItens(const json& vendidos, TPedidovendas& pedido) {
    if (!vendidos.is_array()) throw Exception("ProductsSold não é uma lista");
    for (const json& elemento : vendidos) {
        std::vector<const json*> produtos;
        if (elemento.is_object())
            for (const auto& membro : elemento.items())
                if (membro.value().is_object()) produtos.push_back(&membro.value());
        if (produtos.empty()) produtos.push_back(&elemento);
        for (const json* produto : produtos) {
            auto item = std::make_unique<TListapedidovenda>();
            item->Tipopedidovenda = "PRODUTOS";
            PreencheItem(*produto, *item);
            pedido.ColecaoListapedidovenda.push_back(std::move(item));
        }
    }
}

// The delivery address of a "Customer" object of at least two members; each of the seven is required.
void PreencheEndereco(const json& cliente, TPedidovendas& pedido) {
    if (!cliente.is_object() || cliente.size() < 2) return;
    struct Campo {
        const char* membro;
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
        if (it == cliente.end()) throw Exception(std::string("Value '") + c.membro + "' not found");
        pedido.*c.campo = it->is_null() ? std::string() : TextoDoMembro(*it);
    }
}

// The members of the store's "Order" object; a member that is absent or null leaves its field alone.
void PreenchePedido(const json& ordem, TPedidovendas& pedido) {
    if (Membro(ordem, "status")) pedido.Status = "PC";
    if (const json* v = Membro(ordem, "payment_method_id")) {
        const std::string t = TextoDoMembro(*v);
        pedido.Id_opcaopagamento = t.empty() ? 0 : StrToInt(t);
    }
    if (const json* v = Membro(ordem, "date")) {
        const std::string t = TextoDoMembro(*v);
        if (!t.empty() && t != "0000-00-00") pedido.Data = LeDataHoraLoja(t);
    }
    if (const json* v = Membro(ordem, "id")) {
        pedido.Id_integracaoterceiros = StrToInt(TextoDoMembro(*v));
        pedido.Numpedidocliente = std::to_string(pedido.Id_integracaoterceiros);
    }
    if (const json* v = Membro(ordem, "customer_id")) {
        const std::string t = TextoDoMembro(*v);
        pedido.Id_cliente = t == "0" ? 1 : StrToInt(t);
    }
    if (const json* v = Membro(ordem, "total")) pedido.Total = LeValorLoja(TextoDoMembro(*v));
    if (const json* v = Membro(ordem, "ProductsSold")) PreencheItens(*v, pedido);
    if (const json* v = Membro(ordem, "Customer")) PreencheEndereco(*v, pedido);
}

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

TObjectList<TPedidovendas> TPedidovendasEndPoint::doGetPedidosVendas(const std::string& AlteradoApos) {
    try {
        TConfiguracoes& config = DataModule1().Config();
        const std::string token = tokenAcesso();
        const json documento = ObjetoDaResposta(
            get(urlLoja("/web_api/orders/?access_token=" + token + "&modified=" + AlteradoApos), token));
        // Only the list's answer says whether another page follows.
        const int32_t limitou = config.MeusPedidosLimitouRegistros;
        const json* lista = Membro(documento, "Orders");
        if (!lista || !lista->is_array()) throw Exception("Value 'Orders' not found");
        WriteLine("jsArr.Size: " + std::to_string(lista->size()));

        TObjectList<TPedidovendas> pedidos;
        TDateTime ultimoModificado = 0;
        for (size_t i = 0; i < lista->size(); ++i) {
            WriteLine("Pedido: " + std::to_string(i));
            const json& elemento = (*lista)[i];
            auto pedido = NovoPedido();
            bool statusProprio = false;
            bool lido = false;
            if (elemento.is_object()) {
                for (const auto& membro : elemento.items()) {
                    if (membro.key() == "status_custom_id") {
                        const std::string status = TextoDoMembro(membro.value());
                        WriteLine("status_custom_id: " + status);
                        statusProprio = status != "null";
                    } else if (membro.key() == "Order") {
                        const json& resumo = membro.value();
                        if (const json* modificado = Membro(resumo, "modified"))
                            ultimoModificado = LeDataHoraLoja(TextoDoMembro(*modificado));
                        const json* id = Membro(resumo, "id");
                        int32_t idLoja = 0;
                        if (!id || !TryStrToInt(TextoDoMembro(*id), idLoja) || idLoja < 1) continue;
                        const json completo = ObjetoDaResposta(
                            get(urlLoja("/web_api/orders/" + std::to_string(idLoja) +
                                        "/complete?access_token=" + token + "&modified=" + AlteradoApos),
                                token));
                        const json* ordem = Membro(completo, "Order");
                        if (!ordem || !ordem->is_object())
                            throw Exception("a loja não devolveu o objeto Order do pedido " +
                                            std::to_string(idLoja));
                        PreenchePedido(*ordem, *pedido);
                        if (pedido->Id_integracaoterceiros < 1) pedido->Id_integracaoterceiros = idLoja;
                        lido = true;
                    }
                }
            }
            if (statusProprio) {
                WriteLine("UltimaAlteracaoIntegracao: " + DataHoraLoja(pedido->UltimaAlteracaoIntegracao));
            } else if (!lido) {
                WriteLine("O elemento " + std::to_string(i) +
                          " da lista de pedidos da loja não tem id: ignorado.");
            } else {
                WriteLine("End point Pedido: " + pedido->Numpedidocliente);
                pedidos.push_back(std::move(pedido));
            }
        }
        if (limitou != 0 && !lista->empty())
            config.UltimaAlteracaoIntegracao = ContinuacaoDaLista(ultimoModificado, AlteradoApos);
        config.MeusPedidosLimitouRegistros = limitou;
        return pedidos;
    } catch (const std::exception& e) {
        throw Exception(std::string("TPedidoVendasEndPoint.doGetPedidoVenda: ") + e.what());
    }
}

std::string TPedidovendasEndPoint::doAtualizaStatusPedidoVendas(const TPedidovendas& pedidoVenda) {
    std::string corpo;
    montaJsonStatusPedidoVenda(pedidoVenda, corpo);
    const std::string url = urlLoja("/web_api/orders/" + std::to_string(pedidoVenda.Id_integracaoterceiros) +
                                    "?access_token=" + tokenAcesso());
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
        WriteLine(corpo);
        const std::string resposta = putComRenovacao(url, corpo);
        WriteLine(resposta);
        return resposta;
    } catch (const std::exception& e) {
        throw Exception(
            std::string(
                "TPedidoVendasEndPoint.doAtualizaStatusPedidoVendasCancelado(pedidoVenda: TPedidoVendas): ") +
            e.what());
    }
}

}  // namespace orbelo
