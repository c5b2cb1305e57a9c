/*
 * Makes a uniquely named folder under the system temporary directory, with an optional fixed-name
 * subfolder, and removes the whole tree on destruction. It also offers whole-file read and write
 * helpers.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace orbelo::test {

TempDir::TempDir(const std::string& leaf) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "orbelo-test-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, so it needs a mutable, NUL-terminated buffer.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    root_ = buf.data();
    path_ = leaf.empty() ? root_ : root_ / leaf;
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // Removes root_, not just path_, so the leaf's unique parent goes too. Errors are swallowed,
    // since a destructor must not throw.
    std::filesystem::remove_all(root_, ec);
}

std::string ReadFile(const std::filesystem::path& file) {
    // Binary mode keeps bytes such as '\r' as they are.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::filesystem::path& file, const std::string& content) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
}

}  // namespace orbelo::test
