/*
 * Turns property values into text. It has a date-and-time formatter driven by letter runs, a
 * number formatter driven by 0 and # patterns with a comma as decimal mark and a dot between
 * thousands, and a visitor that chooses the conversion from the property's type name.
 */
#include "persistence/untRTTIUtils.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "core/Format.h"

namespace orbelo {

namespace {

// Pads the absolute value with zeros and then puts the sign first, so Pad(-5, 3) gives "-005". A
// value longer than width is never cut: Pad(2024, 2) gives "2024".
std::string Pad(long long value, int width) {
    std::string s = std::to_string(value < 0 ? -value : value);
    while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
    return value < 0 ? "-" + s : s;
}

// Counts how many characters from position i repeat the same letter, ignoring case. For example,
// "yyyy-mm" at 0 gives 4. i must be inside the string.
size_t RunLength(const std::string& f, size_t i) {
    size_t n = 1;
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(f[i])));
    while (i + n < f.size() && std::tolower(static_cast<unsigned char>(f[i + n])) == c) ++n;
    return n;
}

}  // namespace

// Walks the pattern one run at a time. Quoted text is copied without its quotes, and a quote that
// is never closed copies the rest of the pattern.
std::string FormatDateTime(const std::string& format, TDateTime value) {
    const CalendarDate d = DecodeDate(value);
    const TimeOfDay t = DecodeTime(value);
    std::string out;
    bool afterHour = false;
    for (size_t i = 0; i < format.size();) {
        const char raw = format[i];
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(raw)));
        if (raw == '"' || raw == '\'') {
            const size_t end = format.find(raw, i + 1);
            out += format.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            i = end == std::string::npos ? format.size() : end + 1;
            continue;
        }
        const size_t n = RunLength(format, i);
        switch (c) {
            case 'd':
                out += n >= 2 ? Pad(d.day, 2) : std::to_string(d.day);
                break;
            // Right after an hour run, m means minutes. In "dd/mm/yyyy hh:mm" the first mm is the
            // month and the second mm is minutes, because ':' is not a letter and so does not
            // reset afterHour.
            case 'm':
                if (afterHour)
                    out += n >= 2 ? Pad(t.minute, 2) : std::to_string(t.minute);
                else
                    out += n >= 2 ? Pad(d.month, 2) : std::to_string(d.month);
                break;
            case 'y':
                // Three or more y give four digits; one or two give the last two digits, so 2024
                // with "yy" gives "24".
                out += n >= 3 ? Pad(d.year, 4) : Pad(d.year % 100, 2);
                break;
            case 'h':
                out += n >= 2 ? Pad(t.hour, 2) : std::to_string(t.hour);
                break;
            case 'n':
                out += n >= 2 ? Pad(t.minute, 2) : std::to_string(t.minute);
                break;
            case 's':
                out += n >= 2 ? Pad(t.second, 2) : std::to_string(t.second);
                break;
            case 'z':
                out += n >= 3 ? Pad(t.millisecond, 3) : std::to_string(t.millisecond);
                break;
            default:
                // Any other run, such as "/", ":" or a letter not handled above, is copied
                // unchanged.
                out.append(format, i, n);
                break;
        }
        // Every other letter, including an m just written, clears the flag. So in "hh:mm:mm" the
        // last mm is the month again.
        if (c == 'h')
            afterHour = true;
        else if (std::isalpha(static_cast<unsigned char>(c)))
            afterHour = false;
        i += n;
    }
    return out;
}

