#pragma once
// The company database's identity: a random value that the program writes into the company database the
// first time (table INTEGRACAOEMPRESA, created by the schema upgrade), and that names the company's own
// sync-state keys in the central database. It travels with the database: another spelling of its path
// ("./", a link), a moved file or a restored backup keeps the same keys, while two company databases
// never share them.
#include <cstdint>
#include <optional>
#include <string>

namespace orbelo {

namespace db {
class Connection;
}

inline constexpr const char* kTabelaIdentidade = "INTEGRACAOEMPRESA";

// The identity held by the company database on `conexao`: "" when it has none yet (never upgraded by this
// version) or the table cannot be read.
std::string LeIdentidadeEmpresa(db::Connection& conexao);
// The identity, written first when the database has none (its table must exist). Two programs that
// write it at once end with the same one: the second reads what the first wrote.
std::string IdentidadeDaEmpresa(db::Connection& conexao);

// The identity of the context's company database as last read, with the Base it was read for: the scope of
// the company's sync-state keys while Base names that database. Process-wide, like the context.
struct EmpresaIdentificada {
    std::string identidade;
    std::string base;
};
EmpresaIdentificada& IdentidadeLida();
// Takes the identity of the context's company database (connected and upgraded) for the context's Base.
void IdentificaEmpresa();
// The name of the context's company database in the program folder's notes: its identity when it was
// read for the context's Base, else that Base as configured.
std::string NomeDaEmpresaNasNotas();

// Evidence in the context's company database that it is the one whose state a central database's plain
// (unscoped) keys hold: its records carry store ids (it has been synchronised) and its change counter
// is not below `maiorMarca`, the highest counter watermark of those keys (they never went beyond it).
// False when the company database is not connected or cannot be read.
bool EmpresaSincronizadaAte(int64_t maiorMarca);

}  // namespace orbelo
