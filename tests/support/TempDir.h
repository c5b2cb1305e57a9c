#pragma once
// A fresh temporary folder for one test, removed with everything in it when the object goes.
#include <filesystem>
#include <string>

namespace orbelo::test {

class TempDir {
public:
    // Creates /tmp/orbelo-test-XXXXXX/<leaf> (leaf optional), so that a test can choose the folder's name.
    explicit TempDir(const std::string& leaf = "");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path root_;
    std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, const std::string& content);

}  // namespace orbelo::test
