#include "core/Format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/Errors.h"
#include "core/Text.h"

namespace orbelo {

namespace {

// ---------------------------------------------------------------------------------------------
// ArredondaValor helpers

// Signals a conversion failure inside ArredondaValor; turned into "Erro no arredondamento".
struct RoundingFailure {};

// The "decimal text" of the rounding: the general form with 15 significant digits, trailing zeros
// dropped, with an exponent when the magnitude is below 0.0001 or at least 10^15 (the rule of
// printf's %g with precision 15). The separator is "." here; only the digits are ever used.
std::string DecimalText(double value) {
    if (!std::isfinite(value)) throw RoundingFailure{};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    return buf;
}

bool HasExponent(const std::string& text) {
    return text.find_first_of("eE") != std::string::npos;
}

// A text of decimal digits read as a number. Anything else is a conversion failure.
double ReadNumber(const std::string& digits) {
    if (digits.empty() || digits.size() > 30) throw RoundingFailure{};
    for (char c : digits)
        if (c < '0' || c > '9') throw RoundingFailure{};
    return std::strtod(digits.c_str(), nullptr);
}

// The decimal text of a whole number that must stay a plain digit string (no exponent, no point).
std::string IntegerText(double value) {
    std::string t = DecimalText(value);
    if (HasExponent(t) || t.find('.') != std::string::npos || t.find('-') != std::string::npos)
        throw RoundingFailure{};
    return t;
}

// ---------------------------------------------------------------------------------------------
// Date and time texts

std::string Pad(long long value, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", width, value);
    return buf;
}

struct Parts {
    CalendarDate d;
    TimeOfDay t;
};

Parts Decode(TDateTime value) {
    return Parts{DecodeDate(value), DecodeTime(value)};
}

// ---------------------------------------------------------------------------------------------
// Splits a text into characters (code points; an invalid byte is a character of its own).
std::vector<std::string> Characters(const std::string& text) {
    std::vector<std::string> out;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0;
    while (i < text.size()) {
        size_t len = Utf8SequenceLength(p + i, text.size() - i);
        if (len == 0) len = 1;
        out.emplace_back(text, i, len);
        i += len;
    }
    return out;
}

// Deletes the first occurrence of ch, if any.
void DeleteFirst(std::string& text, char ch) {
    auto pos = text.find(ch);
    if (pos != std::string::npos) text.erase(pos, 1);
}

// The mask engine of FormataCPF / FormataCNPJ. `mask` holds '0' for a character position and any
// other character as a literal (the masks "000\.000\.000\-00;0;" and "00\.000\.000\/0000\-00;0;"
// with their escapes resolved and the ";0;" suffix removed: the raw value carries no literals).
//
// Input that does not fit the mask (input with too few or too many characters,
// or non-digits), chosen to match a mask editor fed with the raw value:
//   - the characters that remain after the deletions are laid into the character positions in
//     order, as they are (no digit check; a mask editor's text formatter does not validate);
//   - a position for which no character remains is shown as a blank " ", the literals still
//     appear (as a mask editor does with a ";0;" mask): "123" gives "123.   .   -  ";
//   - characters beyond the last position are dropped, so the result never exceeds the mask's
//     length (14 for a CPF, 18 for a CNPJ);
//   - an empty input gives the bare mask of blanks and literals ("   .   .   -  ").
std::string LayIntoMask(std::string text, const char* mask) {
    DeleteFirst(text, '.');
    DeleteFirst(text, '.');
    DeleteFirst(text, '-');
    DeleteFirst(text, '/');
    const std::vector<std::string> chars = Characters(text);
    std::string out;
    size_t next = 0;
    for (const char* m = mask; *m; ++m) {
        if (*m == '0') {
            out += next < chars.size() ? chars[next] : std::string(" ");
            ++next;
        } else {
            out += *m;
        }
    }
    return out;
}

bool IsBlank(unsigned char c) {
    return c <= ' ';
}

// Reads an unsigned decimal number of 1 to maxDigits digits at text[pos].
bool ScanNumber(const std::string& text, size_t& pos, int maxDigits, int& value, int& digits) {
    value = 0;
    digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        if (digits == maxDigits) return false;
        value = value * 10 + (text[pos] - '0');
        ++digits;
        ++pos;
    }
    return digits > 0;
}

void SkipBlanks(const std::string& text, size_t& pos) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
}

