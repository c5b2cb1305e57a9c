#include "core/Currency.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <system_error>

#include "core/Errors.h"

namespace orbelo {

// The value is taken as the shortest decimal text that reads back as the same double (so 1.23455,
// stored as 1.2345499999..., counts as the decimal 1.23455 that was meant) and that decimal is
// rounded half away from zero to four places. Values that are not finite or do not fit the range
// of a Currency throw EConvertError.
Currency Currency::FromDouble(double value) {
    if (!std::isfinite(value)) throw EConvertError("Invalid floating point value for a currency amount");
    if (value == 0) return Currency();
    // Most amounts have at most four decimals. Then the nearest whole number of ten-thousandths reads
    // back as the same double, and that decimal is the shortest text too: below 10^11 two different
    // decimals of four places are always more than one step of the double apart.
    if (std::fabs(value) < 1e11) {
        const double tenThousandths = std::nearbyint(value * 10000);
        if (tenThousandths / 10000 == value) return FromRaw(static_cast<int64_t>(tenThousandths));
    }
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    if (res.ec != std::errc()) throw EConvertError("Invalid floating point value for a currency amount");
    const std::string_view text(buf, static_cast<size_t>(res.ptr - buf));  // e.g. "-1.23455e+00"

    const bool negative = text[0] == '-';
    const size_t e = text.find('e');
    int exponent = 0;
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    // Mantissa digits d1 d2 ... dn: value = 0.d1d2...dn * 10^(exponent + 1).
    uint64_t mantissa = 0;
    int count = 0;
    for (size_t i = negative ? 1 : 0; i < e; ++i) {
        if (text[i] == '.') continue;
        mantissa = mantissa * 10 + static_cast<uint64_t>(text[i] - '0');  // at most 17 digits
        ++count;
    }
    // Amount in ten-thousandths = mantissa * 10^shift.
    const int shift = exponent - (count - 1) + 4;
    const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    uint64_t raw;
    if (shift >= 0) {
        raw = mantissa;
        for (int i = 0; i < shift; ++i) {
            if (raw > limit / 10) throw EConvertError("Currency amount out of range");
            raw *= 10;
        }
    } else if (-shift > 19) {
        raw = 0;  // below half a ten-thousandth (the mantissa has at most 17 digits)
    } else {
        uint64_t divisor = 1;
        for (int i = 0; i < -shift; ++i) divisor *= 10;
        raw = mantissa / divisor;
        const uint64_t remainder = mantissa % divisor;
        if (remainder >= divisor - remainder) ++raw;  // half away from zero
    }
    if (raw > limit) throw EConvertError("Currency amount out of range");
    const int64_t signedRaw = static_cast<int64_t>(raw);
    return FromRaw(negative ? -signedRaw : signedRaw);
}

}  // namespace orbelo
