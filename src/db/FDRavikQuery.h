#pragma once
// The one query type of every statement on the company database: statement text as lines, parameters
// by name, a result read all at once (record count known, back to the first row possible) or, for
// results of any size, read forward one row at a time; typed field reads with null as 0, 0.0, date-time
// 0 or empty text.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Currency.h"
#include "core/TDateTime.h"
#include "db/FbDatabase.h"

namespace orbelo::db {

// Statement text as a list of lines, joined by line breaks when sent.
class SqlLines {
public:
    void Clear() { lines_.clear(); }
    void Add(const std::string& line) { lines_.push_back(line); }
    void RemoveLast() {
        if (!lines_.empty()) lines_.pop_back();
    }
    void SetText(const std::string& text);  // splits at line breaks
    std::string Text() const;               // lines joined by "\n"
    size_t Count() const { return lines_.size(); }
    const std::string& operator[](size_t i) const { return lines_[i]; }
    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

// One value of a result row or a parameter.
class Value {
public:
    enum class Kind { Null, Integer, Float, Scaled, DateTime, Time, Text, Blob };
    Kind kind = Kind::Null;
    int64_t i = 0;      // Integer; Scaled: unscaled integer
    int scale = 0;      // Scaled: power of ten (negative)
    double f = 0;       // Float, DateTime (day count), Time (fraction of day)
    std::string bytes;  // Text and Blob: bytes as the database holds them (code page)

    bool IsNull() const { return kind == Kind::Null; }
};

class Field {
public:
    Field(std::string name, const Value* value, const std::string* charset)
        : name_(std::move(name)), value_(value), charset_(charset) {}
    const std::string& FieldName() const { return name_; }
    bool IsNull() const;
    // Fractions round half away from zero; text is read as a decimal integer. Throws EConvertError
    // when the text is not one or the value does not fit.
    int32_t AsInteger() const;
    int64_t AsLargeInt() const;
    double AsFloat() const;        // text may use "." or "," as the decimal separator
    Currency AsCurrency() const;   // a double rounds to four decimals, half away from zero
    TDateTime AsDateTime() const;  // text is read as dd/mm/yyyy[ hh:mm[:ss]]
    // UTF-8; numbers in their decimal text ("." separator, at most 15 significant digits for doubles);
    // date-times as dd/mm/yyyy, with " hh:mm:ss" when the time is not midnight; CHAR keeps its blanks.
    std::string AsString() const;
    std::string AsBytes() const;  // raw bytes of a text or blob column, no conversion

private:
    std::string name_;
    const Value* value_;
    const std::string* charset_;
};

class Param {
public:
    explicit Param(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const { return name_; }
    void SetInteger(int32_t v);
    void SetLargeInt(int64_t v);
    void SetFloat(double v);
    void SetCurrency(Currency v);
    void SetDateTime(TDateTime v);
    void SetString(const std::string& utf8);
    void SetBytes(const std::string& raw);
    void Clear();  // null
    // False until a value (or null) was set: running a statement with such a parameter is an error.
    bool Assigned() const { return assigned_; }
    const Value& value() const { return value_; }
    bool textIsUtf8() const { return utf8_; }

private:
    std::string name_;
    Value value_;
    bool utf8_ = true;
    bool assigned_ = false;
};

class TFDRavikQuery {
public:
    explicit TFDRavikQuery(Connection& connection);
    ~TFDRavikQuery();
    TFDRavikQuery(const TFDRavikQuery&) = delete;
    TFDRavikQuery& operator=(const TFDRavikQuery&) = delete;

    SqlLines SQL;
    // When true, ":name" markers outside quoted literals and comments become bound parameters; when
    // false the text goes to the server unchanged.
    bool ParamCheck = true;
    // When true, Open() reads the result forward only, one row at a time, so that memory does not grow
    // with the number of rows. The rows come from a read-only snapshot of their own, taken when the
    // statement opens: commits and rollbacks of the connection's transaction leave the cursor open, and
    // what is written meanwhile (by this connection too) does not show in it. RecordCount() is the
    // number of rows of that snapshot, counted when it opens; First() is allowed only on the first row.
    // The snapshot ends with the last row, Close(), the next statement or the query's end. A result
    // without rows has no columns either: the statement itself is not prepared when the count is 0.
    bool Unidirectional = false;
    // When true, the statement prepared for a text is kept and run again, with new parameter values,
    // while the text and the attachment stay the same: one prepare for a statement run once per record.
    // A failure drops it.
    bool KeepPrepared = false;

    Connection& Database() { return *connection_; }

    // Runs a statement that returns rows and reads all of them; positions on the first row.
    void Open();
    void Close();
    bool Active() const { return active_; }
    // Runs a statement that returns no rows. Throws EDatabaseError.
    void ExecSQL();
    int RowsAffected() const { return rowsAffected_; }

    void First();
    // Forward only: reads the next row from the database (EDatabaseError when that fails).
    void Next();
    bool Eof() const;
    bool IsEmpty() const { return cursor_ ? recordCount_ == 0 : rows_.empty(); }
    int RecordCount() const { return cursor_ ? recordCount_ : static_cast<int>(rows_.size()); }

    int FieldCount() const { return static_cast<int>(columns_.size()); }
    // Column names as the result gives them (aliases, upper case unless quoted).
    const std::vector<std::string>& FieldNames() const { return columns_; }
    Field Fields(int index) const;
    // Throws EDatabaseError("Field 'X' not found") when the result has no such column.
    Field FieldByName(const std::string& name) const;
    bool HasField(const std::string& name) const;
    // Changes with every statement run: what a caller resolved against one result's columns (a
    // column's index by name) holds while it stays the same.
    uint64_t ResultId() const { return resultId_; }

    // Parameters are found by name without regard to case; the first use creates them.
    Param& ParamByName(const std::string& name);
    void ClearParams() { params_.clear(); }

private:
    Connection* connection_;
    bool active_ = false;
    int rowsAffected_ = 0;
    uint64_t resultId_ = 0;
    size_t current_ = 0;
    std::vector<std::string> columns_;
    std::vector<std::vector<Value>> rows_;
    std::vector<std::unique_ptr<Param>> params_;
    struct Prepared;
    std::unique_ptr<Prepared> prepared_;
    struct Cursor;
    std::unique_ptr<Cursor> cursor_;
    int recordCount_ = 0;
    size_t position_ = 0;  // forward only: the rows read before the current one
    void run(bool wantRows);
    void openCursor(const std::string& dbText, const std::string& countText, const std::vector<const Param*>& bound);
    void fetch();
    void readAhead();
};

}  // namespace orbelo::db
