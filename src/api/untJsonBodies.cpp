/*
 * Builds the JSON request bodies of the store calls from ERP entities. Most builders read the
 * first record of a list (Primeiro raises when that list is empty or begins with null) and append
 * a compact object to the caller's string; montaJsonExcluidos replaces the string instead. Flat
 * bodies are written member by member through TObjetoJson, and nested ones are built as
 * ordered_json documents whose members keep insertion order. Both paths produce the same compact
 * text, with invalid UTF-8 replaced. serializaObjeto instead walks an entity's descriptor table.
 */
#include "api/untJsonBodies.h"

#include <cctype>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "core/Format.h"
#include "core/Text.h"
#include "db/dm.h"
#include "persistence/untListapedidovenda.h"

namespace orbelo {

namespace {

using Corpo = nlohmann::ordered_json;

// Compact text; bytes that are not UTF-8 become U+FFFD instead of failing the body.
std::string Texto(const Corpo& corpo) {
    // An indent of -1 gives no whitespace, and ensure_ascii false keeps UTF-8 letters unescaped.
    // The replace handler swaps invalid bytes for U+FFFD where the library would otherwise throw.
    return corpo.dump(-1, ' ', false, Corpo::error_handler_t::replace);
}

// A JSON object written straight into the body text, member by member: the same bytes as the compact
// text of the JSON library (Texto), without building a document first. A text that is plain UTF-8 with
// nothing to escape is copied as it is; any other goes through the library.
class TObjetoJson {
public:
    // Only the opening brace is written here; fecha must be called to close the object, because
    // nothing closes it on destruction.
    explicit TObjetoJson(std::string& saida) : saida_(saida) { saida_ += '{'; }
    TObjetoJson& texto(const char* chave, const std::string& valor) {
        abreMembro(chave);
        // The raw copy equals the library's output only when nothing needs escaping. For example,
        // Café is copied as it is, while a value holding a quote goes through Texto.
        if (SemEscape(valor)) {
            saida_ += '"';
            saida_ += valor;
            saida_ += '"';
        } else {
            saida_ += Texto(Corpo(valor));
        }
        return *this;
    }
    TObjetoJson& numero(const char* chave, long long valor) {
        abreMembro(chave);
        saida_ += std::to_string(valor);
        return *this;
    }
    void fecha() { saida_ += '}'; }

private:
    void abreMembro(const char* chave) {
        // The flag puts a comma before every member but the first. Keys are appended unescaped, so
        // they must be plain literal names.
        if (!primeiro_) saida_ += ',';
        primeiro_ = false;
        saida_ += '"';
        saida_ += chave;
        saida_ += "\":";
    }
    static bool SemEscape(const std::string& valor) {
        const auto* p = reinterpret_cast<const unsigned char*>(valor.data());
        const size_t n = valor.size();
        for (size_t i = 0; i < n;) {
            const unsigned char c = p[i];
            if (c < 0x80) {
                // Control characters below 0x20, the quote and the backslash are the ASCII bytes
                // that JSON escapes.
                if (c < 0x20 || c == '"' || c == '\\') return false;
                ++i;
                continue;
            }
            const size_t comprimento = Utf8SequenceLength(p + i, n - i);
            // A zero length sends the text to the library path, where invalid bytes become U+FFFD.
            if (comprimento == 0) return false;
            i += comprimento;
        }
        return true;
    }