// Date part "d/m[/y]" (Brazilian order). A year of one or two digits is placed in the century
// window of 50 years around the current year (the platform's default); a missing year is the
// current year.
bool ScanDate(const std::string& text, size_t& pos, TDateTime& out) {
    int day, month, year, nd;
    size_t p = pos;
    if (!ScanNumber(text, p, 2, day, nd)) return false;
    if (p >= text.size() || text[p] != '/') return false;
    ++p;
    if (!ScanNumber(text, p, 2, month, nd)) return false;
    if (p < text.size() && text[p] == '/') {
        ++p;
        if (!ScanNumber(text, p, 4, year, nd)) return false;
        if (nd <= 2) {
            const int currentYear = DecodeDate(Now()).year;
            const int centuryBase = currentYear - 50;
            year += centuryBase / 100 * 100;
            if (year < centuryBase) year += 100;
        }
    } else {
        year = DecodeDate(Now()).year;
    }
    if (!TryEncodeDate(year, month, day, out)) return false;
    pos = p;
    return true;
}

// Time part "h[:m[:s[.z]]]" (24-hour clock; "," or "." before milliseconds).
bool ScanTime(const std::string& text, size_t& pos, TDateTime& out) {
    int hour, minute = 0, second = 0, ms = 0, nd;
    size_t p = pos;
    if (!ScanNumber(text, p, 2, hour, nd)) return false;
    if (p < text.size() && text[p] == ':') {
        ++p;
        if (!ScanNumber(text, p, 2, minute, nd)) return false;
        if (p < text.size() && text[p] == ':') {
            ++p;
            if (!ScanNumber(text, p, 2, second, nd)) return false;
            if (p < text.size() && (text[p] == '.' || text[p] == ',')) {
                ++p;
                if (!ScanNumber(text, p, 3, ms, nd)) return false;
                for (; nd < 3; ++nd) ms *= 10;
            }
        }
    }
    if (!TryEncodeTime(hour, minute, second, ms, out)) return false;
    pos = p;
    return true;
}

// Date plus time the way the platform composes them: a time on a date before 30/12/1899 is
// counted away from day 0 (-1.25 is 29/12/1899 06:00).
TDateTime Compose(TDateTime date, TDateTime time) {
    return date < 0 ? date - time : date + time;
}

template <typename Int>
bool TryParseInteger(const std::string& text, Int& out) {
    const std::string t = Trim(text);
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        negative = t[i] == '-';
        ++i;
    }
    if (i >= t.size()) return false;
    // Accumulate as a negative number so that the minimum value fits.
    Int value = 0;
    const Int min = std::numeric_limits<Int>::min();
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c < '0' || c > '9') return false;
        const int d = c - '0';
        if (value < (min + d) / 10) return false;
        value = static_cast<Int>(value * 10 - d);
    }
    if (!negative) {
        if (value == min) return false;
        value = static_cast<Int>(-value);
    }
    out = value;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Amounts

// The digit-by-digit rounding, steps 1 to 11 in order. Negative `places` and values that are not finite are
// conversion failures too; so is a step whose digit text would need an exponent (a `places` of 16
// or more with a fraction to scale up).
double ArredondaValor(int places, double value) {
    try {
        if (places < 0 || !std::isfinite(value)) throw RoundingFailure{};
        // 1.
        const bool negative = value < 0;
        double magnitude = std::fabs(value);
        // 2.
        if (HasExponent(DecimalText(magnitude))) magnitude = 0;
        // 3.
        const double whole = std::trunc(magnitude);
        const double fraction = magnitude - whole;
        // 4. (A fraction below 0.0001 has an exponent in its text; step 6 would discard what is
        // left of it, so it is discarded here directly.)
        std::string digits;
        if (fraction != 0) {
            const std::string text = DecimalText(fraction);
            if (!HasExponent(text) && text.size() > 2) digits = text.substr(2);
        }
        // 5.
        int carry = 0;
        if (fraction > 0.9999999) {
            digits.clear();
            carry = 1;
        }
        // 6.
        if (!digits.empty() && ReadNumber(digits) / std::pow(10.0, static_cast<double>(digits.size())) < 1e-8)
            digits.clear();
        // 7.
        const size_t z = digits.find_first_not_of('0') == std::string::npos ? digits.size()
                                                                            : digits.find_first_not_of('0');
        const size_t L = digits.size();
        const size_t want = static_cast<size_t>(places);
        // 8.
        while (!digits.empty() && digits.size() < want) digits = IntegerText(ReadNumber(digits) * 10);
        if (z > 0 && L < want) digits = digits.substr(0, digits.size() >= z ? digits.size() - z : 0);
        // 9.
        while (digits.size() > want) {
            const char last = digits.back();
            std::string rest = digits.substr(0, digits.size() - 1);
            if (last < '5') {
                digits = rest;
                continue;
            }
            const size_t before = digits.size();
            const std::string raised = rest.empty() ? std::string("1") : IntegerText(ReadNumber(rest) + 1);
            if (raised.size() >= before) {
                carry += 1;
                digits.clear();
                break;
            }
            digits = std::string(before - raised.size() - 1, '0') + raised;
        }
        // 10.
        if (digits.empty()) digits = "0";
        // 11.
        double result = whole + carry + ReadNumber(digits) / std::pow(10.0, static_cast<double>(places));
        if (!std::isfinite(result)) throw RoundingFailure{};
        if (negative) result = -result;
        if (result == 0) result = 0;  // never -0
        return result;
    } catch (const RoundingFailure&) {
        throw Exception("Erro no arredondamento");
    } catch (const std::exception&) {
        throw Exception("Erro no arredondamento");
    }
}

