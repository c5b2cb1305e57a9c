#pragma once
// Reading the store's answers. Every value the program takes from an answer goes through here, where
// it is checked against the shape it must have (present, of the expected JSON type, within bounds)
// before anything is stored: a member of the wrong type is an error naming the member, never its
// JSON text. Members given twice make their object unreadable. Texts lose their control characters.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/Currency.h"
#include "core/Errors.h"
#include "core/TDateTime.h"

namespace orbelo {

// An answer, or one record of it, that does not have the shape the program expects.
ORBELO_ERROR_KIND(ERespostaMalformada, Exception, "api.untLeituraLoja")

// Parses an answer of the store. Not JSON: ERespostaMalformada (with the beginning of the text). An
// object that gives a member twice is kept as a value that ComoObjeto refuses, naming the member, so
// that only the record that holds it fails.
nlohmann::json LeRespostaDaLoja(const std::string& texto);

// `valor` as an object; anything else (or an object with a member given twice) raises
// ERespostaMalformada naming `oQue`.
const nlohmann::json& ComoObjeto(const nlohmann::json& valor, const std::string& oQue);

// The member when `objeto` is an object that holds it with a value other than null; otherwise none.
const nlohmann::json* MembroPresente(const nlohmann::json& objeto, const char* membro);
// The same, only when that value is an object.
const nlohmann::json* ObjetoDoMembro(const nlohmann::json& objeto, const char* membro);
// The store id of a listed record: its member "id" as a positive integer, or 0 when it has none that
// reads as one.
int32_t IdDaLoja(const nlohmann::json& objeto);

// What a JSON value is, in words, for messages: "um texto", "um número", "um objeto", ...
std::string TipoJson(const nlohmann::json& valor);

// What control characters a text keeps: none, or the line breaks of free notes.
enum class Quebras { Remove, Mantem };

// The longest text the program takes from the store; longer is a malformed value, not a long one.
inline constexpr size_t kMaiorTextoDaLoja = 64 * 1024;

// The text without control characters (below U+0020 and U+007F), line breaks kept when asked.
std::string SemControles(const std::string& texto, Quebras quebras = Quebras::Remove);

// The typed members of an object. Absent or null: no value. Otherwise the value must have the member's
// shape, or ERespostaMalformada is raised naming the member:
// - a text is a JSON string, or a number written as its digits (a phone sent as a number); control
//   characters are removed; longer than kMaiorTextoDaLoja is refused;
// - an integer is a JSON integer or a text of digits with an optional sign, within 32 bits; an empty
//   text counts as absent;
// - an amount is a JSON number or a text written with a point, read by LeValorLoja; an empty text
//   counts as absent.
std::optional<std::string> LeTexto(const nlohmann::json& objeto, const char* membro,
                                   Quebras quebras = Quebras::Remove);
std::optional<int32_t> LeInteiro(const nlohmann::json& objeto, const char* membro);
std::optional<Currency> LeValor(const nlohmann::json& objeto, const char* membro);

// ---- the store's values ---------------------------------------------------------------------------

// Reads a store date "yyyy-mm-dd", or a date and time "yyyy-mm-dd hh:mm" or "yyyy-mm-dd hh:mm:ss"
// (24-hour). Throws EConvertError ("'<text>' is not a valid date and time").
TDateTime LeDataHoraLoja(const std::string& texto);
// Reads the time of an HTTP Date header ("Sun, 06 Nov 1994 08:49:37 GMT", the only form a server may
// send) as this machine's local time; none when the text is not in that form.
std::optional<TDateTime> LeDataHttp(const std::string& texto);
// Reads an amount written with a point ("10.50", "-3", "1234.56789"), rounded half away from zero to
// four decimal places. Throws EConvertError ("'<text>' is not a valid amount").
Currency LeValorLoja(const std::string& texto);

}  // namespace orbelo
