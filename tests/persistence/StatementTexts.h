#pragma once
// Compares a statement's lines with the expected ones, showing both in full on a mismatch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/FDRavikQuery.h"

namespace orbelo::test {

inline std::string ShowLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += "[" + l + "]\n";
    return out;
}

inline ::testing::AssertionResult LinesAre(const db::SqlLines& sql,
                                           const std::vector<std::string>& expected) {
    if (sql.lines() == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "statement:\n"
                                         << ShowLines(sql.lines()) << "expected:\n"
                                         << ShowLines(expected);
}

}  // namespace orbelo::test