std::string FormataValor(int places, double value) {
    const double rounded = ArredondaValor(places, value);
    const int maxDecimals = std::max(places, 2);
    std::string text(64 + static_cast<size_t>(maxDecimals), '\0');
    const int n = std::snprintf(text.data(), text.size(), "%.*f", maxDecimals, rounded);
    if (n < 0 || static_cast<size_t>(n) >= text.size()) throw Exception("Erro no arredondamento");
    text.resize(static_cast<size_t>(n));
    // Trailing zeros beyond the second decimal are dropped.
    const size_t point = text.find('.');
    size_t keep = text.size();
    while (keep > point + 3 && text[keep - 1] == '0') --keep;
    text.resize(keep);
    return text;
}

std::string FormataValor(int places, Currency value) {
    // Amounts below 10^8 with two places, the common case of every price and total sent: the rounding
    // above, digit by digit from the last of the four exact decimals, done on the integer itself. The
    // decimal text of such an amount's fraction carries no binary artefact that could reach the fourth
    // decimal, so the result is the same text (the tests compare both paths over every fraction).
    constexpr int64_t kLimite = 1'000'000'000'000;  // ten-thousandths of 10^8
    const int64_t bruto = value.raw();
    if (places != 2 || bruto <= -kLimite || bruto >= kLimite) return FormataValor(places, value.toDouble());
    const bool negativo = bruto < 0;
    const int64_t magnitude = negativo ? -bruto : bruto;
    int64_t inteiro = magnitude / 10000;
    int64_t decimais = magnitude % 10000;
    for (int i = 0; i < 2; ++i) {
        const int64_t ultimo = decimais % 10;
        decimais = decimais / 10 + (ultimo >= 5 ? 1 : 0);
    }
    if (decimais == 100) {
        ++inteiro;
        decimais = 0;
    }
    std::string texto = (negativo && (inteiro != 0 || decimais != 0)) ? "-" : "";
    texto += std::to_string(inteiro);
    texto += '.';
    texto += static_cast<char>('0' + decimais / 10);
    texto += static_cast<char>('0' + decimais % 10);
    return texto;
}

// ---------------------------------------------------------------------------------------------
// SQL literals and fixed texts

std::string DataSQL(TDateTime value, bool withTime, bool always) {
    if (!always && value <= 1000) return "null";
    const Parts p = Decode(value);
    std::string s = "'" + Pad(p.d.month, 2) + "/" + Pad(p.d.day, 2) + "/" + Pad(p.d.year, 4);
    if (withTime) s += " " + Pad(p.t.hour, 2) + ":" + Pad(p.t.minute, 2) + ":" + Pad(p.t.second, 2);
    return s + "'";
}

std::string TextoSQL(const std::string& text) {
    if (Trim(text).empty()) return "null";
    std::string s;
    s.reserve(text.size());
    for (char c : text) {
        if (c == '"') continue;
        s += c == '`' ? '\'' : c;
    }
    return QuotedStr(s);
}

std::string InteiroSQL(int32_t value, bool nonPositive) {
    if (value > 0 || nonPositive) return std::to_string(value);
    return "null";
}

std::string DataISO(TDateTime value) {
    const CalendarDate d = DecodeDate(value);
    return Pad(d.year, 4) + "-" + Pad(d.month, 2) + "-" + Pad(d.day, 2);
}

std::string DataHoraArquivo(TDateTime value) {
    const Parts p = Decode(value);
    return Pad(p.d.year, 4) + "-" + Pad(p.d.month, 2) + "-" + Pad(p.d.day, 2) + "_" + Pad(p.t.hour, 2) + "-" +
           Pad(p.t.minute, 2);
}

std::string CortaTexto(const std::string& text, int count) {
    if (count <= 0) return "";
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0;
    for (int n = 0; n < count && i < text.size(); ++n) {
        size_t len = Utf8SequenceLength(p + i, text.size() - i);
        i += len == 0 ? 1 : len;
    }
    return text.substr(0, i);
}

