#pragma once
// What differs between the table access objects of the entities: one row per member.
#include <string>
#include <vector>

namespace orbelo {

// How salvar and deletar report an error: plain members raise it again unchanged; wrapped members raise
// a new error whose message is their prefix followed by the caught message.
enum class ErrorMode { Plain, Wrapped };

// A load of the rows with a given foreign key: the operation's name and the condition text that the
// key is appended to ("Id_fabricante = " and 12 give Id_fabricante = 12).
struct ForeignKeyLoad {
    std::string operation;
    std::string condition;
};

struct MemberRow {
    std::string entity;     // entity class, "TErrovalidacao"
    std::string table;      // table of the loads and of deletar, "ERROVALIDACAO"
    std::string keyColumn;  // key column of deletar, "ID_ERROVALIDACAO"
    // Table whose generator gives a new key to a record saved with a key below 1 (the column is the
    // key property's name). Empty for the members that build no statement to save.
    std::string newKeyTable;
    ErrorMode errors = ErrorMode::Plain;
    std::string salvarPrefix;   // wrapped members only
    std::string deletarPrefix;  // wrapped members only
    std::string loadPrefix;     // carregaListaObj's error prefix
    std::vector<ForeignKeyLoad> loads;

    // Condition text of a foreign-key load; throws when the member has no such load.
    const std::string& loadCondition(const std::string& operation) const;
};

// The row of an entity class; throws when the class has no table access object.
const MemberRow& memberRow(const std::string& entity);
const std::vector<MemberRow>& memberTable();

}  // namespace orbelo
