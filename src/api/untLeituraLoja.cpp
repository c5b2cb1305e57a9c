/*
 * Parses the store's answers and reads typed values out of them. Construtor builds the document
 * from the parser's events. When an object gives a member twice, it replaces that object with a
 * binary value that carries the member's name, so ComoObjeto and TipoJson can name it later.
 * Callers run LeRespostaDaLoja first, then pass each record through ComoObjeto before the member
 * readers. LeTexto, LeInteiro and LeValor check the JSON type and bounds of one member and raise
 * ERespostaMalformada naming it. The remaining readers turn store dates, HTTP dates and amounts
 * into TDateTime and Currency.
 */
#include "api/untLeituraLoja.h"

#include <cmath>
#include <ctime>
#include <limits>
#include <utility>
#include <vector>

#include "core/Format.h"
#include "core/TDateTime.h"

namespace orbelo {

namespace {

using nlohmann::json;

// Builds the document from the parser's events as the library's own builder does, and notes the first
// member that an object gives twice: such an object is replaced by a binary value holding that
// member's name, a kind of value that JSON text never produces.
class Construtor {
public:
    // Every scalar event goes through poe, which puts the value under the current key or at the
    // end of the open array; returning true lets sax_parse continue.
    bool null() { return poe(nullptr); }
    bool boolean(bool v) { return poe(v); }
    bool number_integer(json::number_integer_t v) { return poe(v); }
    bool number_unsigned(json::number_unsigned_t v) { return poe(v); }
    bool number_float(json::number_float_t v, const json::string_t&) { return poe(v); }
    bool string(json::string_t& v) { return poe(std::move(v)); }
    bool binary(json::binary_t& v) { return poe(json::binary(std::move(v))); }
    bool start_object(std::size_t) { return abre(json::object()); }
    bool start_array(std::size_t) { return abre(json::array()); }
    // contains sees only the members already placed, and repetido is set only while empty, so only
    // the first duplicate is kept. For {"a":1,"a":2} the second "a" finds "a" present and sets
    // repetido to "a".
    bool key(json::string_t& k) {
        Aberto& topo = pilha_.back();
        if (topo.repetido.empty() && topo.valor->contains(k)) topo.repetido = k;
        topo.chave = std::move(k);
        return true;
    }
    bool end_object() {
        // The entry is moved out before pop_back, which would otherwise destroy it. valor still
        // points into the parent, so the replacement lands where the object was and only that
        // record becomes unreadable.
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
    // Returning false stops the parse and makes sax_parse return false; the library's position is
    // kept for the message.
    bool parse_error(std::size_t posicao, const std::string&, const json::exception&) {
        posicaoDoErro = posicao;
        return false;
    }

    // Stays null until the first value arrives, then holds the whole document.
    json raiz;
    std::size_t posicaoDoErro = 0;

private:
    // valor points into raiz. chave is the key most recently given to this object. repetido is the
    // first duplicated name, or empty when there is none.
    struct Aberto {
        json* valor;
        std::string chave;
        std::string repetido;
    };

    // Places a value where the open container wants it; the containers on the stack stay where they
    // are (an object's members never move, and an array grows only while none of its elements is open).
    json* coloca(json v) {
        // With no container open, the value is the document itself.
        if (pilha_.empty()) {
            raiz = std::move(v);
            return &raiz;
        }
        Aberto& topo = pilha_.back();
        if (topo.valor->is_object()) {
            // operator[] creates the member or reuses an existing one, so a duplicated key
            // overwrites the earlier value.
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
        // The new container's address goes on the stack, so later events fill it in place.
        pilha_.push_back({coloca(std::move(v)), {}, {}});
        return true;
    }

    std::vector<Aberto> pilha_;
};

std::string Repetido(const json& valor) {
    const auto& bytes = valor.get_binary();
    return std::string(bytes.begin(), bytes.end());
}

// Returns false when the range runs past the end, so callers can test fixed positions of a short
// text without reading beyond it. For example, SoDigitos("2024-0", 5, 2) is false because 7 > 6.
bool SoDigitos(const std::string& texto, size_t inicio, size_t tamanho) {
    if (inicio + tamanho > texto.size()) return false;
    for (size_t i = inicio; i < inicio + tamanho; ++i)
        if (texto[i] < '0' || texto[i] > '9') return false;
    return true;
}

// Called only on ranges that SoDigitos accepted, so stoi always receives digits.
int Numero(const std::string& texto, size_t inicio, size_t tamanho) {
    return std::stoi(texto.substr(inicio, tamanho));
}

// A value as it may appear in a message: without control characters and cut to a readable length.
std::string Amostra(const std::string& texto) {
    constexpr size_t kAmostra = 40;
    if (texto.size() <= kAmostra) return SemControles(texto);
    size_t corte = kAmostra;
    while (corte > 0 && (static_cast<unsigned char>(texto[corte]) & 0xC0) == 0x80) --corte;  // whole characters
    return SemControles(texto.substr(0, corte)) + "…";
}

// The message names the member and the two types, never the value.
[[noreturn]] void TipoErrado(const char* membro, const json& valor, const char* esperado) {
    throw ERespostaMalformada("o membro \"" + std::string(membro) + "\" é " + TipoJson(valor) +
                              " onde se espera " + esperado);
}

}  // namespace

json LeRespostaDaLoja(const std::string& texto) {
    Construtor construtor;
    // The message gives the failing position and the length of the answer, not its text.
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
        // Only Construtor's duplicate marking yields a binary value, so it is described as an
        // object with a repeated member.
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

const json* MembroPresente(const json& objeto, const char* membro) {
    if (!objeto.is_object()) return nullptr;
    const auto it = objeto.find(membro);
    // A null member counts as absent, just like a missing one.
    return it == objeto.end() || it->is_null() ? nullptr : &*it;
}

const json* ObjetoDoMembro(const json& objeto, const char* membro) {
    const json* valor = MembroPresente(objeto, membro);
    return valor && valor->is_object() ? valor : nullptr;
}

int32_t IdDaLoja(const json& objeto) {
    // Absent, zero, negative, non-integer and out-of-range ids all give 0. For example, "-5" reads
    // as -5 and gives 0, and "abc" raises, which is caught and gives 0.
    try {
        const auto id = LeInteiro(objeto, "id");
        return id && *id > 0 ? *id : 0;
    } catch (const ERespostaMalformada&) {
        return 0;
    }
}

std::string SemControles(const std::string& texto, Quebras quebras) {
    std::string limpo;
    limpo.reserve(texto.size());
    // Works byte by byte. Bytes from 0x80 up are kept, so multi-byte UTF-8 passes unchanged;
    // 0x00–0x1F and 0x7F are dropped.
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
    // A number becomes its JSON text: 11987654321 gives "11987654321" and 1.5 gives "1.5".
    if (it->is_number()) return it->dump();
    if (!it->is_string()) TipoErrado(membro, *it, "um texto");
    const std::string& texto = it->get_ref<const std::string&>();
    // The limit applies to the raw bytes, before control characters are removed.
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
    // The library stores non-negative integers as unsigned, so these need their own upper-bound
    // check.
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
        // A float must be whole: 12.0 is read as 12, while 12.5 is a type error.
        if (v != std::trunc(v)) TipoErrado(membro, *it, "um número inteiro");
        if (!(v >= kMenor && v <= kMaior)) throw foraDoLimite();
        return static_cast<int32_t>(v);
    }
    if (!it->is_string()) TipoErrado(membro, *it, "um número inteiro");
    const std::string texto = Trim(it->get<std::string>());
    // A blank or all-space text counts as absent.
    if (texto.empty()) return std::nullopt;
    size_t i = texto[0] == '-' || texto[0] == '+' ? 1 : 0;
    // At least one digit must follow an optional sign, so a lone "-" or "+" is refused.
    const bool soDigitos =
        i < texto.size() && texto.find_first_not_of("0123456789", i) == std::string::npos;
    if (!soDigitos) {
        throw ERespostaMalformada("o membro \"" + std::string(membro) + "\" não é um número inteiro: \"" +
                                  Amostra(texto) + "\"");
    }
    while (i + 1 < texto.size() && texto[i] == '0') ++i;  // leading zeros
    // More than 10 significant digits cannot fit 32 bits. Cutting them off here also keeps stoll
    // within range, whatever the number of leading zeros.
    if (texto.size() - i > 10) throw foraDoLimite();
    const long long v = std::stoll(texto);
    if (v < kMenor || v > kMaior) throw foraDoLimite();
    return static_cast<int32_t>(v);
}

// ---- the store's values ---------------------------------------------------------------------------

TDateTime LeDataHoraLoja(const std::string& texto) {
    // Trimmed for parsing, but the message shows the text as it was given.
    const std::string t = Trim(texto);
    const auto invalido = [&] { return EConvertError("'" + Amostra(texto) + "' is not a valid date and time"); };
    // yyyy-mm-dd, then optionally " hh:mm" or " hh:mm:ss"
    if (!SoDigitos(t, 0, 4) || t.size() < 10 || t[4] != '-' || !SoDigitos(t, 5, 2) || t[7] != '-' ||
        !SoDigitos(t, 8, 2))
        throw invalido();
    TDateTime data = 0;
    // TryEncodeDate rejects impossible dates such as "2024-02-30".
    if (!TryEncodeDate(Numero(t, 0, 4), Numero(t, 5, 2), Numero(t, 8, 2), data)) throw invalido();
    if (t.size() == 10) return data;
    int hora = 0, minuto = 0, segundo = 0;
    // SoDigitos(t, 11, 2) fails for a length of 11 or 12, and size < 16 is tested before t[13] is
    // read.
    if (t[10] != ' ' || !SoDigitos(t, 11, 2) || t.size() < 16 || t[13] != ':' || !SoDigitos(t, 14, 2))
        throw invalido();
    hora = Numero(t, 11, 2);
    minuto = Numero(t, 14, 2);
    // Only lengths 10, 16 and 19 pass; "2024-05-01 08:30:1" is refused.
    if (t.size() != 16) {
        if (t.size() != 19 || t[16] != ':' || !SoDigitos(t, 17, 2)) throw invalido();
        segundo = Numero(t, 17, 2);
    }
    TDateTime horario = 0;
    // TryEncodeTime rejects out-of-range fields such as "24:00".
    if (!TryEncodeTime(hora, minuto, segundo, 0, horario)) throw invalido();
    return data + horario;
}

std::optional<TDateTime> LeDataHttp(const std::string& texto) {
    static const char* const kMeses[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::string t = Trim(texto);
    // "Www, dd Mmm yyyy hh:mm:ss GMT"
    if (t.size() != 29 || t[3] != ',' || t[4] != ' ' || t[7] != ' ' || t[11] != ' ' || t[16] != ' ' ||
        t[19] != ':' || t[22] != ':' || t.compare(25, 4, " GMT") != 0 || !SoDigitos(t, 5, 2) ||
        !SoDigitos(t, 12, 4) || !SoDigitos(t, 17, 2) || !SoDigitos(t, 20, 2) || !SoDigitos(t, 23, 2))
        return std::nullopt;
    int mes = 0;
    // Month names must match exactly, case included. An unknown name leaves mes at 0, which is
    // refused below.
    for (int i = 0; i < 12; ++i)
        if (t.compare(8, 3, kMeses[i]) == 0) mes = i + 1;
    std::tm utc{};
    utc.tm_year = Numero(t, 12, 4) - 1900;
    utc.tm_mon = mes - 1;
    utc.tm_mday = Numero(t, 5, 2);
    utc.tm_hour = Numero(t, 17, 2);
    utc.tm_min = Numero(t, 20, 2);
    utc.tm_sec = Numero(t, 23, 2);
    TDateTime conferida = 0;
    // TryEncodeDate checks the day against the month. Seconds up to 60 allow a leap second.
    if (mes == 0 || !TryEncodeDate(utc.tm_year + 1900, mes, utc.tm_mday, conferida) || utc.tm_hour > 23 ||
        utc.tm_min > 59 || utc.tm_sec > 60)
        return std::nullopt;
    // timegm reads the fields as UTC, and localtime_r converts the instant to this machine's zone.
    const std::time_t instante = timegm(&utc);
    std::tm local{};
    if (instante == static_cast<std::time_t>(-1) || !localtime_r(&instante, &local)) return std::nullopt;
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec > 59 ? 59 : local.tm_sec, 0);
}

// Builds the value as an integer count of ten-thousandths. For "1234.56789": inteiro is 1234,
// fracao is 5678, and the fifth digit 8 rounds up, so raw 12345679 is 1234.5679. For "-3": raw is
// -30000.
Currency LeValorLoja(const std::string& texto) {
    const std::string t = Trim(texto);
    const auto invalido = [&] { return EConvertError("'" + Amostra(texto) + "' is not a valid amount"); };
    size_t i = 0;
    bool negativo = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negativo = t[i++] == '-';
    int64_t inteiro = 0;
    int digitosInteiros = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++digitosInteiros) {
        // At most 14 integer digits keep inteiro * 10000 + 10000 within int64.
        if (digitosInteiros >= 14) throw invalido();
        inteiro = inteiro * 10 + (t[i] - '0');
    }
    int64_t fracao = 0;  // ten-thousandths
    int digitosFracao = 0;
    bool arredondaParaCima = false;
    // Only the fifth decimal decides the rounding; later digits are ignored, so "0.00004999" stays
    // 0. Rounding acts on the magnitude before the sign is applied, which makes it half away from
    // zero.
    if (i < t.size() && t[i] == '.') {
        for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++digitosFracao) {
            if (digitosFracao < 4)
                fracao = fracao * 10 + (t[i] - '0');
            else if (digitosFracao == 4)
                arredondaParaCima = t[i] >= '5';
        }
    }
    // The whole text must be consumed and must contain at least one digit: "", "." and "1e5" are
    // refused, while "5." and ".5" are accepted.
    if (i != t.size() || digitosInteiros + digitosFracao == 0) throw invalido();
    // Pads the fraction to four places: "10.5" gives fracao 5000.
    for (int d = std::min(digitosFracao, 4); d < 4; ++d) fracao *= 10;
    int64_t bruto = inteiro * 10000 + fracao + (arredondaParaCima ? 1 : 0);
    return Currency::FromRaw(negativo ? -bruto : bruto);
}

std::optional<Currency> LeValor(const json& objeto, const char* membro) {
    const auto it = objeto.find(membro);
    if (it == objeto.end() || it->is_null()) return std::nullopt;
    if (!it->is_number() && !it->is_string()) TipoErrado(membro, *it, "um valor");
    // A JSON number is read through its dump text, so both forms go through LeValorLoja.
    const std::string texto = it->is_string() ? it->get<std::string>() : it->dump();
    if (Trim(texto).empty()) return std::nullopt;
    try {
        return LeValorLoja(texto);
    } catch (const EConvertError&) {
        throw ERespostaMalformada("o membro \"" + std::string(membro) + "\" não é um valor: \"" + Amostra(texto) +
                                  "\"");
    }
}

}  // namespace orbelo
