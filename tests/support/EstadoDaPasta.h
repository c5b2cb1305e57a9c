#pragma once
// The program's own state database of a program folder, read and written by a test the way another
// process would: its own connection, each statement committed at once.
#include <filesystem>
#include <string>
#include <vector>

namespace orbelo::test {

// The rows of `sql` on the state of `pasta`, each column as text ("<null>" for null). An absent state
// gives no rows.
std::vector<std::vector<std::string>> EstadoLinhas(const std::filesystem::path& pasta, const std::string& sql);
// The first column of the first row ("" when none).
std::string EstadoValor(const std::filesystem::path& pasta, const std::string& sql);
void EstadoExecuta(const std::filesystem::path& pasta, const std::string& sql);

}  // namespace orbelo::test