std::string QualificaColunas(const std::string& columns, const std::string& alias) {
    std::string out;
    out.reserve(columns.size() * 2);
    for (char c : columns) {
        if (c == ',')
            out += ", " + alias + ".";
        else
            out += c;
    }
    return out;
}

std::string FormataCPF(const std::string& text) {
    return LayIntoMask(text, "000.000.000-00");
}

std::string FormataCNPJ(const std::string& text) {
    return LayIntoMask(text, "00.000.000/0000-00");
}

bool ContemLetra(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

bool ContemPonto(const std::string& text) {
    return text.find('.') != std::string::npos;
}

std::string SoDigitos(const std::string& text) {
    std::string digits;
    for (const char c : text)
        if (c >= '0' && c <= '9') digits += c;
    return digits;
}

std::string FormataTelefone(const std::string& text) {
    const std::string d = SoDigitos(text);
    if (d.size() == 10) return "0" + d.substr(0, 2) + " " + d.substr(2, 4) + "-" + d.substr(6);
    if (d.size() == 11) return "0" + d.substr(0, 2) + " " + d.substr(2, 5) + "-" + d.substr(7);
    return d;
}

std::string DigitosTelefone(const std::string& text) {
    const std::string d = SoDigitos(text);
    // Area codes never begin with 0: a leading 0 before ten or eleven digits is the trunk prefix.
    if ((d.size() == 11 || d.size() == 12) && d.front() == '0') return d.substr(1);
    return d;
}

// ---------------------------------------------------------------------------------------------
// Regional texts

std::string ShortDate(TDateTime value) {
    const CalendarDate d = DecodeDate(value);
    return Pad(d.day, 2) + "/" + Pad(d.month, 2) + "/" + Pad(d.year, 4);
}

std::string LongTime(TDateTime value) {
    const TimeOfDay t = DecodeTime(value);
    return Pad(t.hour, 2) + ":" + Pad(t.minute, 2) + ":" + Pad(t.second, 2);
}

std::string ShortDateLongTime(TDateTime value) {
    return ShortDate(value) + " " + LongTime(value);
}

TDateTime StrToDateTime(const std::string& text) {
    size_t pos = 0;
    SkipBlanks(text, pos);
    TDateTime date = 0, time = 0;
    bool ok = false;
    size_t p = pos;
    if (ScanDate(text, p, date)) {
        SkipBlanks(text, p);
        if (p < text.size()) {
            ok = ScanTime(text, p, time);
            SkipBlanks(text, p);
        } else {
            ok = true;
        }
    } else {
        p = pos;
        ok = ScanTime(text, p, time);
        SkipBlanks(text, p);
    }
    if (!ok || p != text.size()) throw EConvertError("'" + text + "' is not a valid date and time");
    return Compose(date, time);
}

TDateTime StrToDate(const std::string& text) {
    size_t pos = 0;
    SkipBlanks(text, pos);
    TDateTime date = 0;
    if (!ScanDate(text, pos, date)) throw EConvertError("'" + text + "' is not a valid date");
    SkipBlanks(text, pos);
    if (pos != text.size()) throw EConvertError("'" + text + "' is not a valid date");
    return date;
}

int32_t StrToInt(const std::string& text) {
    int32_t v;
    if (!TryParseInteger(text, v)) throw EConvertError("'" + text + "' is not a valid integer value");
    return v;
}

int64_t StrToInt64(const std::string& text) {
    int64_t v;
    if (!TryParseInteger(text, v)) throw EConvertError("'" + text + "' is not a valid integer value");
    return v;
}

bool TryStrToInt(const std::string& text, int32_t& out) {
    return TryParseInteger(text, out);
}

bool TryStrToInt64(const std::string& text, int64_t& out) {
    return TryParseInteger(text, out);
}

// ---------------------------------------------------------------------------------------------
// Text helpers

std::string Trim(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && IsBlank(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && IsBlank(static_cast<unsigned char>(text[e - 1]))) --e;
    return text.substr(b, e - b);
}

std::string UpperCase(const std::string& text) {
    std::string s = text;
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string LowerCase(const std::string& text) {
    std::string s = text;
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool SameText(const std::string& a, const std::string& b) {
    return UpperCase(a) == UpperCase(b);
}

std::string QuotedStr(const std::string& text) {
    std::string s = "'";
    for (char c : text) {
        if (c == '\'') s += '\'';
        s += c;
    }
    return s + "'";
}

}  // namespace orbelo
