/*
 * Builds the shared UPDATE OR INSERT text line by line. It can also turn that text into a plain
 * INSERT by rewriting the first line and dropping the matching line.
 */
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

void SoInsercao(db::SqlLines& sql) {
    static const std::string kInicio = "UPDATE OR INSERT INTO ";
    const size_t n = sql.Count();
    // Only a text of at least two lines that opens with UPDATE OR INSERT INTO and ends with a
    // matching line is rewritten.
    if (n < 2 || sql[0].rfind(kInicio, 0) != 0 || sql[n - 1].rfind("matching(", 0) != 0) return;
    db::SqlLines insercao;
    insercao.Add("INSERT INTO " + sql[0].substr(kInicio.size()));
    for (size_t i = 1; i + 1 < n; ++i) insercao.Add(sql[i]);
    sql = insercao;
}

}  // namespace orbelo