    std::string& saida_;
    bool primeiro_ = true;
};

template <class E>
const E& Primeiro(const TObjectList<E>& lista, const char* builder) {
    // A null first entry is refused like an empty list; later null entries are skipped by the
    // builders that walk the whole list.
    if (lista.empty() || !lista.front())
        throw Exception(std::string(builder) + ": a lista de registros está vazia.");
    return *lista.front();
}

std::string Valor(Currency valor) {
    // Money values go into the bodies as JSON strings, not numbers.
    return FormataValor(2, valor);
}

// "yyyy-MM-ddThh:mm:ss.zzzZ", the value as it is (no time-zone conversion).
std::string DataHoraJson(TDateTime valor) {
    const CalendarDate d = DecodeDate(valor);
    const TimeOfDay t = DecodeTime(valor);
    char texto[48];
    // Each part is zero-padded to a fixed width. The 48-byte buffer holds the 24 characters, and
    // snprintf truncates rather than overflowing for out-of-range parts.
    std::snprintf(texto, sizeof texto, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", d.year, d.month, d.day, t.hour,
                  t.minute, t.second, t.millisecond);
    return texto;
}

// The key of a field: its name without the leading "F", first letter in lower case.
std::string ChaveDoCampo(const PropertyInfo& campo) {
    std::string chave = campo.fieldName;
    // For example, FNome becomes nome and FId_produto becomes id_produto; a name without a leading
    // F only has its first letter lowered.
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
    // Only TPedidovendas yields items; a list field of any other entity is written as an empty
    // array.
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
        // operator[] creates the member in descriptor order, which ordered_json keeps in the text.
        Corpo& membro = corpo[ChaveDoCampo(*campo)];
        switch (campo->type) {
            case PropType::Integer:
                // std::get throws bad_variant_access when the stored alternative differs from the
                // declared field type.
                membro = std::get<int32_t>(valor);
                break;
            case PropType::String:
                membro = std::get<std::string>(valor);
                break;
            case PropType::Currency:
                // Unlike the builders' Valor strings, currency here goes as a JSON number through
                // double.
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
    const std::string nome = Trim(p.Nome);
    TObjetoJson corpo(json);
    // Stock is always sent as 10000. For available, Usarforcavendaweb 1 and Inativo 0 give 1,
    // Inativo 1 gives 0, and Usarforcavendaweb 0 gives 0.
    corpo.texto("ean", Trim(p.CodigoEan))
        .texto("name", nome)
        .texto("description", Trim(p.Descricaoforcavendaweb))
        .texto("description_small", nome)
        .texto("price", Valor(p.Precovenda))
        .texto("ncm", Trim(p.NCM))
        .numero("stock", 10000)
        // A product made inactive or taken off the web stays in the store, unavailable.
        .numero("available", p.Usarforcavendaweb > 0 && p.Inativo != 1 ? 1 : 0)
        .texto("category_id", std::to_string(p.Id_categoriaintegracao))
        .fecha();
}

void montaJsonFabricante(const TObjectList<TFabricantes>& fabricantes, std::string& json) {
    const TFabricantes& f = Primeiro(fabricantes, "montaJsonFabricante");
    const std::string nome = Trim(f.Nome);
    Corpo categoria;
    categoria["name"] = nome;
    categoria["description"] = nome;
    // The manufacturer is sent as a store category wrapped under Category, its trimmed name
    // repeated as description and title.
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
    // A date of zero or below is sent as an empty string.
    corpo["birth_date"] = c.DataNasc <= 0 ? std::string() : DataISO(c.DataNasc);
    // An address of blanks only is no address: the contact address goes instead.
    const std::string email = Trim(c.Email);
    corpo["email"] = email.empty() ? Trim(c.EmailContato1) : email;
    corpo["cnpj"] = SoDigitos(c.Cgc);
    corpo["company_name"] = Trim(c.Razaosocial);
    // PessoaFisica 1 gives type "0"; any other value gives "1".
    corpo["type"] = c.PessoaFisica == 1 ? "0" : "1";
    Corpo endereco;
    endereco["address"] = c.Endereco;
    endereco["zip_code"] = c.Cep;
    endereco["neighborhood"] = c.Bairro;
    endereco["city"] = c.Cidade;
    endereco["state"] = c.Estado;
    endereco["number"] = c.Numeroendereco;
    endereco["complement"] = Trim(c.Complementoendereco);
    // Only the exact text BRASIL maps to BRA; other countries go as stored.
    endereco["country"] = c.Pais == "BRASIL" ? std::string("BRA") : c.Pais;
    corpo["CustomerAddress"] = Corpo::array({std::move(endereco)});
    json += Texto(corpo);
}

void montaJsonMarca(const TObjectList<TMarca>& marcas, std::string& json) {
    const TMarca& m = Primeiro(marcas, "montaJsonMarca");
    const std::string descricao = Trim(m.Descricao);
    TObjetoJson(json).texto("slug", descricao).texto("brand", descricao).fecha();
}

void montaJsonPagamento(const TObjectList<TOpcaopagamento>& pagamentos, std::string& json) {
    const TOpcaopagamento& p = Primeiro(pagamentos, "montaJsonPagamento");
    TObjetoJson(json)
        .texto("order_id", std::to_string(p.Id_pvintegracaoterceiros))
        .texto("method", p.Nome)
        .texto("value", Valor(p.ValorProdutos))
        .texto("note", "Pagamento realizado pelo Ravik TI")
        .fecha();
}

void montaJsonStatusPedido(const TObjectList<TStatuspedido>& status, std::string& json) {
    const TStatuspedido& s = Primeiro(status, "montaJsonStatusPedido");
    TObjetoJson corpo(json);
    // The name goes only with the status that the store does not know yet.
    if (s.Id_integracaoterceiros == 0) corpo.texto("status", s.Nome);
    // Without the name, a known status sends only default and type.
    corpo.texto("default", "0").texto("type", "open").fecha();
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
    // Header members come from the first record only. Every non-null record, the first included,
    // adds one ProductCfop entry.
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
    // Assignment replaces whatever the caller's string held, unlike the other builders, which
    // append.
    json = Texto(corpo);
}

void montaJsonStatusPedidoVenda(const TPedidovendas& pedido, std::string& json) {
    Corpo corpo;
    // The status id is sent as a string, while the note and carrier go untrimmed.
    corpo["status_id"] = std::to_string(pedido.StatusPedido_id_integracao);
    corpo["shipment"] = pedido.Transportador;
    corpo["shipment_value"] = Valor(pedido.Frete);
    corpo["store_note"] = pedido.Observacao;
    json += Texto(corpo);
}

std::string serializaObjeto(const TEntity& obj) {
    // Same compact text rules as the hand-built bodies, so invalid UTF-8 in any field is replaced
    // rather than failing.
    return Texto(ObjetoSerializado(obj));
}

}  // namespace orbelo
