#pragma once
// Conversions of values into the texts that the program puts into SQL statements, JSON bodies, console
// lines and file names, and the regional texts (dd/mm/yyyy, HH:mm:ss, decimal comma) of the Brazilian
// Portuguese settings under which the program runs. Never the operating system's locale.
#include <cstdint>
#include <string>

#include "core/Currency.h"
#include "core/TDateTime.h"

namespace orbelo {

// Rounds value to `places` decimal places digit by digit from the last digit (0.149 -> 0.2 at one
// place). Throws Exception("Erro no arredondamento") on a conversion failure.
double ArredondaValor(int places, double value);
// Rounded value with at least two and at most max(places, 2) decimals, "." separator, no thousands.
std::string FormataValor(int places, double value);
std::string FormataValor(int places, Currency value);

// "null" for no date (value <= 1000 unless `always`), else 'MM/dd/yyyy' or 'MM/dd/yyyy HH:mm:ss'.
std::string DataSQL(TDateTime value, bool withTime = false, bool always = false);
// "null" for blank text, else a single-quoted literal (double quotes deleted, backquotes made quotes).
std::string TextoSQL(const std::string& text);
// Decimal text when value > 0 or nonPositive, else "null".
std::string InteiroSQL(int32_t value, bool nonPositive = false);
// yyyy-MM-dd
std::string DataISO(TDateTime value);
// yyyy-MM-dd_hh-mm (24-hour)
std::string DataHoraArquivo(TDateTime value);
// First `count` characters (code points) of text.
std::string CortaTexto(const std::string& text, int count);
// Every "," of the column list becomes ", " + alias + ".".
std::string QualificaColunas(const std::string& columns, const std::string& alias);
// ddd.ddd.ddd-dd / dd.ddd.ddd/dddd-dd, laid into the mask like a mask editor.
std::string FormataCPF(const std::string& text);
std::string FormataCNPJ(const std::string& text);
bool ContemLetra(const std::string& text);
bool ContemPonto(const std::string& text);
// The ASCII digits of text, in order.
std::string SoDigitos(const std::string& text);
// A Brazilian phone number as the ERP shows it, from any writing of it: ten digits (area code first)
// give "0dd dddd-dddd", eleven (a mobile) "0dd ddddd-dddd"; any other count gives the digits as they
// are. No digit is ever dropped; a text without digits gives "".
std::string FormataTelefone(const std::string& text);
// The digits of a phone as the ERP shows it, without the trunk "0" that FormataTelefone puts before
// the area code: FormataTelefone(x) read back gives the digits of x.
std::string DigitosTelefone(const std::string& text);

// Regional texts: short date "dd/mm/yyyy", long time "hh:mm:ss", both "dd/mm/yyyy hh:mm:ss".
std::string ShortDate(TDateTime value);
std::string LongTime(TDateTime value);
std::string ShortDateLongTime(TDateTime value);
// Reads "dd/mm/yyyy", "dd/mm/yyyy hh:mm[:ss]" or a time alone "hh[:mm[:ss]]" (time on day 0).
// Throws EConvertError with a clear message on anything else.
TDateTime StrToDateTime(const std::string& text);
// Reads "dd/mm/yyyy". Throws EConvertError.
TDateTime StrToDate(const std::string& text);
// Decimal integer with optional sign and surrounding blanks. Throws EConvertError ("'x' is not a
// valid integer value").
int32_t StrToInt(const std::string& text);
int64_t StrToInt64(const std::string& text);
bool TryStrToInt(const std::string& text, int32_t& out);
bool TryStrToInt64(const std::string& text, int64_t& out);

// Text helpers.
std::string Trim(const std::string& text);  // removes blanks and control characters at both ends
std::string UpperCase(const std::string& text);  // ASCII letters only
std::string LowerCase(const std::string& text);
bool SameText(const std::string& a, const std::string& b);  // ASCII case-insensitive
std::string QuotedStr(const std::string& text);  // single quotes, embedded quotes doubled

}  // namespace orbelo
