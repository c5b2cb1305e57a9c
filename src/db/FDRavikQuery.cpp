/*
 * Runs SQL through the Firebird object API behind the TFDRavikQuery, Field, Param and SqlLines
 * interface. ":name" markers in the text become "?" and are matched case-insensitively to Param
 * objects. Each run builds an input message from those parameters and decodes result rows into
 * Value vectors that Field converts on demand. run is the one path behind Open and ExecSQL. With
 * Unidirectional and rows wanted, it counts the rows and opens a forward-only Cursor that owns its
 * snapshot transaction and hands rows out in batches through fetch and readAhead. Otherwise every
 * row is read into rows_ inside a StatementTransaction committed before run returns, and
 * KeepPrepared lets a statement prepared once be reused for the same text on the same attachment.
 */
#include "db/FDRavikQuery.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <utility>

#include "core/Format.h"
#include "core/Text.h"
#include "db/FbApi.h"

namespace orbelo::db {

using namespace Firebird;

namespace {

// FromIsc subtracts this day and ToIsc adds it back, so TDateTime day 0 and this ISC_DATE stand
// for the same day.
constexpr ISC_DATE kDayZero = 15018;         // 30 December 1899 counted from 17 November 1858
constexpr int64_t kTicksPerDay = 864000000;  // ISC_TIME counts 1/10000 s
constexpr unsigned kMaxVarying = 32765;      // longest text a message field can carry
constexpr unsigned kBlobSegment = 32768;     // bytes per blob segment written

// Multiplies n times with no overflow check; exact for n from 0 to 18, and any n of zero or less
// gives 1.
int64_t Pow10(int n) {
    int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// Divides by a power of ten, rounding half away from zero.
int64_t DivRound(int64_t v, int64_t d) {
    // The / and % operators truncate toward zero, so q is the truncated quotient and r keeps the
    // sign of v.
    int64_t q = v / d;
    const int64_t r = v % d;
    // Compares twice the remainder's magnitude with d. For v = -25 and d = 10, q is -2 and r is
    // -5; 10 >= 10 moves q to -3. For v = 24, 8 < 10 leaves 2.
    if (2 * (r < 0 ? -r : r) >= d) q += v < 0 ? -1 : 1;
    return q;
}

// The date counts days from the day zero and the time becomes a fraction of a day. kDayZero + 1 at
// a quarter of kTicksPerDay gives 1.25.
TDateTime FromIsc(ISC_DATE date, ISC_TIME time) {
    const double days = static_cast<double>(date) - kDayZero;
    const double frac = static_cast<double>(time) / kTicksPerDay;
    // Before the day zero the time of day still counts forwards: -1.25 is 29/12/1899 06:00.
    return days >= 0 ? days + frac : days - frac;
}

// The inverse of FromIsc. trunc goes toward zero and the fraction is taken as a magnitude, so
// -1.25 gives day -1 with 6:00, the same pair FromIsc turns back into -1.25.
ISC_TIMESTAMP ToIsc(TDateTime value) {
    const double days = std::trunc(value);
    const double frac = std::fabs(value - days);
    int64_t ticks = std::llround(frac * kTicksPerDay);
    int64_t day = static_cast<int64_t>(days);
    // Rounding to ticks can reach a whole day, e.g. a fraction of 0.9999999999999; the day is then
    // carried so the time stays below kTicksPerDay.
    if (ticks >= kTicksPerDay) {
        ticks -= kTicksPerDay;
        day += 1;
    }
    ISC_TIMESTAMP ts;
    ts.timestamp_date = static_cast<ISC_DATE>(day + kDayZero);
    ts.timestamp_time = static_cast<ISC_TIME>(ticks);
    return ts;
}

// General format with 15 significant digits, independent of locale: 0.1 gives "0.1" and 1e20 gives
// "1e+20".
std::string FloatText(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    return std::string(buf, r.ptr);
}

// A single-precision column as the decimal it shows (1.1f reads as 1.1, not 1.10000002384).
double FloatColumnValue(float f) {
    // to_chars of a float writes the shortest text that reads back as the same float; parsing that
    // text as a double gives the decimal the column shows. If parsing fails, d keeps the widened
    // float.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, f);
    double d = f;
    std::from_chars(buf, r.ptr, d);
    return d;
}

// An exact decimal from an integer and a power-of-ten scale. For v = -12345 and scale -2 the
// result is "-123.45"; for 1200 and -3 it is "1.2" after trailing zeros go; for 5 and -3 it is
// "0.005".
std::string ScaledText(int64_t v, int scale) {
    if (scale >= 0) return std::to_string(v * Pow10(scale));
    // The magnitude is taken as unsigned so the smallest int64 does not overflow on negation.
    const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    const auto d = static_cast<uint64_t>(Pow10(-scale));
    std::string frac = std::to_string(mag % d);
    // Restores the leading zeros of the fraction: 5 % 1000 is "5", padded to "005".
    frac.insert(0, static_cast<size_t>(-scale) - frac.size(), '0');
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    std::string text = (v < 0 ? "-" : "") + std::to_string(mag / d);
    return frac.empty() ? text : text + "." + frac;
}

// The nearest double, not an exact value: 1 at scale -1 gives 0.1 as a binary approximation.
double ScaledDouble(int64_t v, int scale) {
    return scale >= 0 ? static_cast<double>(v) * static_cast<double>(Pow10(scale))
                      : static_cast<double>(v) / static_cast<double>(Pow10(-scale));
}

// Reads a decimal number with "." or "," as the decimal separator.
double ParseFloat(const std::string& text) {
    // Blanks are trimmed, commas become dots, and a leading "+" is dropped before from_chars,
    // which would reject it. "1,5" reads as 1.5, while "1,000.5" becomes "1.000.5" and throws.
    std::string t = Trim(text);
    std::replace(t.begin(), t.end(), ',', '.');
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    double v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole trimmed text must be consumed, so an empty text or trailing characters such as
    // "1.5x" throw.
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size())
        throw EConvertError("'" + text + "' is not a valid floating point value");
    return v;
}

int64_t RoundToInt64(double v, const std::string& shown) {
    const double r = std::round(v);  // half away from zero
    // Written as the negation of the in-range test so that NaN also fails and throws. The bounds
    // are -2^63 inclusive and 2^63 exclusive.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        throw EConvertError("'" + shown + "' is not a valid integer value");
    return static_cast<int64_t>(r);
}

std::string DateText(TDateTime v) {
    // A value with no time part shows only its date.
    return TimeOf(v) == 0 ? ShortDate(v) : ShortDateLongTime(v);
}

// A fixed year-month-day text with milliseconds, independent of locale, sent for the server to
// convert.
std::string IsoDateTimeText(TDateTime v) {
    const CalendarDate d = DecodeDate(v);
    const TimeOfDay t = DecodeTime(v);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year, d.month, d.day, t.hour,
                  t.minute, t.second, t.millisecond);
    return buf;
}

// ":name" markers outside literals and comments become "?"; the names are returned in order.
std::string ReplaceMarkers(const std::string& sql, std::vector<std::string>& names) {
    auto nameStart = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; };
    auto nameChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
    };
    std::string out;
    out.reserve(sql.size());
    const size_t n = sql.size();
    size_t i = 0;
    while (i < n) {
        const char c = sql[i];
        size_t j = i + 1;
        if (c == '\'' || c == '"') {
            while (j < n) {
                if (sql[j] == c) {
                    // A doubled quote inside a quoted run is the quote itself, so the run
                    // continues past it. An unterminated quote runs to the end of the text.
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
        } else if (c == '-' && j < n && sql[j] == '-') {
            // j stops at the newline, so the newline is copied as an ordinary character by the
            // next step. A comment with no newline ends the text.
            j = sql.find('\n', i);
            if (j == std::string::npos) j = n;
        } else if (c == '/' && j < n && sql[j] == '*') {
            j = sql.find("*/", i + 2);
            j = j == std::string::npos ? n : j + 2;
        } else if (c == ':' && j < n && nameStart(sql[j])) {
            while (j < n && nameChar(sql[j])) ++j;
            // The name is the characters after the colon; nameChar also takes digits and '$' after
            // the first character.
            names.push_back(sql.substr(i + 1, j - i - 1));
            out += '?';
            i = j;
            continue;
        }
        out.append(sql, i, j - i);
        i = j;
    }
    return out;
}

// The bytes a parameter sends as text (to a text or blob field, or for the server to convert).
std::string ParamBytes(const Param& p, const std::string& charset) {
    const Value& v = p.value();
    switch (v.kind) {
        case Value::Kind::Text:
        case Value::Kind::Blob:
            return p.textIsUtf8() ? Utf8ToCodePage(v.bytes, charset) : v.bytes;
        case Value::Kind::Integer:
            return std::to_string(v.i);
        case Value::Kind::Scaled:
            return ScaledText(v.i, v.scale);
        case Value::Kind::Float:
            return FloatText(v.f);
        case Value::Kind::DateTime:
        case Value::Kind::Time:
            return IsoDateTimeText(v.f);
        case Value::Kind::Null:
            break;
    }
    return {};
}

// Firebird's character set id for OCTETS, compared with a column's charSet when fixed-length text
// is decoded.
constexpr unsigned kCharSetOctets = 1;

// One result column as the output metadata describes it. offset and nullOffset locate its data and
// its 16-bit null flag inside the row buffer.
struct Column {
    std::string name;
    unsigned type = 0;
    int scale = 0;
    unsigned length = 0;
    unsigned charSet = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

std::vector<Column> Describe(Firebird::ThrowStatusWrapper* st, IMessageMetadata* meta,
                             const std::string& charset) {
    std::vector<Column> cols(meta->getCount(st));
    for (unsigned i = 0; i < cols.size(); ++i) {
        Column& c = cols[i];
        // The alias is converted from the connection's character set to UTF-8, so column names
        // compare as UTF-8 in FieldByName.
        c.name = CodePageToUtf8(meta->getAlias(st, i), charset);
        // Clearing the low bit, which marks a nullable type, leaves the base SQL_ type the
        // decoding switch compares with.
        c.type = meta->getType(st, i) & ~1u;
        c.scale = meta->getScale(st, i);
        c.length = meta->getLength(st, i);
        c.charSet = meta->getCharSet(st, i);
        c.offset = meta->getOffset(st, i);
        c.nullOffset = meta->getNullOffset(st, i);
    }
    return cols;
}

template <class T>
T Load(const unsigned char* p) {
    // memcpy reads at any alignment, since message offsets need not suit T.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void Store(unsigned char* p, const T& v) {
    std::memcpy(p, &v, sizeof v);
}

// Reads the whole blob inside the given transaction, appending segment by segment. RESULT_SEGMENT
// means a segment was longer than the buffer and the rest follows in the next call; any other
// result ends the loop.
std::string ReadBlob(Firebird::ThrowStatusWrapper* st, IAttachment* att, ITransaction* tra, ISC_QUAD id) {
    fb::Handle<IBlob> blob(att->openBlob(st, tra, &id, 0, nullptr));
    std::string data;
    // One buffer for every blob this thread reads, left uninitialised: only what a segment fills is used.
    constexpr unsigned kSegment = 65535;
    static thread_local const std::unique_ptr<char[]> buffer(new char[kSegment]);
    for (;;) {
        unsigned got = 0;
        const int r = blob->getSegment(st, kSegment, buffer.get(), &got);
        if (r != IStatus::RESULT_OK && r != IStatus::RESULT_SEGMENT) break;
        data.append(buffer.get(), got);
    }
    blob->close(st);
    blob.forget();
    return data;
}

// Creates a new blob in the transaction and writes the data in kBlobSegment pieces: 70000 bytes go
// as 32768, 32768 and 4464. Empty data writes no segment. The id that createBlob fills is what the
// input message carries.
ISC_QUAD WriteBlob(Firebird::ThrowStatusWrapper* st, IAttachment* att, ITransaction* tra,
                   const std::string& data) {
    ISC_QUAD id{};
    fb::Handle<IBlob> blob(att->createBlob(st, tra, &id, 0, nullptr));
    for (size_t pos = 0; pos < data.size(); pos += kBlobSegment) {
        const size_t len = std::min<size_t>(kBlobSegment, data.size() - pos);
        blob->putSegment(st, static_cast<unsigned>(len), data.data() + pos);
    }
    blob->close(st);
    blob.forget();
    return id;
}

// Scale 0 gives a plain integer. Any other scale keeps the exact integer with it, so a
// NUMERIC(9,2) 12.34 arrives as 1234 with scale -2.
Value IntegerValue(int64_t i, int scale) {
    Value v;
    v.kind = scale == 0 ? Value::Kind::Integer : Value::Kind::Scaled;
    v.i = i;
    v.scale = scale;
    return v;
}

std::vector<Value> DecodeRow(Firebird::ThrowStatusWrapper* st, IAttachment* att, ITransaction* tra,
                             const std::vector<Column>& cols, const unsigned char* buf) {
    // Every Value starts default-constructed; a column whose null flag is set is left that way.
    std::vector<Value> row(cols.size());
    for (size_t k = 0; k < cols.size(); ++k) {
        const Column& c = cols[k];
        Value& v = row[k];
        // The null indicator is a 16-bit flag, nonzero for null.
        if (Load<int16_t>(buf + c.nullOffset) != 0) continue;
        const unsigned char* p = buf + c.offset;
        switch (c.type) {
            case SQL_SHORT:
                v = IntegerValue(Load<int16_t>(p), c.scale);
                break;
            case SQL_LONG:
                v = IntegerValue(Load<int32_t>(p), c.scale);
                break;
            case SQL_INT64:
                v = IntegerValue(Load<int64_t>(p), c.scale);
                break;
            case SQL_FLOAT:
                v.kind = Value::Kind::Float;
                v.f = FloatColumnValue(Load<float>(p));
                break;
            case SQL_DOUBLE:
            case SQL_D_FLOAT:
                // A dialect-1 NUMERIC wider than 9 digits: the double is the value, the scale is a hint.
                v.kind = Value::Kind::Float;
                v.f = Load<double>(p);
                break;
            case SQL_TIMESTAMP: {
                const auto ts = Load<ISC_TIMESTAMP>(p);
                v.kind = Value::Kind::DateTime;
                v.f = FromIsc(ts.timestamp_date, ts.timestamp_time);
                break;
            }
            case SQL_TYPE_DATE:
                v.kind = Value::Kind::DateTime;
                v.f = FromIsc(Load<ISC_DATE>(p), 0);
                break;
            case SQL_TYPE_TIME:
                v.kind = Value::Kind::Time;
                // A time of day alone becomes the fraction of a day, with no date part: 6:00 is
                // 0.25.
                v.f = static_cast<double>(Load<ISC_TIME>(p)) / kTicksPerDay;
                break;
            case SQL_TEXT: {
                // A fixed-length text comes padded with blanks up to its length: read without them
                // (binary text, character set OCTETS, is padded with zero bytes and kept whole).
                v.kind = Value::Kind::Text;
                size_t tamanho = c.length;
                if (c.charSet != kCharSetOctets)
                    while (tamanho > 0 && p[tamanho - 1] == ' ') --tamanho;
                v.bytes.assign(reinterpret_cast<const char*>(p), tamanho);
                break;
            }
            case SQL_VARYING:
                v.kind = Value::Kind::Text;
                // A varying field is a 16-bit length followed by that many bytes.
                v.bytes.assign(reinterpret_cast<const char*>(p + 2), Load<uint16_t>(p));
                break;
            case SQL_BLOB:
                v.kind = Value::Kind::Blob;
                // The blob is read at once in the same transaction as the row, so the Value holds
                // its contents, not its id.
                v.bytes = ReadBlob(st, att, tra, Load<ISC_QUAD>(p));
                break;
            case SQL_BOOLEAN:
                // A boolean becomes the integer 0 or 1.
                v = IntegerValue(*p ? 1 : 0, 0);
                break;
            case SQL_NULL:
                break;
            default:
                // Any other type stops the whole row with an error that names the column and its
                // type code.
                throw EDatabaseError("Column '" + c.name + "' has a type this program does not read (" +
                                     std::to_string(c.type) + ")");
        }
    }
    return row;
}

bool IsText(unsigned type) {
    return type == SQL_TEXT || type == SQL_VARYING;
}

// The input message: the statement's parameters as described, each non-null value sent in the type of
// its own kind so that the server converts it to what the statement expects (text to number, integer
// to text, date-time to timestamp or text); text and blob fields get text.
struct InputMessage {
    fb::Handle<IMessageMetadata> meta;
    std::vector<unsigned char> buffer;
    unsigned char* data() { return buffer.empty() ? nullptr : buffer.data(); }
};

// Two passes over the described parameters. The first rewrites each one's type through a metadata
// builder and keeps the converted text of text and blob values. The second fills a zeroed buffer
// at the offsets of the built metadata. params must hold at least count entries;
// CheckParameterCount runs before every call.
InputMessage BuildInput(Firebird::ThrowStatusWrapper* st, IAttachment* att, ITransaction* tra,
                        IMessageMetadata* described, const std::vector<const Param*>& params,
                        const std::string& charset) {
    InputMessage in;
    const unsigned count = described->getCount(st);
    if (count == 0) return in;

    fb::Handle<IMetadataBuilder> builder(described->getBuilder(st));
    std::vector<std::string> text(count);
    std::vector<bool> blob(count);
    for (unsigned i = 0; i < count; ++i) {
        const Param& p = *params[i];
        const Value& v = p.value();
        // The statement's own type, with the nullable bit cleared, decides only whether the value
        // goes as a blob and which character set text uses.
        const unsigned target = described->getType(st, i) & ~1u;
        blob[i] = target == SQL_BLOB;
        // A null value and a blob target skip the builder, so their described type stays.
        if (v.IsNull()) continue;
        if (blob[i]) {
            text[i] = ParamBytes(p, charset);
            continue;
        }
        // The defaults send a 64-bit integer. A Scaled value keeps its exact integer with its
        // scale: a currency 12.5 goes as 125000 at scale -4.
        unsigned type = SQL_INT64;
        unsigned length = 8;
        int scale = 0;
        unsigned cs = 0;
        switch (v.kind) {
            case Value::Kind::Integer:
                break;
            case Value::Kind::Scaled:
                scale = v.scale;
                break;
            case Value::Kind::Float:
                type = SQL_DOUBLE;
                break;
            case Value::Kind::DateTime:
            case Value::Kind::Time:
                type = SQL_TIMESTAMP;
                length = sizeof(ISC_TIMESTAMP);
                break;
            case Value::Kind::Text:
            case Value::Kind::Blob:
                text[i] = ParamBytes(p, charset);
                if (text[i].size() > kMaxVarying)
                    throw EDatabaseError("Parameter '" + p.Name() + "' is too long (" +
                                         std::to_string(text[i].size()) + " bytes)");
                type = SQL_VARYING;
                // The declared length is at least 1, so an empty text still declares a one-byte
                // field while its stored length of 0 sends an empty value.
                length = std::max<unsigned>(1, static_cast<unsigned>(text[i].size()));
                // Text bound for a text column takes that column's character set. Bound for any
                // other type it goes with character set 0 for the server to convert.
                cs = IsText(target) ? described->getCharSet(st, i) : 0;
                break;
            case Value::Kind::Null:
                break;
        }
        // The nullable bit is set so the null flag written in the second pass is read.
        builder->setType(st, i, type | 1);
        builder->setLength(st, i, length);
        builder->setScale(st, i, scale);
        builder->setSubType(st, i, 0);
        builder->setCharSet(st, i, cs);
    }
    in.meta.reset(builder->getMetadata(st));
    // The buffer is zeroed before filling, so any byte not written stays zero.
    in.buffer.assign(in.meta->getMessageLength(st), 0);

    for (unsigned i = 0; i < count; ++i) {
        const Value& v = params[i]->value();
        unsigned char* base = in.buffer.data();
        // Firebird reads -1 as null and 0 as a value present.
        const int16_t isNull = v.IsNull() ? -1 : 0;
        Store(base + in.meta->getNullOffset(st, i), isNull);
        if (v.IsNull()) continue;
        unsigned char* p = base + in.meta->getOffset(st, i);
        if (blob[i]) {
            // The blob is created now, inside the statement's transaction, and only its id goes
            // into the message.
            Store(p, WriteBlob(st, att, tra, text[i]));
            continue;
        }
        // Switches on the built type, so SQL_INT64 covers both Integer and Scaled values; the
        // scale is already in the metadata.
        switch (in.meta->getType(st, i) & ~1u) {
            case SQL_INT64:
                Store(p, static_cast<int64_t>(v.i));
                break;
            case SQL_DOUBLE:
                Store(p, v.f);
                break;
            case SQL_TIMESTAMP:
                Store(p, ToIsc(v.f));
                break;
            case SQL_VARYING:
                Store(p, static_cast<uint16_t>(text[i].size()));
                std::memcpy(p + 2, text[i].data(), text[i].size());
                break;
        }
    }
    return in;
}

}  // namespace

// ---- SqlLines

void SqlLines::SetText(const std::string& text) {
    // Splits at each "\n" and drops a "\r" before it. One empty line left after a final newline is
    // dropped. "a\r\nb\n" gives {"a", "b"}, and an empty text gives no lines.
    lines_.clear();
    size_t start = 0;
    for (;;) {
        const size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines_.push_back(std::move(line));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    if (!lines_.empty() && lines_.back().empty()) lines_.pop_back();
}

// Joins the lines with "\n", so "\r" and a final newline do not come back.
std::string SqlLines::Text() const {
    std::string text;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (i) text += '\n';
        text += lines_[i];
    }
    return text;
}

// ---- Field

bool Field::IsNull() const {
    // A field with no value is the column of a query with no current row, and reads as null.
    return !value_ || value_->IsNull();
}

// Null gives 0. A Scaled value divides with rounding, so 125 at scale -1 gives 13. Floats and
// date-times round half away from zero. Text and blob are converted by StrToInt64.
int64_t Field::AsLargeInt() const {
    if (IsNull()) return 0;
    const Value& v = *value_;
    switch (v.kind) {
        case Value::Kind::Integer:
            return v.i;
        case Value::Kind::Scaled:
            return v.scale < 0 ? DivRound(v.i, Pow10(-v.scale)) : v.i * Pow10(v.scale);
        case Value::Kind::Float:
        case Value::Kind::DateTime:
        case Value::Kind::Time:
            return RoundToInt64(v.f, FloatText(v.f));
        case Value::Kind::Text:
        case Value::Kind::Blob:
            return StrToInt64(AsString());
        case Value::Kind::Null:
            break;
    }
    return 0;
}

int32_t Field::AsInteger() const {
    const int64_t v = AsLargeInt();
    // The 64-bit result must fit 32 bits, or the call throws.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        throw EConvertError("'" + std::to_string(v) + "' is not a valid integer value");
    return static_cast<int32_t>(v);
}

double Field::AsFloat() const {
    if (IsNull()) return 0;
    const Value& v = *value_;
    switch (v.kind) {
        case Value::Kind::Integer:
            return static_cast<double>(v.i);
        case Value::Kind::Scaled:
            return ScaledDouble(v.i, v.scale);
        case Value::Kind::Float:
        case Value::Kind::DateTime:
        case Value::Kind::Time:
            return v.f;
        case Value::Kind::Text:
        case Value::Kind::Blob:
            return ParseFloat(AsString());
        case Value::Kind::Null:
            break;
    }
    return 0;
}

// Currency counts ten-thousandths, so a Scaled value is rescaled exactly. 1234 at scale -2 becomes
// raw 123400; scale -6 divides by 100 with rounding. Every other kind goes through a double.
Currency Field::AsCurrency() const {
    if (IsNull()) return Currency();
    const Value& v = *value_;
    switch (v.kind) {
        case Value::Kind::Integer:
            return Currency::FromInt(v.i);
        case Value::Kind::Scaled:
            // Exact: ten-thousandths are the scale -4.
            return Currency::FromRaw(v.scale <= -4 ? DivRound(v.i, Pow10(-4 - v.scale))
                                                   : v.i * Pow10(4 + v.scale));
        default:
            return Currency::FromDouble(AsFloat());
    }
}

TDateTime Field::AsDateTime() const {
    if (IsNull()) return 0;
    const Value& v = *value_;
    // Text is parsed as a date-time. Every other kind is taken as a day count through AsFloat, so
    // the integer 1 reads as day 1.
    if (v.kind == Value::Kind::Text || v.kind == Value::Kind::Blob) return StrToDateTime(AsString());
    return AsFloat();
}

std::string Field::AsString() const {
    if (IsNull()) return {};
    const Value& v = *value_;
    switch (v.kind) {
        case Value::Kind::Integer:
            return std::to_string(v.i);
        case Value::Kind::Scaled:
            return ScaledText(v.i, v.scale);
        case Value::Kind::Float:
            return FloatText(v.f);
        case Value::Kind::DateTime:
            return DateText(v.f);
        case Value::Kind::Time:
            return LongTime(v.f);
        case Value::Kind::Text:
        case Value::Kind::Blob:
            // The stored bytes are in the connection's character set and come back as UTF-8. With
            // no character set known, an empty name is passed.
            return CodePageToUtf8(v.bytes, charset_ ? *charset_ : std::string());
        case Value::Kind::Null:
            break;
    }
    return {};
}

std::string Field::AsBytes() const {
    if (IsNull()) return {};
    // Text and blob give their stored bytes with no character set conversion. Every other kind
    // gives its AsString text.
    if (value_->kind == Value::Kind::Text || value_->kind == Value::Kind::Blob) return value_->bytes;
    return AsString();
}

// ---- Param

void Param::SetInteger(int32_t v) {
    SetLargeInt(v);
}

void Param::SetLargeInt(int64_t v) {
    // Each setter starts from a fresh Value, so a scale or bytes from an earlier kind do not
    // linger, and marks the parameter assigned.
    value_ = Value{};
    value_.kind = Value::Kind::Integer;
    value_.i = v;
    assigned_ = true;
}

void Param::SetFloat(double v) {
    value_ = Value{};
    value_.kind = Value::Kind::Float;
    value_.f = v;
    assigned_ = true;
}

void Param::SetCurrency(Currency v) {
    value_ = Value{};
    value_.kind = Value::Kind::Scaled;
    value_.i = v.raw();
    // The raw ten-thousandths with scale -4 keep the currency exact down to the input message.
    value_.scale = -4;
    assigned_ = true;
}

void Param::SetDateTime(TDateTime v) {
    value_ = Value{};
    value_.kind = Value::Kind::DateTime;
    value_.f = v;
    assigned_ = true;
}

void Param::SetString(const std::string& utf8) {
    value_ = Value{};
    value_.kind = Value::Kind::Text;
    value_.bytes = utf8;
    // Marks the text as UTF-8, so ParamBytes converts it to the connection's character set.
    utf8_ = true;
    assigned_ = true;
}

void Param::SetBytes(const std::string& raw) {
    value_ = Value{};
    value_.kind = Value::Kind::Text;
    value_.bytes = raw;
    // Raw bytes are sent unconverted.
    utf8_ = false;
    assigned_ = true;
}

void Param::Clear() {
    // A cleared parameter is null yet counts as assigned, so run accepts it and sends NULL.
    value_ = Value{};
    assigned_ = true;
}

// ---- TFDRavikQuery

TFDRavikQuery::TFDRavikQuery(Connection& connection) : connection_(&connection) {}

namespace {

// What a prepared statement is: its kind, its parameters and its result columns, described once.
struct StatementShape {
    // The statement type as getType reports it, compared with the isc_info_sql_stmt_ kinds.
    unsigned type = 0;
    fb::Handle<IMessageMetadata> in;
    fb::Handle<IMessageMetadata> out;
    // outCount is the number of result columns, and outLength is the size in bytes of one row
    // buffer.
    unsigned outCount = 0;
    unsigned outLength = 0;
    std::vector<Column> columns;
};

StatementShape DescribeStatement(Firebird::ThrowStatusWrapper* st, IStatement* stmt, const std::string& charset) {
    StatementShape shape;
    shape.type = stmt->getType(st);
    shape.in.reset(stmt->getInputMetadata(st));
    shape.out.reset(stmt->getOutputMetadata(st));
    shape.outCount = shape.out->getCount(st);
    shape.outLength = shape.out->getMessageLength(st);
    shape.columns = Describe(st, shape.out.get(), charset);
    return shape;
}

// A statement run with as many values as its text names parameters.
void CheckParameterCount(Firebird::ThrowStatusWrapper* st, const StatementShape& shape, size_t named) {
    // With ParamCheck off, no names are found, so a statement whose text still has parameters
    // fails here.
    const unsigned expected = shape.in->getCount(st);
    if (expected != named)
        throw EDatabaseError("The statement expects " + std::to_string(expected) +
                             " parameter(s) but its text names " + std::to_string(named));
}

}  // namespace

// The statement kept for KeepPrepared, with the text and the attachment it was prepared for.
struct TFDRavikQuery::Prepared {
    // Reuse needs the same database text and an attachment value equal to the connection's
    // attachments at the time of the run.
    fb::Handle<IStatement> statement;
    std::string text;
    uint64_t attachment = 0;
    StatementShape shape;
};

// The forward-only result: its snapshot, the statement, the open result set and the buffer of one row.
// Members go in reverse order: the result set, then the statement, then the snapshot.
struct TFDRavikQuery::Cursor {
    // Compared with the connection's attachments before each read-ahead, so a result whose
    // connection was reopened is not read.
    uint64_t attachment = 0;
    fb::Handle<ITransaction> snapshot;
    fb::Handle<IStatement> statement;
    fb::Handle<IResultSet> results;
    StatementShape shape;
    std::vector<unsigned char> buffer;
    // Rows read ahead of the one the caller is on: the engine reads a few rows in one go, with its
    // code and data still in the processor's caches, instead of one row between two requests of the
    // caller. A failure met while reading ahead waits until the rows before it have been handed out.
    std::deque<std::vector<Value>> ahead;
    // Held until fetch has handed out every row read before the failure, then rethrown once.
    std::exception_ptr failure;
};

TFDRavikQuery::~TFDRavikQuery() = default;

void TFDRavikQuery::Open() {
    run(true);
}

void TFDRavikQuery::ExecSQL() {
    run(false);
}

void TFDRavikQuery::Close() {
    // Drops every result state, which releases the cursor and its handles. Parameters and the kept
    // prepared statement stay.
    active_ = false;
    current_ = 0;
    position_ = 0;
    recordCount_ = 0;
    cursor_.reset();
    columns_.clear();
    rows_.clear();
}

void TFDRavikQuery::First() {
    // A buffered result rewinds freely. A forward result only allows First before the first Next.
    if (cursor_ && position_ > 0)
        throw EDatabaseError("The result is read forward only: it cannot go back to its first row");
    current_ = 0;
}

void TFDRavikQuery::Next() {
    // In forward mode rows_ holds only the current row at index 0, so current_ stays 0 and
    // position_ counts the moves. An empty rows_ is Eof.
    if (cursor_) {
        if (rows_.empty()) return;
        ++position_;
        fetch();
        return;
    }
    // current_ stops at rows_.size(), which is what Eof tests.
    if (current_ < rows_.size()) ++current_;
}

void TFDRavikQuery::fetch() {
    Cursor& k = *cursor_;
    // Refills only when the read-ahead rows are used up, the result set is still open and no
    // failure is pending.
    if (k.ahead.empty() && k.results && !k.failure) readAhead();
    if (!k.ahead.empty()) {
        rows_.resize(1);
        rows_[0] = std::move(k.ahead.front());
        k.ahead.pop_front();
        return;
    }
    // No row left: rows_ is cleared so Eof holds, and a pending failure is rethrown once.
    rows_.clear();
    if (k.failure) std::rethrow_exception(std::exchange(k.failure, nullptr));
}

// Reads up to kRowsAhead rows into the Cursor. At the end of the result it closes the result set,
// frees the statement and commits the snapshot. Any exception releases all three handles and is
// stored for fetch instead of being thrown here.
void TFDRavikQuery::readAhead() {
    // A few dozen rows: enough for the caches, little memory whatever the rows hold.
    constexpr size_t kRowsAhead = 64;
    Cursor& k = *cursor_;
    Connection::Impl& c = connection_->impl();
    try {
        fb::Guard(
            [&] {
                // The attachment value recorded when the cursor opened must still be the
                // connection's.
                if (!c.attachment || k.attachment != c.attachments)
                    throw EDatabaseError("The connection of the result was closed while it was read");
                fb::Status status;
                Firebird::ThrowStatusWrapper* st = status.get();
                while (k.ahead.size() < kRowsAhead) {
                    if (k.results->fetchNext(st, k.buffer.data()) != IStatus::RESULT_OK) {
                        // The last row read: the snapshot ends now rather than with the query.
                        k.results->close(st);
                        k.results.forget();
                        k.statement->free(st);
                        k.statement.forget();
                        k.snapshot->commit(st);
                        k.snapshot.forget();
                        return;
                    }
                    k.ahead.push_back(
                        DecodeRow(st, c.attachment.get(), k.snapshot.get(), k.shape.columns, k.buffer.data()));
                }
            },
            c.params.charset);
    } catch (...) {
        k.results.reset();
        k.statement.reset();
        k.snapshot.reset();
        k.failure = std::current_exception();
    }
}

// Opens a forward result in its own snapshot. The rows are counted first in that snapshot; with no
// rows, no further statement is prepared. When rows exist, the statement is prepared and opened,
// the column names are taken, and the first row is fetched. Both statements bind the same
// parameters.
void TFDRavikQuery::openCursor(const std::string& dbText, const std::string& countText,
                               const std::vector<const Param*>& bound) {
    Connection::Impl& c = connection_->impl();
    const std::string& charset = c.params.charset;
    auto k = std::make_unique<Cursor>();
    int64_t count = 0;
    fb::Guard(
        [&] {
            fb::Status status;
            Firebird::ThrowStatusWrapper* st = status.get();
            IAttachment* att = c.attachment.get();
            // Records the connection's attachment value so readAhead can tell if the connection
            // changed.
            k->attachment = c.attachments;
            k->snapshot.reset(c.beginSnapshot(st));
            ITransaction* tr = k->snapshot.get();
            // Prepared and described; only a select, with as many values as its text names.
            auto prepare = [&](const std::string& text, StatementShape& shape) {
                fb::Handle<IStatement> stmt(att->prepare(st, tr, static_cast<unsigned>(text.size()), text.c_str(),
                                                         static_cast<unsigned>(c.params.dialect),
                                                         IStatement::PREPARE_PREFETCH_METADATA));
                shape = DescribeStatement(st, stmt.get(), charset);
                if (shape.type != isc_info_sql_stmt_select && shape.type != isc_info_sql_stmt_select_for_upd)
                    throw EDatabaseError("Only a select is read forward one row at a time");
                CheckParameterCount(st, shape, bound.size());
                return stmt;
            };
            // The rows are counted first, in the same snapshot, so the count is that of the rows read;
            // when there are none, the statement itself is not even prepared.
            std::string inner = countText;
            // Trailing semicolons and blanks are stripped so the text fits inside the subquery.
            while (!inner.empty() && (inner.back() == ';' || std::isspace(static_cast<unsigned char>(inner.back()))))
                inner.pop_back();
            {
                StatementShape shape;
                // The closing parenthesis goes on a new line, so a "--" comment at the end of the
                // text cannot swallow it.
                fb::Handle<IStatement> counter = prepare("select count(*) from (" + inner + "\n)", shape);
                InputMessage in = BuildInput(st, att, tr, shape.in.get(), bound, charset);
                std::vector<unsigned char> buf(shape.outLength);
                fb::Handle<IResultSet> rs(counter->openCursor(st, tr, in.meta.get(), in.data(), shape.out.get(), 0));
                if (rs->fetchNext(st, buf.data()) == IStatus::RESULT_OK)
                    count = DecodeRow(st, att, tr, shape.columns, buf.data()).at(0).i;
                rs->close(st);
                rs.forget();
                counter->free(st);
                counter.forget();
            }
            // With no rows, the snapshot is committed and the cursor has no result set. The first
            // fetch then finds nothing, and no column names are taken since the shape was never
            // described.
            if (count == 0) {
                k->snapshot->commit(st);
                k->snapshot.forget();
                return;
            }
            k->statement = prepare(dbText, k->shape);
            InputMessage in = BuildInput(st, att, tr, k->shape.in.get(), bound, charset);
            k->buffer.assign(k->shape.outLength, 0);
            k->results.reset(
                k->statement->openCursor(st, tr, in.meta.get(), in.data(), k->shape.out.get(), 0));
        },
        charset);
    for (const Column& col : k->shape.columns) columns_.push_back(col.name);
    // The count becomes RecordCount without reading the rows.
    recordCount_ = static_cast<int>(count);
    cursor_ = std::move(k);
    active_ = true;
    current_ = 0;
    position_ = 0;
    // Loads the first row, so Eof and Fields are right as soon as Open returns.
    fetch();
}

bool TFDRavikQuery::Eof() const {
    // Used by both modes; in forward mode rows_ holds at most the one current row.
    return current_ >= rows_.size();
}

Field TFDRavikQuery::Fields(int index) const {
    if (index < 0 || index >= FieldCount())
        throw EDatabaseError("Field index " + std::to_string(index) + " out of range");
    // With no current row the Field gets no value and reads as null.
    const Value* value = current_ < rows_.size() ? &rows_[current_][static_cast<size_t>(index)] : nullptr;
    return Field(columns_[static_cast<size_t>(index)], value, &connection_->charset());
}

bool TFDRavikQuery::HasField(const std::string& name) const {
    return std::any_of(columns_.begin(), columns_.end(),
                       [&](const std::string& c) { return SameText(c, name); });
}

Field TFDRavikQuery::FieldByName(const std::string& name) const {
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (SameText(columns_[i], name)) return Fields(static_cast<int>(i));
    }
    throw EDatabaseError("Field '" + name + "' not found");
}