// Only the section before the first ';' is used. A pattern without 0 or # comes back unchanged.
// For example, "R$ #,##0.00" with -1234.5 has prefix "R$ ", one required integer digit, two
// decimals and thousands grouping. It gives "1234.50", then "1.234" plus ",50", and finally "-R$
// 1.234,50", with the sign placed before the prefix.
std::string FormatFloat(const std::string& format, double value) {
    const std::string f = format.substr(0, format.find(';'));
    const size_t first = f.find_first_of("0#");
    if (first == std::string::npos) return f;
    const size_t last = f.find_last_of("0#");
    const std::string prefix = f.substr(0, first), suffix = f.substr(last + 1);
    const std::string body = f.substr(first, last - first + 1);
    const size_t dot = body.find('.');
    const std::string intPart = body.substr(0, dot),
                      fracPart = dot == std::string::npos ? "" : body.substr(dot + 1);
    const bool thousands = intPart.find(',') != std::string::npos;
    int minInt = 0, minFrac = 0, maxFrac = 0;
    for (char ch : intPart) minInt += ch == '0';
    for (char ch : fracPart) {
        if (ch == '0')
            ++minFrac, ++maxFrac;
        else if (ch == '#')
            ++maxFrac;
    }
    char buf[512];
    // Rounding to maxFrac decimals is done by snprintf on the absolute value.
    std::snprintf(buf, sizeof buf, "%.*f", maxFrac, std::fabs(value));
    std::string digits = buf;
    std::string whole = digits.substr(0, digits.find('.'));
    std::string frac = maxFrac > 0 ? digits.substr(digits.find('.') + 1) : "";
    while (static_cast<int>(frac.size()) > minFrac && frac.back() == '0') frac.pop_back();
    // A lone zero is dropped when the integer part has no '0': "#.##" with 0.5 gives ",5".
    if (whole == "0" && minInt == 0) whole.clear();
    while (static_cast<int>(whole.size()) < minInt) whole.insert(whole.begin(), '0');
    if (thousands)
        for (int pos = static_cast<int>(whole.size()) - 3; pos > 0; pos -= 3) whole.insert(pos, ".");
    // The minus sign appears only when a nonzero digit survives rounding, so -0.004 with "0.00"
    // gives "0,00".
    const bool negative = value < 0 && (whole.find_first_not_of("0.") != std::string::npos ||
                                        frac.find_first_not_of('0') != std::string::npos);
    std::string number = whole + (frac.empty() ? "" : "," + frac);
    return (negative ? "-" : "") + prefix + number + suffix;
}

// Uses 15 significant digits. In the exponent, a '+' sign and leading zeros are removed and a '-'
// sign is kept. The decimal point becomes a comma. For example, 1.5 gives "1,5", 1e20 gives "1E20"
// and 1e-7 gives "1E-7".
std::string FloatToStr(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15G", value);
    std::string s = buf;
    const size_t e = s.find('E');
    if (e != std::string::npos) {
        std::string mant = s.substr(0, e), exp = s.substr(e + 1);
        const bool neg = !exp.empty() && exp[0] == '-';
        if (!exp.empty() && (exp[0] == '-' || exp[0] == '+')) exp.erase(0, 1);
        while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
        s = mant + "E" + (neg ? "-" : "") + exp;
    }
    for (char& ch : s)
        if (ch == '.') ch = ',';
    return s;
}

// The visitor is chosen by the alternative the value holds, and the type name is compared ignoring
// case. A bool gives "True" or "False" only for the type "boolean". A Currency is converted to
// double and formatted as a double. Without a custom format, a datetime whose time part is 0 shows
// only the date.
std::string TRTTIUtils::TValueAsString(const TValue& Value, const std::string& PropertyType,
                                       const std::string& CustomFormat) {
    struct Visitor {
        const std::string& type;
        const std::string& fmt;
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(int32_t v) const { return std::to_string(v); }
        std::string operator()(int64_t v) const { return std::to_string(v); }
        std::string operator()(const std::string& v) const { return v; }
        std::string operator()(bool v) const {
            if (SameText(type, "boolean")) return v ? "True" : "False";
            return "(enumeration)";
        }
        std::string operator()(Currency v) const { return (*this)(v.toDouble()); }
        std::string operator()(double v) const {
            if (SameText(type, "datetime")) {
                if (!fmt.empty()) return FormatDateTime(fmt, v);
                return TimeOf(v) == 0 ? ShortDate(v) : ShortDateLongTime(v);
            }
            if (SameText(type, "date"))
                return fmt.empty() ? ShortDate(DateOf(v)) : FormatDateTime(fmt, DateOf(v));
            if (SameText(type, "time"))
                return fmt.empty() ? LongTime(TimeOf(v)) : FormatDateTime(fmt, TimeOf(v));
            return fmt.empty() ? FloatToStr(v) : FormatFloat(fmt, v);
        }
        // A null entity gives an empty string; any other entity gives its unit name, a dot and its
        // class name.
        std::string operator()(const TEntity* v) const {
            if (v == nullptr) return {};
            return v->entityInfo().unitName() + "." + v->ClassName();
        }
    };
    return std::visit(Visitor{PropertyType, CustomFormat}, Value);
}

// Reads the property through its getter and converts each alternative into a TValue. An empty
// value stays empty.
TValue TRTTIUtils::PropertyValue(const TEntity& obj, const PropertyInfo& property) {
    const PropValue v = property.get(obj);
    return std::visit(
        [](const auto& x) -> TValue {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return std::monostate{};
            else
                return TValue(x);
        },
        v);
}

}  // namespace orbelo
