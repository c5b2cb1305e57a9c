#pragma once
// Conversion between UTF-8 (inside the program) and the ERP's single-byte code page (the database
// boundary). Characters the code page lacks become "?"; bytes that are not valid UTF-8 on the way in
// are taken as code-page bytes.
#include <string>
#include <vector>

namespace orbelo {

std::string Utf8ToCodePage(const std::string& utf8, const std::string& codePage);
std::string CodePageToUtf8(const std::string& bytes, const std::string& codePage);
// Length in bytes of the valid UTF-8 sequence that starts at p (n bytes available); 0 when the byte
// does not begin one (overlong forms, surrogates, values above U+10FFFF, truncated sequences).
size_t Utf8SequenceLength(const unsigned char* p, size_t n);
// Number of code points of a UTF-8 text.
size_t Utf8Length(const std::string& utf8);
// The fields of one line of the program's own tab-separated files: "a\tb" gives {"a", "b"}.
std::vector<std::string> CamposDaLinha(const std::string& linha, char separador = '\t');

}  // namespace orbelo
