#pragma once
// Base of every table access object of the company database: one query bound to the context's
// connection, SELECT building, filling an entity from the current row by matching column names to
// property names, deletes by key, existence tests and lookups.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/FDRavikQuery.h"
#include "persistence/EntityBase.h"

namespace orbelo {

class TGenericDao {
public:
    // Creates the query on the company database connection of the run-time context.
    TGenericDao();
    virtual ~TGenericDao();
    TGenericDao(const TGenericDao&) = delete;
    TGenericDao& operator=(const TGenericDao&) = delete;

    db::TFDRavikQuery& qr() { return *FQr; }
    // The query of the store-id write-backs, kept apart so that its statement stays prepared from one
    // record to the next (KeepPrepared).
    db::TFDRavikQuery& qrGravaId();
    void setQr(std::unique_ptr<db::TFDRavikQuery> query) { FQr = std::move(query); }

    // Lines "Select ", Fields (or " * "), "From ", TableName, then " where " + Where and
    // " order by " + OrderBy when given. Leaves the query closed.
    void carregaQuery(const std::string& TableName, const std::string& Where, const std::string& OrderBy,
                      const std::string& Fields);
    // Fills each property from the first result column of the same name (compared without regard to
    // case), by the property's declared type. Booleans, lists and read-only properties are never
    // filled; a property whose value does not convert keeps its value.
    void preencheObjeto(TEntity& obj);
    // The result column of each property of one kind of entity, resolved once per result: filling
    // thousands of rows does not search the columns by name for every value.
    struct TColunasDoResultado {
        uint64_t resultado = 0;
        const void* entidade = nullptr;
        std::vector<int> colunas;
    };
    // preencheObjeto from the current row of any query.
    static void PreencheDe(const db::TFDRavikQuery& query, TEntity& obj, TColunasDoResultado& colunas);
    // Hands over qr() with its statement text and parameters (to be read as a cursor while this object
    // goes on with other statements); qr() is a new query on the same connection afterwards.
    std::unique_ptr<db::TFDRavikQuery> tomaQr();

    // Need the context's transaction.
    bool deletarPorId(const std::string& table, const std::string& column, int32_t id);
    bool deletarPorLista(const std::string& table, const std::string& column,
                         const std::vector<std::string>& ids);
    // True when a row of tableName has fieldNameVerif equal to the text `where` (bound as a parameter).
    bool ExisteCPFCNPJ(const std::string& tableName, const std::string& fieldNameVerif,
                       const std::string& where, const std::string& campoBusca);
    // True when a row of tableName has fieldNameVerif equal to `where`; 0 or less finds nothing.
    bool ExisteCadastro(const std::string& tableName, const std::string& fieldNameVerif,
                        const std::string& campoBusca, int32_t where);

    // Trimmed text of column campoBusca of the last row whose fieldNameVerif equals `where`; empty when
    // there is none (0 or less finds nothing). No transaction needed.
    std::string BuscaValor(const std::string& tableName, const std::string& fieldNameVerif,
                           const std::string& campoBusca, int32_t where);

    // Loads one object by key from the table named after its class (TProdutos: "Produtos"), selecting
    // the columns of its writable, mapped properties.
    virtual void carregaObj(TEntity& obj, const std::string& fieldNameId, int32_t id);
    // The column list text carregaObj selects for an entity.
    static std::string colunasCarregaObj(const EntityInfo& info);

    // Column names of a table as the system tables give them.
    std::vector<std::string> GetTableFields(const std::string& TableName);
    static void Listar(const std::string& TableName, const std::vector<std::string>& Fields,
                       const std::string& orderBy, bool orderByDesc, db::TFDRavikQuery& qrTemp,
                       bool somenteAtivos);
    static void Listar(db::TFDRavikQuery& qrTemp, const std::string& sql);

    // The mandatory-field rules of a table (CAMPOOBRIGATORIO).
    static void CarregaCamposObrigatorios(db::TFDRavikQuery& query, const std::string& nomeTabela);
    void carregaCamposObrigatorios(const std::string& nomeTabela);
    // False when a mandatory property of obj is missing. There is no window to show the list of
    // missing fields in: its text is written to the console and handed to the caller in `mensagem`.
    bool ValidaCamposObrigatorios(const TEntity& obj, const std::string& nomeTabela,
                                  std::string* mensagem = nullptr);

protected:
    // Throws "A transação não esta ativa!" when the context's transaction is not active.
    static void checaTransacao();
    // Clears the statement text (closing an open result first).
    void novoTexto();

    // Switches the query's parameter parsing off for its lifetime and back on at the end, errors
    // included, so that a colon inside a rendered value is not taken for a parameter marker.
    class SemParametros {
    public:
        explicit SemParametros(db::TFDRavikQuery& q) : q_(q) { q_.ParamCheck = false; }
        ~SemParametros() { q_.ParamCheck = true; }
        SemParametros(const SemParametros&) = delete;
        SemParametros& operator=(const SemParametros&) = delete;

    private:
        db::TFDRavikQuery& q_;
    };

private:
    std::unique_ptr<db::TFDRavikQuery> FQr;
    std::unique_ptr<db::TFDRavikQuery> FQrGravaId;
    TColunasDoResultado FColunas;
};

// Index of the first result column named `name` without regard to case; -1 when none.
int IndiceColuna(const db::TFDRavikQuery& query, const std::string& name);

}  // namespace orbelo
