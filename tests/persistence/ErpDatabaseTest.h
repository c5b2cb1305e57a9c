#pragma once
// A fresh copy of the ERP fixture database per test, with the run-time context created and its company
// connection open on the copy; plus small helpers that read and write the copy on a query of their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/FDRavikQuery.h"
#include "db/dm.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

namespace orbelo::test {

class ErpDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = CopyErpFixture(dir_);
        TDataModule1& dm = CreateDataModule1();
        db::ConnectionParams params;
        params.database = path_.string();
        params.user = "SYSDBA";
        params.charset = "WIN1252";
        dm.FDConnection.open(params);
    }
    void TearDown() override { DestroyDataModule1(); }

    TDataModule1& dm() { return DataModule1(); }

    // The rows of a SELECT, each as its columns' texts joined by "|" (null as "<null>").
    std::vector<std::string> Rows(const std::string& sql) {
        db::TFDRavikQuery q(dm().FDConnection);
        q.SQL.SetText(sql);
        q.Open();
        std::vector<std::string> rows;
        for (q.First(); !q.Eof(); q.Next()) {
            std::string row;
            for (int i = 0; i < q.FieldCount(); ++i) {
                if (i > 0) row += "|";
                row += q.Fields(i).IsNull() ? "<null>" : q.Fields(i).AsString();
            }
            rows.push_back(row);
        }
        return rows;
    }
    // The single value of a SELECT of one row and one column ("<none>" when there is no row).
    std::string Value(const std::string& sql) {
        const auto rows = Rows(sql);
        return rows.empty() ? "<none>" : rows.front();
    }
    void Exec(const std::string& sql) {
        db::TFDRavikQuery q(dm().FDConnection);
        q.ParamCheck = false;
        q.SQL.SetText(sql);
        q.ExecSQL();
    }

    TempDir dir_;
    std::filesystem::path path_;
};

}  // namespace orbelo::test
