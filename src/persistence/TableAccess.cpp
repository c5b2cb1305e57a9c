#include "persistence/TableAccess.h"

namespace orbelo {

void MontaUpdateOrInsert(db::SqlLines& sql, const std::string& tabela,
                         const std::vector<std::string>& colunas, const std::vector<std::string>& valores,
                         const std::string& matching) {
    sql.Add("UPDATE OR INSERT INTO " + tabela + "(");
    for (const auto& linha : colunas) sql.Add(linha);
    sql.Add(")");
    sql.Add("VALUES (");
    for (size_t i = 0; i < valores.size(); ++i) sql.Add(i == 0 ? valores[i] : "," + valores[i]);
    sql.Add(")");
    sql.Add("matching(" + matching + ");");
}

}  // namespace orbelo
