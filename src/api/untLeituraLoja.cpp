#include "api/untLeituraLoja.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "core/Format.h"

namespace orbelo {

namespace {

using nlohmann::json;

// Builds the document from the parser's events as the library's own builder does, and notes the first
// member that an object gives twice: such an object is replaced by a binary value holding that
// member's name, a kind of value that JSON text never produces.
class Construtor {
public:
    bool null() { return poe(nullptr); }
    bool boolean(bool v) { return poe(v); }
    bool number_integer(json::number_integer_t v) { return poe(v); }
    bool number_unsigned(json::number_unsigned_t v) { return poe(v); }
    bool number_float(json::number_float_t v, const json::string_t&) { return poe(v); }
    bool string(json::string_t& v) { return poe(std::move(v)); }
    bool binary(json::binary_t& v) { return poe(json::binary(std::move(v))); }
    bool start_object(std::size_t) { return abre(json::object()); }
    bool start_array(std::size_t) { return abre(json::array()); }
    bool key(json::string_t& k) {
        Aberto& topo = pilha_.back();
        if (topo.repetido.empty() && topo.valor->contains(k)) topo.repetido = k;
        topo.chave = std::move(k);
        return true;
    }
    bool end_object() {
        Aberto topo = std::move(pilha_.back());
        pilha_.pop_back();
        if (!topo.repetido.empty())
            *topo.valor = json::binary(json::binary_t::container_type(topo.repetido.begin(), topo.repetido.end()));
        return true;
    }
    bool end_array() {
        pilha_.pop_back();
        return true;
    }
    bool parse_error(std::size_t posicao, const std::string&, const json::exception&) {
        posicaoDoErro = posicao;
        return false;
    }

    json raiz;
    std::size_t posicaoDoErro = 0;

private:
    struct Aberto {
        json* valor;
        std::string chave;
        std::string repetido;
    };

    // Places a value where the open container wants it; the containers on the stack stay where they
    // are (an object's members never move, and an array grows only while none of its elements is open).
    json* coloca(json v) {
        if (pilha_.empty()) {
            raiz = std::move(v);
            return &raiz;
        }
        Aberto& topo = pilha_.back();
        if (topo.valor->is_object()) {
            json& lugar = (*topo.valor)[topo.chave];
            lugar = std::move(v);
            return &lugar;
        }
        topo.valor->push_back(std::move(v));
        return &topo.valor->back();
    }
    bool poe(json v) {
        coloca(std::move(v));
        return true;
    }
    bool abre(json v) {
        pilha_.push_back({coloca(std::move(v)), {}, {}});
        return true;
    }

    std::vector<Aberto> pilha_;
};

std::string Repetido(const json& valor) {
    const auto& bytes = valor.get_binary();
    return std::string(bytes.begin(), bytes.end());
}

[[noreturn]] void TipoErrado(const char* membro, const json& valor, const char* esperado) {
    throw ERespostaMalformada("o membro \"" + std::string(membro) + "\" é " + TipoJson(valor) +
                              " onde se espera " + esperado);
}

}  // namespace

json LeRespostaDaLoja(const std::string& texto) {
    Construtor construtor;
    if (!json::sax_parse(texto, &construtor)) {
        throw ERespostaMalformada("a resposta da loja não é JSON (erro no caractere " +
                                  std::to_string(construtor.posicaoDoErro) + " de " +
                                  std::to_string(texto.size()) + ")");
    }
    return std::move(construtor.raiz);
}

std::string TipoJson(const json& valor) {
    switch (valor.type()) {
        case json::value_t::null: return "nulo";
        case json::value_t::boolean: return "um valor lógico";
        case json::value_t::string: return "um texto";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float: return "um número";
        case json::value_t::array: return "uma lista";
        case json::value_t::binary: return "um objeto com o membro \"" + Repetido(valor) + "\" repetido";
        default: return "um objeto";
    }
}

const json& ComoObjeto(const json& valor, const std::string& oQue) {
    if (valor.is_object()) return valor;
    if (valor.is_binary())
        throw ERespostaMalformada(oQue + " tem o membro \"" + Repetido(valor) + "\" mais de uma vez");
    throw ERespostaMalformada(oQue + " não é um objeto JSON (é " + TipoJson(valor) + ")");
}

std::string SemControles(const std::string& texto, Quebras quebras) {
    std::string limpo;
    limpo.reserve(texto.size());
    for (const char c : texto) {
        const auto b = static_cast<unsigned char>(c);
        const bool quebra = c == '\n' || c == '\r';
        if ((b >= 0x20 && b != 0x7F) || (quebra && quebras == Quebras::Mantem)) limpo += c;
    }
    return limpo;
}

std::optional<std::string> LeTexto(const json& objeto, const char* membro, Quebras quebras) {
    const auto it = objeto.find(membro);
    if (it == objeto.end() || it->is_null()) return std::nullopt;
    if (it->is_number()) return it->dump();
    if (!it->is_string()) TipoErrado(membro, *it, "um texto");
    const std::string& texto = it->get_ref<const std::string&>();
    if (texto.size() > kMaiorTextoDaLoja)
        throw ERespostaMalformada("o membro \"" + std::string(membro) + "\" tem " + std::to_string(texto.size()) +
                                  " bytes, mais que os " + std::to_string(kMaiorTextoDaLoja) + " aceitos");
    return SemControles(texto, quebras);
}

std::optional<int32_t> LeInteiro(const json& objeto, const char* membro) {
    const auto it = objeto.find(membro);
    if (it == objeto.end() || it->is_null()) return std::nullopt;
    const auto foraDoLimite = [&] {
        return ERespostaMalformada("o membro \"" + std::string(membro) + "\" não cabe num inteiro de 32 bits");
    };
    constexpr auto kMenor = std::numeric_limits<int32_t>::min();
    constexpr auto kMaior = std::numeric_limits<int32_t>::max();
    if (it->is_number_unsigned()) {
        if (it->get<json::number_unsigned_t>() > static_cast<json::number_unsigned_t>(kMaior)) throw foraDoLimite();
        return static_cast<int32_t>(it->get<json::number_unsigned_t>());
    }
    if (it->is_number_integer()) {
        const auto v = it->get<json::number_integer_t>();
        if (v < kMenor || v > kMaior) throw foraDoLimite();
        return static_cast<int32_t>(v);
    }
    if (it->is_number_float()) {
        const double v = it->get<double>();
        if (v != std::trunc(v)) TipoErrado(membro, *it, "um número inteiro");
        if (!(v >= kMenor && v <= kMaior)) throw foraDoLimite();
        return static_cast<int32_t>(v);
    }
    if (!it->is_string()) TipoErrado(membro, *it, "um número inteiro");
    const std::string texto = Trim(it->get<std::string>());
    if (texto.empty()) return std::nullopt;
    size_t i = texto[0] == '-' || texto[0] == '+' ? 1 : 0;
    const bool soDigitos =
        i < texto.size() && texto.find_first_not_of("0123456789", i) == std::string::npos;
    if (!soDigitos) {
        throw ERespostaMalformada("o membro \"" + std::string(membro) + "\" não é um número inteiro: \"" +
                                  SemControles(texto.substr(0, 40)) + (texto.size() > 40 ? "…" : "") + "\"");
    }
    while (i + 1 < texto.size() && texto[i] == '0') ++i;  // leading zeros
    if (texto.size() - i > 10) throw foraDoLimite();
    const long long v = std::stoll(texto);
    if (v < kMenor || v > kMaior) throw foraDoLimite();
    return static_cast<int32_t>(v);
}

}  // namespace orbelo
