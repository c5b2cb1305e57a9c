#pragma once
// The sample databases of fixtures/ for tests: an ERP company database (before the program's own schema
// upgrade) and a central database. scripts/make-fixture-db builds each template with isql-fb; tests work
// on a fresh copy and never open a template itself.
#include <cstdint>
#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace orbelo::test {

class FixtureDatabases {
public:
    // Building a template takes seconds, and ctest runs every test in a process of its own, so a template
    // is built once and kept in the build tree (test-fixtures/) under a name that carries a digest of the
    // SQL files and the script: a change to either builds a new one. Concurrent test processes wait for
    // each other while one builds. Throws std::runtime_error with the script's output when building fails.
    static std::filesystem::path ErpTemplate();
    static std::filesystem::path CentralTemplate();
};

// A fresh copy of a template in the test's folder, readable and writable for this process.
std::filesystem::path CopyErpFixture(TempDir& dir, const std::string& name = "EMPRESA.FDB");
std::filesystem::path CopyCentralFixture(TempDir& dir, const std::string& name = "CENTRAL.FDB");

// Lets a Firebird server (running as user firebird) open a copy: the file becomes readable and writable
// for everyone (and owned by firebird when the tests run as root), and the folders above it that this
// process owns become searchable.
void AllowServerAccess(const std::filesystem::path& file);

// Values of the sample data that tests rely on (fixtures/erp-data.sql, fixtures/central-data.sql).
namespace fixture {

// DADOS.SENHASMTP holds kSmtpPassword scrambled with these keys ("start,mult,add", the form of the
// ScramblerKeys setting).
inline constexpr const char* kScramblerKeys = "1234,5678,9012";
inline constexpr int32_t kScramblerStart = 1234;
inline constexpr int32_t kScramblerMult = 5678;
inline constexpr int32_t kScramblerAdd = 9012;
inline constexpr const char* kSmtpPassword = "smtpazul@100";
inline constexpr const char* kSmtpUser = "loja@serraazul.com.br";
inline constexpr const char* kApplicationToken = "app-4f7c2a9e1b3d5f60";
inline constexpr const char* kCompanyToken = "cmp-8e21d0a7";
inline constexpr const char* kContrato = "C123";
inline constexpr int32_t kIdEmpresaPalm = 1;

// gen_atualizacao after loading; every counter of the sample rows is at or below it.
inline constexpr int32_t kLastCounter = 1034;

}  // namespace fixture

}  // namespace orbelo::test
