#include "core/Text.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <utility>

#include "core/Errors.h"

namespace orbelo {

namespace {

enum class Kind {
    Identity,  // NONE, OCTETS, BINARY, empty: bytes pass unchanged both ways
    Utf8,      // UTF8, UTF-8, UNICODE_FSS: already the program's encoding
    Iconv,     // any other: converted by iconv under `name`
};

struct CodePage {
    Kind kind = Kind::Identity;
    std::string name;              // iconv's name
    bool asciiCompatible = false;  // bytes 0..127 are ASCII (allows the all-ASCII shortcut)
};

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool AllDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}

// Firebird character set names (WIN1252, ISO8859_1, DOS850, KOI8R, ...) to iconv names; names that
// iconv knows itself (CP1252, WINDOWS-1252, ISO-8859-1, LATIN1, ...) pass through.
CodePage Resolve(const std::string& codePage) {
    std::string n;
    for (char c : codePage)
        if (c != ' ' && c != '\t') n += c;
    n = Upper(n);
    CodePage cp;
    if (n.empty() || n == "NONE" || n == "OCTETS" || n == "BINARY") return cp;
    if (n == "UTF8" || n == "UTF-8" || n == "UTF_8" || n == "UNICODE_FSS") {
        cp.kind = Kind::Utf8;
        return cp;
    }
    cp.kind = Kind::Iconv;
    if (StartsWith(n, "WIN") && AllDigits(n.substr(3))) {
        cp.name = "CP" + n.substr(3);  // WIN1252 -> CP1252 (= WINDOWS-1252)
        cp.asciiCompatible = true;
    } else if (StartsWith(n, "ISO8859_") && AllDigits(n.substr(8))) {
        cp.name = "ISO-8859-" + n.substr(8);
        cp.asciiCompatible = true;
    } else if (StartsWith(n, "DOS") && AllDigits(n.substr(3))) {
        cp.name = "CP" + n.substr(3);
        cp.asciiCompatible = true;
    } else if (n == "KOI8R" || n == "KOI8U") {
        cp.name = std::string("KOI8-") + n.back();
        cp.asciiCompatible = true;
    } else {
        cp.name = n;
        cp.asciiCompatible = n == "ASCII" || StartsWith(n, "CP12") || StartsWith(n, "WINDOWS-") ||
                             StartsWith(n, "ISO-8859-") || StartsWith(n, "ISO8859-") ||
                             StartsWith(n, "LATIN");
    }
    return cp;
}

// Open conversion descriptors, kept for reuse (the program converts every statement and value).
class Converters {
public:
    ~Converters() {
        for (auto& [key, cd] : open_) iconv_close(cd);
    }
    iconv_t get(const std::string& to, const std::string& from) {
        auto key = std::make_pair(to, from);
        auto it = open_.find(key);
        if (it == open_.end()) {
            iconv_t cd = iconv_open(to.c_str(), from.c_str());
            if (cd == reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1))) {
                const std::string which = to == "UTF-8" ? from : to;
                throw EConvertError("Unsupported code page '" + which + "'");
            }
            it = open_.emplace(key, cd).first;
        }
        iconv(it->second, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        return it->second;
    }

private:
    std::map<std::pair<std::string, std::string>, iconv_t> open_;
};

iconv_t Converter(const std::string& to, const std::string& from) {
    thread_local Converters converters;
    return converters.get(to, from);
}

bool AllAscii(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Converts `len` bytes at `in` with `cd`, appending to `out`. Input the target cannot represent
// (EILSEQ) or an incomplete sequence at the end (EINVAL) becomes one "?" for the unit skipped;
// `unitLength` gives the length of the input unit at a position (a code point, or one byte).
template <typename UnitLength>
void ConvertRun(iconv_t cd, const char* in, size_t len, std::string& out, UnitLength unitLength) {
    char* inPtr = const_cast<char*>(in);
    size_t inLeft = len;
    char buf[1024];
    while (inLeft > 0) {
        char* outPtr = buf;
        size_t outLeft = sizeof buf;
        const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buf, static_cast<size_t>(outPtr - buf));
        if (r != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // EILSEQ / EINVAL: the character cannot be converted.
        out += '?';
        size_t skip = unitLength(reinterpret_cast<const unsigned char*>(inPtr), inLeft);
        if (skip == 0 || skip > inLeft) skip = 1;
        inPtr += skip;
        inLeft -= skip;
    }
    // Flush a stateful encoding's closing sequence.
    char* outPtr = buf;
    size_t outLeft = sizeof buf;
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buf, static_cast<size_t>(outPtr - buf));
}

// A code page read into UTF-8, resolved once per name. The ASCII-compatible code pages are single-byte
// ones: each byte's UTF-8 form is looked up in a table that iconv filled once, byte by byte.
struct Decoder {
    CodePage cp;
    bool table = false;
    std::array<std::array<char, 4>, 256> utf8{};
    std::array<uint8_t, 256> length{};
};

