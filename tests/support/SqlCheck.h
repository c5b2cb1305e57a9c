#pragma once
// A connection of a test's own to a database file, to prepare data and to look at what the code under
// test left behind: statements sent unchanged (parameter markers off), each committing by itself.
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "db/FDRavikQuery.h"
#include "db/FbDatabase.h"

namespace orbelo::test {

class SqlCheck {
public:
    // A path opens the file with the embedded engine; "localhost:<path>" goes to the test server, which
    // needs its password.
    explicit SqlCheck(const std::string& path, const std::string& password = "") {
        db::ConnectionParams p;
        p.database = path;
        p.user = "SYSDBA";
        p.password = password;
        connection_.open(p);
    }

    db::Connection& connection() { return connection_; }

    void exec(std::initializer_list<std::string> statements) {
        db::TFDRavikQuery q(connection_);
        q.ParamCheck = false;
        for (const std::string& sql : statements) {
            q.SQL.SetText(sql);
            q.ExecSQL();
        }
    }

    // Every row of a query, each as the text of its columns.
    std::vector<std::vector<std::string>> rows(const std::string& sql) {
        db::TFDRavikQuery q(connection_);
        q.ParamCheck = false;
        q.SQL.SetText(sql);
        q.Open();
        std::vector<std::vector<std::string>> result;
        for (; !q.Eof(); q.Next()) {
            std::vector<std::string> row;
            for (int i = 0; i < q.FieldCount(); ++i)
                row.push_back(q.Fields(i).IsNull() ? "<null>" : q.Fields(i).AsString());
            result.push_back(std::move(row));
        }
        return result;
    }

    // The first column of the first row ("" when there is no row).
    std::string scalar(const std::string& sql) {
        auto r = rows(sql);
        return r.empty() ? std::string() : r.front().front();
    }

private:
    db::Connection connection_;
};

}  // namespace orbelo::test
