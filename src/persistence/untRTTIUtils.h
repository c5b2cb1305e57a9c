#pragma once
// Renders a value, as the run-time type information would present a property's value, as text.
#include <cstdint>
#include <string>
#include <variant>

#include "core/Currency.h"
#include "persistence/EntityBase.h"

namespace orbelo {

// A value by its kind: unknown (monostate), integer, 64-bit integer, text, enumeration (bool), float
// (double, date-times included), currency (also a float), class instance.
using TValue =
    std::variant<std::monostate, int32_t, int64_t, std::string, bool, double, Currency, const TEntity*>;

class TRTTIUtils {
public:
    // unknown: empty; integers: decimal text; text: unchanged; Boolean with PropertyType "boolean":
    // True or False, other enumerations "(enumeration)"; float with PropertyType "datetime", "date"
    // or "time": the date-time, its day or its time formatted with CustomFormat (or the regional
    // default text), other floats formatted with CustomFormat or as the regional default float text;
    // class instance: its qualified class name.
    static std::string TValueAsString(const TValue& Value, const std::string& PropertyType,
                                      const std::string& CustomFormat = "");
    // The value of one property of an entity.
    static TValue PropertyValue(const TEntity& obj, const PropertyInfo& property);
};

// Date-time by a pattern of d, dd, m, mm, yy, yyyy, h, hh, n, nn, s, ss, z, zzz (an m right after an
// h is minutes) and quoted literals; other characters are copied.
std::string FormatDateTime(const std::string& format, TDateTime value);
// Number by a pattern of 0, #, "." and "," in the regional form (decimal comma, dot for thousands).
std::string FormatFloat(const std::string& format, double value);
// 15 significant digits, decimal comma, exponent only where needed.
std::string FloatToStr(double value);

}  // namespace orbelo