const Decoder& DecoderFor(const std::string& codePage) {
    thread_local std::map<std::string, Decoder> known;
    auto it = known.find(codePage);
    if (it != known.end()) return it->second;
    Decoder d;
    d.cp = Resolve(codePage);
    if (d.cp.kind == Kind::Iconv && d.cp.asciiCompatible) {
        iconv_t cd = Converter("UTF-8", d.cp.name);
        d.table = true;
        for (int b = 0; b < 256 && d.table; ++b) {
            const char byte = static_cast<char>(b);
            std::string one;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            ConvertRun(cd, &byte, 1, one, [](const unsigned char*, size_t) { return size_t{1}; });
            if (one.empty() || one.size() > 4) d.table = false;
            else {
                std::copy(one.begin(), one.end(), d.utf8[static_cast<size_t>(b)].begin());
                d.length[static_cast<size_t>(b)] = static_cast<uint8_t>(one.size());
            }
        }
    }
    return known.emplace(codePage, d).first->second;
}

}  // namespace

// UTF-8 to the code page. Valid UTF-8 is converted, a character the code page lacks becoming "?";
// a byte that is not part of valid UTF-8 is taken as a code-page byte and passed unchanged. For a
// UTF-8 database (UTF8, UNICODE_FSS) valid text passes unchanged and an invalid byte becomes "?",
// since the database would refuse it; for NONE/OCTETS (no conversion) every byte passes unchanged.
std::string Utf8ToCodePage(const std::string& utf8, const std::string& codePage) {
    const CodePage& cp = DecoderFor(codePage).cp;
    if (cp.kind == Kind::Identity) return utf8;
    if (cp.kind == Kind::Iconv && cp.asciiCompatible && AllAscii(utf8)) return utf8;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    std::string out;
    out.reserve(n);
    if (cp.kind == Kind::Utf8) {
        for (size_t i = 0; i < n;) {
            const size_t len = Utf8SequenceLength(p + i, n - i);
            if (len == 0) {
                out += '?';
                ++i;
            } else {
                out.append(utf8, i, len);
                i += len;
            }
        }
        return out;
    }
    iconv_t cd = Converter(cp.name, "UTF-8");
    size_t i = 0;
    while (i < n) {
        // A run of valid UTF-8 ...
        size_t j = i;
        while (j < n) {
            const size_t len = Utf8SequenceLength(p + j, n - j);
            if (len == 0) break;
            j += len;
        }
        if (j > i) ConvertRun(cd, utf8.data() + i, j - i, out, Utf8SequenceLength);
        // ... then the invalid bytes that follow, as code-page bytes.
        while (j < n && Utf8SequenceLength(p + j, n - j) == 0) out += utf8[j++];
        i = j;
    }
    return out;
}

// The code page to UTF-8. A byte that the code page does not define becomes "?". For UTF-8 and
// NONE/OCTETS the bytes pass unchanged.
std::string CodePageToUtf8(const std::string& bytes, const std::string& codePage) {
    const Decoder& d = DecoderFor(codePage);
    if (d.cp.kind != Kind::Iconv) return bytes;
    if (d.cp.asciiCompatible && AllAscii(bytes)) return bytes;
    std::string out;
    if (d.table) {
        out.resize(bytes.size() * 4);
        char* o = out.data();
        for (const char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            const auto& u = d.utf8[b];
            const size_t n = d.length[b];
            for (size_t i = 0; i < n; ++i) *o++ = u[i];
        }
        out.resize(static_cast<size_t>(o - out.data()));
        return out;
    }
    iconv_t cd = Converter("UTF-8", d.cp.name);
    out.reserve(bytes.size() + bytes.size() / 2);
    ConvertRun(cd, bytes.data(), bytes.size(), out, [](const unsigned char*, size_t) { return size_t{1}; });
    return out;
}

size_t Utf8Length(const std::string& utf8) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    size_t count = 0;
    for (size_t i = 0; i < n; ++count) {
        const size_t len = Utf8SequenceLength(p + i, n - i);
        i += len == 0 ? 1 : len;
    }
    return count;
}

// Length in bytes of the valid UTF-8 sequence starting at p (n bytes available); 0 when the byte
// does not begin one (overlong forms, surrogates, values above U+10FFFF and truncated sequences
// are invalid).
size_t Utf8SequenceLength(const unsigned char* p, size_t n) {
    const unsigned c = p[0];
    auto cont = [&](size_t i) { return i < n && (p[i] & 0xC0) == 0x80; };
    if (c < 0x80) return 1;
    if (c < 0xC2) return 0;
    if (c < 0xE0) return cont(1) ? 2 : 0;
    if (c < 0xF0) {
        if (!cont(1) || !cont(2)) return 0;
        if (c == 0xE0 && p[1] < 0xA0) return 0;
        if (c == 0xED && p[1] >= 0xA0) return 0;
        return 3;
    }
    if (c < 0xF5) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        if (c == 0xF0 && p[1] < 0x90) return 0;
        if (c == 0xF4 && p[1] >= 0x90) return 0;
        return 4;
    }
    return 0;
}

std::vector<std::string> CamposDaLinha(const std::string& linha, char separador) {
    std::vector<std::string> campos;
    std::stringstream ss(linha);
    std::string campo;
    while (std::getline(ss, campo, separador)) campos.push_back(campo);
    return campos;
}

}  // namespace orbelo