// Matches case-insensitively. When there is no match, it creates an unassigned Param, so
// ParamByName("x").SetInteger(1) works before a run.
Param& TFDRavikQuery::ParamByName(const std::string& name) {
    for (auto& p : params_) {
        if (SameText(p->Name(), name)) return *p;
    }
    params_.push_back(std::make_unique<Param>(name));
    return *params_.back();
}

// Close runs first, so a failed run leaves no result from an earlier one.
void TFDRavikQuery::run(bool wantRows) {
    Close();
    // Unique among all queries: a column layout resolved for one result is never taken for another's.
    static std::atomic<uint64_t> results{0};
    resultId_ = ++results;
    rowsAffected_ = 0;
    Connection::Impl& c = connection_->impl();
    c.requireOpen();
    const std::string& charset = c.params.charset;

    std::vector<std::string> names;
    const std::string text = ParamCheck ? ReplaceMarkers(SQL.Text(), names) : SQL.Text();
    std::vector<const Param*> bound;
    // Parameters are bound in the order the markers appear. A name used twice points at the same
    // Param each time. A missing or unassigned one throws before the database is touched.
    for (const std::string& name : names) {
        auto it = std::find_if(params_.begin(), params_.end(),
                               [&](const std::unique_ptr<Param>& p) { return SameText(p->Name(), name); });
        if (it == params_.end() || !(*it)->Assigned())
            throw EDatabaseError("Parameter '" + name + "' has no value");
        bound.push_back(it->get());
    }
    const std::string dbText = Utf8ToCodePage(text, charset);
    if (Unidirectional && wantRows) {
        // Counted without a closing "order by" line: the order does not change the count, and sorting
        // every row only to count them would cost what the forward reading saves.
        std::string countText = dbText;
        // Only a last line, of more than one, that begins with "order by" after trimming and
        // ignoring case is dropped. The shorter text is used only when its markers are the very
        // same list, so an "order by" line holding a parameter keeps the full text.
        if (SQL.Count() > 1 && LowerCase(Trim(SQL[SQL.Count() - 1])).rfind("order by", 0) == 0) {
            SqlLines semOrdem = SQL;
            semOrdem.RemoveLast();
            std::vector<std::string> nomes;
            const std::string texto = ParamCheck ? ReplaceMarkers(semOrdem.Text(), nomes) : semOrdem.Text();
            if (nomes == names) countText = Utf8ToCodePage(texto, charset);
        }
        openCursor(dbText, countText, bound);
        return;
    }

    std::vector<std::string> columns;
    std::vector<std::vector<Value>> rows;
    int affected = 0;
    try {
        fb::Guard(
            [&] {
                fb::Status status;
                Firebird::ThrowStatusWrapper* st = status.get();
                StatementTransaction tr(c);
                IAttachment* att = c.attachment.get();
                // A statement is reused only with KeepPrepared on, the same database text and the
                // same attachment value; otherwise it is prepared and described again.
                const bool reused = KeepPrepared && prepared_ && prepared_->text == dbText &&
                                    prepared_->attachment == c.attachments;
                fb::Handle<IStatement> fresh;
                if (!reused)
                    fresh.reset(att->prepare(st, tr.get(), static_cast<unsigned>(dbText.size()),
                                             dbText.c_str(), static_cast<unsigned>(c.params.dialect),
                                             IStatement::PREPARE_PREFETCH_METADATA));
                IStatement* const stmt = reused ? prepared_->statement.get() : fresh.get();
                StatementShape described;
                if (!reused) described = DescribeStatement(st, stmt, charset);
                const StatementShape& shape = reused ? prepared_->shape : described;
                const unsigned type = shape.type;
                // Statements that start, commit or roll back a transaction are refused.
                if (type == isc_info_sql_stmt_start_trans || type == isc_info_sql_stmt_commit ||
                    type == isc_info_sql_stmt_rollback)
                    throw EDatabaseError(
                        "Transaction statements are not run as queries; use the connection's "
                        "transaction operations");
                CheckParameterCount(st, shape, bound.size());
                InputMessage in = BuildInput(st, att, tr.get(), shape.in.get(), bound, charset);

                IMessageMetadata* const out = shape.out.get();
                const unsigned outCount = shape.outCount;
                // Open on a statement with no result columns throws, while ExecSQL accepts it.
                if (wantRows && outCount == 0) throw EDatabaseError("The statement returns no result set");
                const std::vector<Column>& cols = shape.columns;
                std::vector<unsigned char> buf(shape.outLength);

                if (type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd) {
                    fb::Handle<IResultSet> rs(stmt->openCursor(st, tr.get(), in.meta.get(), in.data(), out, 0));
                    // ExecSQL on a select opens and closes the cursor without fetching any row.
                    if (wantRows) {
                        while (rs->fetchNext(st, buf.data()) == IStatus::RESULT_OK)
                            rows.push_back(DecodeRow(st, att, tr.get(), cols, buf.data()));
                    }
                    rs->close(st);
                    rs.forget();
                } else {
                    stmt->execute(st, tr.get(), in.meta.get(), in.data(), outCount ? out : nullptr,
                                  outCount ? buf.data() : nullptr);
                    // A statement that is not a select but returns values gives a single row.
                    if (wantRows) rows.push_back(DecodeRow(st, att, tr.get(), cols, buf.data()));
                }
                // Counted for a statement run for its changes only.
                if (!wantRows) affected = static_cast<int>(stmt->getAffectedRecords(st));
                for (const Column& col : cols) columns.push_back(col.name);
                if (!KeepPrepared) {
                    // Without KeepPrepared, nothing is ever reused, so fresh always holds the
                    // statement here and is freed.
                    fresh->free(st);
                    fresh.forget();
                } else if (!reused) {
                    // A newly prepared statement replaces the kept one with its text, attachment
                    // value and shape.
                    if (!prepared_) prepared_ = std::make_unique<Prepared>();
                    prepared_->statement = std::move(fresh);
                    prepared_->text = dbText;
                    prepared_->attachment = c.attachments;
                    prepared_->shape = std::move(described);
                }
                // Commits only after the rows are decoded and their blobs read.
                tr.commit(st);
            },
            charset);
    } catch (...) {
        prepared_.reset();  // prepared again by the next run
        throw;
    }

    // Results are moved into the query only after the database work has succeeded; ExecSQL changes
    // only rowsAffected_.
    rowsAffected_ = affected;
    if (wantRows) {
        columns_ = std::move(columns);
        rows_ = std::move(rows);
        active_ = true;
        current_ = 0;
    }
}

}  // namespace orbelo::db
