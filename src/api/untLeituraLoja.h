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

#include "core/Errors.h"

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
//   text counts as absent.
std::optional<std::string> LeTexto(const nlohmann::json& objeto, const char* membro,
                                   Quebras quebras = Quebras::Remove);
std::optional<int32_t> LeInteiro(const nlohmann::json& objeto, const char* membro);

}  // namespace orbelo
