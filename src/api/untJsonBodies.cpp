#include "api/untJsonBodies.h"

#include <cctype>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "core/Format.h"
#include "db/dm.h"
#include "persistence/untListapedidovenda.h"

namespace orbelo {

namespace {

using Corpo = nlohmann::ordered_json;

// Compact text; bytes that are not UTF-8 become U+FFFD instead of failing the body.
std::string Texto(const Corpo& corpo) {
    return corpo.dump(-1, ' ', false, Corpo::error_handler_t::replace);
}

template <class E>
const E& Primeiro(const TObjectList<E>& lista, const char* builder) {
    if (lista.empty() || !lista.front())
        throw Exception(std::string(builder) + ": a lista de registros está vazia.");
    return *lista.front();
}

std::string Valor(Currency valor) {
    return FormataValor(2, valor);
}

// "yyyy-MM-ddThh:mm:ss.zzzZ", the value as it is (no time-zone conversion).
std::string DataHoraJson(TDateTime valor) {
    const CalendarDate d = DecodeDate(valor);
    const TimeOfDay t = DecodeTime(valor);
    char texto[48];
    std::snprintf(texto, sizeof texto, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", d.year, d.month, d.day, t.hour,
                  t.minute, t.second, t.millisecond);
    return texto;
}

// The key of a field: its name without the leading "F", first letter in lower case.
std::string ChaveDoCampo(const PropertyInfo& campo) {
    std::string chave = campo.fieldName;
    if (!chave.empty() && chave.front() == 'F') chave.erase(0, 1);
    if (!chave.empty())
        chave.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(chave.front())));
    return chave;
}

Corpo ObjetoSerializado(const TEntity& obj);

// The items of an owned list. The descriptor table gives no access to a list's items; the order is
// the one entity that owns a list.
Corpo ItensDaLista(const TEntity& obj) {
    Corpo itens = Corpo::array();
    if (const auto* pedido = dynamic_cast<const TPedidovendas*>(&obj)) {
        for (const auto& item : pedido->ColecaoListapedidovenda)
            if (item) itens.push_back(ObjetoSerializado(*item));
    }
    return itens;
}

Corpo ObjetoSerializado(const TEntity& obj) {
    Corpo corpo = Corpo::object();
    for (const PropertyInfo* campo : obj.entityInfo().dataFields()) {
        const PropValue valor = obj.getProperty(*campo);
        Corpo& membro = corpo[ChaveDoCampo(*campo)];
        switch (campo->type) {
            case PropType::Integer:
                membro = std::get<int32_t>(valor);
                break;
            case PropType::String:
                membro = std::get<std::string>(valor);
                break;
            case PropType::Currency:
                membro = std::get<Currency>(valor).toDouble();
                break;
            case PropType::DateTime:
                membro = DataHoraJson(std::get<TDateTime>(valor));
                break;
            case PropType::Boolean:
                membro = std::get<bool>(valor);
                break;
            case PropType::List:
                membro = ItensDaLista(obj);
                break;
        }
    }
    return corpo;
}

}  // namespace

void montaJsonProduto(const TObjectList<TProdutos>& produtos, std::string& json) {
    const TProdutos& p = Primeiro(produtos, "montaJsonProduto");
    Corpo corpo;
    corpo["ean"] = Trim(p.CodigoEan);
    corpo["name"] = Trim(p.Nome);
    corpo["description"] = Trim(p.Descricaoforcavendaweb);
    corpo["description_small"] = Trim(p.Nome);
    corpo["price"] = Valor(p.Precovenda);
    corpo["ncm"] = Trim(p.NCM);
    corpo["stock"] = 10000;
    // A product made inactive or taken off the web stays in the store, unavailable.
    corpo["available"] = p.Usarforcavendaweb > 0 && p.Inativo != 1 ? 1 : 0;
    corpo["category_id"] = std::to_string(p.Id_categoriaintegracao);
    json += Texto(corpo);
}

void montaJsonFabricante(const TObjectList<TFabricantes>& fabricantes, std::string& json) {
    const TFabricantes& f = Primeiro(fabricantes, "montaJsonFabricante");
    const std::string nome = Trim(f.Nome);
    Corpo categoria;
    categoria["name"] = nome;
    categoria["description"] = nome;
    categoria["title"] = nome;
    Corpo corpo;
    corpo["Category"] = std::move(categoria);
    json += Texto(corpo);
}

void montaJsonCliente(const TObjectList<TClientes>& clientes, std::string& json) {
    const TClientes& c = Primeiro(clientes, "montaJsonCliente");
    Corpo corpo;
    corpo["name"] = Trim(c.Nome);
    corpo["rg"] = Trim(c.Rg);
    // The store keeps documents and phones as digits (what the customers' import reads and formats).
    corpo["cpf"] = SoDigitos(c.Cpf);
    corpo["phone"] = DigitosTelefone(c.Telefone);
    corpo["birth_date"] = c.DataNasc <= 0 ? std::string() : DataISO(c.DataNasc);
    // An address of blanks only is no address: the contact address goes instead.
    const std::string email = Trim(c.Email);
    corpo["email"] = email.empty() ? Trim(c.EmailContato1) : email;
    corpo["cnpj"] = SoDigitos(c.Cgc);
    corpo["company_name"] = Trim(c.Razaosocial);
    corpo["type"] = c.PessoaFisica == 1 ? "0" : "1";
    Corpo endereco;
    endereco["address"] = c.Endereco;
    endereco["zip_code"] = c.Cep;
    endereco["neighborhood"] = c.Bairro;
    endereco["city"] = c.Cidade;
    endereco["state"] = c.Estado;
    endereco["number"] = c.Numeroendereco;
    endereco["complement"] = Trim(c.Complementoendereco);
    endereco["country"] = c.Pais == "BRASIL" ? std::string("BRA") : c.Pais;
    corpo["CustomerAddress"] = Corpo::array({std::move(endereco)});
    json += Texto(corpo);
}

void montaJsonMarca(const TObjectList<TMarca>& marcas, std::string& json) {
    const TMarca& m = Primeiro(marcas, "montaJsonMarca");
    Corpo corpo;
    corpo["slug"] = Trim(m.Descricao);
    corpo["brand"] = Trim(m.Descricao);
    json += Texto(corpo);
}

void montaJsonPagamento(const TObjectList<TOpcaopagamento>& pagamentos, std::string& json) {
    const TOpcaopagamento& p = Primeiro(pagamentos, "montaJsonPagamento");
    Corpo corpo;
    corpo["order_id"] = std::to_string(p.Id_pvintegracaoterceiros);
    corpo["method"] = p.Nome;
    corpo["value"] = Valor(p.ValorProdutos);
    corpo["note"] = "Pagamento realizado pelo Ravik TI";
    json += Texto(corpo);
}

void montaJsonStatusPedido(const TObjectList<TStatuspedido>& status, std::string& json) {
    const TStatuspedido& s = Primeiro(status, "montaJsonStatusPedido");
    Corpo corpo = Corpo::object();
    // The name goes only with the status that the store does not know yet.
    if (s.Id_integracaoterceiros == 0) corpo["status"] = s.Nome;
    corpo["default"] = "0";
    corpo["type"] = "open";
    json += Texto(corpo);
}

void montaJsonNotaFiscal(const TObjectList<TNotafiscal>& notas, std::string& json) {
    const TNotafiscal& n = Primeiro(notas, "montaJsonNotaFiscal");
    Corpo corpo;
    corpo["issue_date"] = DataISO(n.DataEmissao);
    corpo["number"] = n.Numeronota;
    corpo["serie"] = n.Serie;
    corpo["value"] = Valor(n.ValorNota);
    corpo["key"] = n.Chavenfe;
    corpo["link"] = "";
    corpo["xml_danfe"] = "";
    Corpo cfops = Corpo::array();
    for (const auto& item : notas) {
        if (!item) continue;
        Corpo cfop;
        cfop["product_id"] = std::to_string(item->Id_produtointegracao);
        cfop["variation_id"] = "";
        cfop["cfop"] = item->Cfopproduto;
        cfops.push_back(std::move(cfop));
    }
    corpo["ProductCfop"] = std::move(cfops);
    json += Texto(corpo);
}

void montaJsonExcluidos(const TObjectList<TFv_integracaoexcluido>& excluidos, std::string& json) {
    const TFv_integracaoexcluido& primeiro = Primeiro(excluidos, "montaJsonExcluidos");
    Corpo corpo;
    corpo["nome_tabela"] = Trim(primeiro.Nometabela);
    corpo["contrato"] = Trim(DataModule1().Config().ContratoRavikForcaVenda);
    Corpo ids = Corpo::array();
    for (const auto& e : excluidos)
        if (e) ids.push_back(e->Id_operacao);
    corpo["excluidos"] = std::move(ids);
    json = Texto(corpo);
}

void montaJsonStatusPedidoVenda(const TPedidovendas& pedido, std::string& json) {
    Corpo corpo;
    corpo["status_id"] = std::to_string(pedido.StatusPedido_id_integracao);
    corpo["shipment"] = pedido.Transportador;
    corpo["shipment_value"] = Valor(pedido.Frete);
    corpo["store_note"] = pedido.Observacao;
    json += Texto(corpo);
}

std::string serializaObjeto(const TEntity& obj) {
    return Texto(ObjetoSerializado(obj));
}

}  // namespace orbelo
