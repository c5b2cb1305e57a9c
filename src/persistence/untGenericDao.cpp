/*
 * Builds and runs SQL text on one query per DAO, bound to the context's connection. Each method
 * that calls novoTexto replaces the statement and parameters that query held, so a result read
 * through qr() is lost by the next such call. Reads go through carregaQuery or carregaObj, then
 * Open, then preencheObjeto or PreencheDe for each row, with column positions cached per result.
 * Deletes and existence tests first check the context's transaction, while BuscaValor and the
 * loads do not. The static Listar and CarregaCamposObrigatorios work on a query the caller owns
 * and leave it open on its first row.
 */
#include "persistence/untGenericDao.h"

#include "core/Console.h"
#include "core/Errors.h"
#include "core/Format.h"
#include "db/dm.h"
#include "persistence/untRTTIUtils.h"

namespace orbelo {

namespace {

// Puts the separator only between items: {"1","2","3"} with "," gives "1,2,3", and an empty vector
// gives an empty string.
std::string Join(const std::vector<std::string>& items, const std::string& separator) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += separator;
        out += items[i];
    }
    return out;
}

}  // namespace

// A linear search over the result's field names. PreencheDe calls it once per property only when
// its cached positions are rebuilt.
int IndiceColuna(const db::TFDRavikQuery& query, const std::string& name) {
    const auto& names = query.FieldNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (SameText(names[i], name)) return static_cast<int>(i);
    return -1;
}

TGenericDao::TGenericDao() : FQr(std::make_unique<db::TFDRavikQuery>(DataModule1().FDConnection)) {}

db::TFDRavikQuery& TGenericDao::qrGravaId() {
    // Created on first use, so a DAO that never writes ids back opens no second query.
    if (!FQrGravaId) {
        FQrGravaId = std::make_unique<db::TFDRavikQuery>(DataModule1().FDConnection);
        FQrGravaId->KeepPrepared = true;
    }
    return *FQrGravaId;
}

TGenericDao::~TGenericDao() = default;

void TGenericDao::checaTransacao() {
    if (!DataModule1().transacaoAtiva()) throw Exception("A transação não esta ativa!");
}

void TGenericDao::novoTexto() {
    // An open result is closed before its text is cleared, and old parameters are dropped so none
    // carries into the next statement.
    if (qr().Active()) qr().Close();
    qr().SQL.Clear();
    qr().ClearParams();
}

void TGenericDao::carregaQuery(const std::string& TableName, const std::string& Where,
                               const std::string& OrderBy, const std::string& Fields) {
    novoTexto();
    auto& sql = qr().SQL;
    sql.Add("Select ");
    sql.Add(Fields.empty() ? " * " : Fields);
    sql.Add("From ");
    sql.Add(TableName);
    if (!Where.empty()) sql.Add(" where " + Where);
    if (!OrderBy.empty()) sql.Add(" order by " + OrderBy);
}

void TGenericDao::preencheObjeto(TEntity& obj) {
    PreencheDe(qr(), obj, FColunas);
}

std::unique_ptr<db::TFDRavikQuery> TGenericDao::tomaQr() {
    // The caller gets the query with its current text and result intact. The replacement is built
    // on the same database handle, so later statements of this DAO run on the same connection.
    auto tomada = std::move(FQr);
    FQr = std::make_unique<db::TFDRavikQuery>(tomada->Database());
    return tomada;
}

void TGenericDao::PreencheDe(const db::TFDRavikQuery& query, TEntity& obj, TColunasDoResultado& colunas) {
    const auto& propriedades = obj.entityInfo().properties();
    // The positions are rebuilt when the result id, the entity kind or the property count differs
    // from the last fill, so rows of one result match names only once. Example: an entity of 60
    // properties read from an 11-column result gets 60 positions, at least 49 of them -1.
    if (colunas.resultado != query.ResultId() || colunas.entidade != &obj.entityInfo() ||
        colunas.colunas.size() != propriedades.size()) {
        colunas.colunas.clear();
        for (const auto& p : propriedades) colunas.colunas.push_back(IndiceColuna(query, p.name));
        colunas.resultado = query.ResultId();
        colunas.entidade = &obj.entityInfo();
    }
    for (size_t i = 0; i < propriedades.size(); ++i) {
        const auto& p = propriedades[i];
        const int col = colunas.colunas[i];
        // Unmatched properties (-1) and read-only ones keep their values. A property marked not
        // mapped is still filled when a column of its name is present.
        if (col < 0 || p.isReadOnly()) continue;
        try {
            const db::Field field = query.Fields(col);
            switch (p.type) {
                case PropType::Currency:
                    p.set(obj, field.AsCurrency());
                    break;
                case PropType::DateTime:
                    p.set(obj, field.AsDateTime());
                    break;
                case PropType::Integer:
                    p.set(obj, field.AsInteger());
                    break;
                case PropType::String:
                    p.set(obj, field.AsString());
                    break;
                case PropType::Boolean:
                case PropType::List:
                    break;  // never filled from a row
            }
        } catch (const std::exception&) {
            // A value that does not convert leaves this property as it was; the others go on.
        }
    }
}

bool TGenericDao::deletarPorId(const std::string& table, const std::string& column, int32_t id) {
    checaTransacao();
    // Parsing stays off while the text is built and run. The guard turns it back on when it leaves
    // scope, also when ExecSQL throws.
    SemParametros semParametros(qr());
    novoTexto();
    qr().SQL.Add("Delete");
    qr().SQL.Add("From " + table);
    // The id is rendered as decimal digits: table T, column C and id 42 give "Delete From T Where
    // C = 42".
    qr().SQL.Add("Where " + column + " = " + std::to_string(id));
    qr().ExecSQL();
    return true;
}

bool TGenericDao::deletarPorLista(const std::string& table, const std::string& column,
                                  const std::vector<std::string>& ids) {
    checaTransacao();
    SemParametros semParametros(qr());
    novoTexto();
    qr().SQL.Add("Delete");
    qr().SQL.Add("From " + table);
    // Ids are pasted as given and joined with commas, so each must already be a literal of the
    // column's type: {"7","9"} gives "in(7,9)".
    qr().SQL.Add("Where " + column + " in(" + Join(ids, ",") + ")");
    qr().ExecSQL();
    return true;
}

bool TGenericDao::ExisteCPFCNPJ(const std::string& tableName, const std::string& fieldNameVerif,
                                const std::string& where, const std::string& campoBusca) {
    checaTransacao();
    novoTexto();
    // Parsing is switched on here so that :pValor becomes a parameter, in case an earlier
    // statement left it off.
    qr().ParamCheck = true;
    qr().SQL.Add("select " + campoBusca);
    qr().SQL.Add(" From " + tableName);
    qr().SQL.Add("Where " + fieldNameVerif + "= :pValor");
    qr().ParamByName("pValor").SetString(where);
    qr().Open();
    // Any returned row counts as a match. The campoBusca column is selected but never read.
    return !qr().IsEmpty();
}

bool TGenericDao::ExisteCadastro(const std::string& tableName, const std::string& fieldNameVerif,
                                 const std::string& campoBusca, int32_t where) {
    checaTransacao();
    novoTexto();
    qr().SQL.Add("select " + campoBusca);
    qr().SQL.Add(" From " + tableName);
    qr().SQL.Add("Where " + fieldNameVerif + "= " + InteiroSQL(where));
    qr().Open();
    return !qr().IsEmpty();
}

std::string TGenericDao::BuscaValor(const std::string& tableName, const std::string& fieldNameVerif,
                                    const std::string& campoBusca, int32_t where) {
    std::string result;
    novoTexto();
    qr().SQL.Add("select " + campoBusca);
    qr().SQL.Add(" From " + tableName);
    qr().SQL.Add("Where " + fieldNameVerif + "= " + InteiroSQL(where));
    qr().Open();
    // Every row is visited and each one overwrites result, so with several matches the last in
    // result order wins.
    qr().First();
    while (!qr().Eof()) {
        result = Trim(qr().FieldByName(campoBusca).AsString());
        qr().Next();
    }
    return result;
}

std::string TGenericDao::colunasCarregaObj(const EntityInfo& info) {
    std::vector<std::string> columns;
    for (const auto& p : info.properties())
        if (!p.isNotMapped() && !p.isReadOnly()) columns.push_back(p.name);
    return Join(columns, ",");
}

void TGenericDao::carregaObj(TEntity& obj, const std::string& fieldNameId, int32_t id) {
    const EntityInfo& info = obj.entityInfo();
    novoTexto();
    qr().SQL.Add("Select");
    qr().SQL.Add(colunasCarregaObj(info));
    // The table name is the class name without its first character: "TLinhasproducao" selects from
    // "Linhasproducao".
    qr().SQL.Add("From " + info.className().substr(1));
    qr().SQL.Add("Where " + fieldNameId + " = " + std::to_string(id));
    qr().Open();
    // With no row the object keeps its values; with several rows only the first is used.
    if (!qr().IsEmpty()) {
        qr().First();
        preencheObjeto(obj);
    }
}

std::vector<std::string> TGenericDao::GetTableFields(const std::string& TableName) {
    novoTexto();
    qr().SQL.Add("select rdb$field_name as field");
    qr().SQL.Add("from rdb$relation_fields");
    // Unquoted names are stored upper case in the system tables, hence UpperCase. rdb$field_name
    // comes back padded with blanks, hence Trim.
    qr().SQL.Add("where rdb$relation_name=" + QuotedStr(UpperCase(TableName)) + ";");
    qr().Open();
    std::vector<std::string> out;
    for (qr().First(); !qr().Eof(); qr().Next()) out.push_back(Trim(qr().FieldByName("field").AsString()));
    return out;
}

void TGenericDao::Listar(const std::string& TableName, const std::vector<std::string>& Fields,
                         const std::string& orderBy, bool orderByDesc, db::TFDRavikQuery& qrTemp,
                         bool somenteAtivos) {
    if (qrTemp.Active()) qrTemp.Close();
    qrTemp.SQL.Clear();
    qrTemp.SQL.Add(Fields.empty() ? "Select * " : "Select " + Join(Fields, ","));
    qrTemp.SQL.Add(" from " + TableName);
    if (somenteAtivos) {
        // The always-true "0 = 0" lets the next condition start with "and".
        qrTemp.SQL.Add("where 0 = 0 ");
        qrTemp.SQL.Add("and inativo <> 1 ");
    }
    qrTemp.SQL.Add("order by " + orderBy + (orderByDesc ? " desc" : ""));
    qrTemp.Open();
    qrTemp.First();
}

void TGenericDao::Listar(db::TFDRavikQuery& qrTemp, const std::string& sql) {
    if (qrTemp.Active()) qrTemp.Close();
    qrTemp.SQL.SetText(sql);
    qrTemp.Open();
    qrTemp.First();
}

void TGenericDao::CarregaCamposObrigatorios(db::TFDRavikQuery& query, const std::string& nomeTabela) {
    if (query.Active()) query.Close();
    query.SQL.Clear();
    query.SQL.Add("select CAMPO, OBRIGATORIO");
    query.SQL.Add("from CAMPOOBRIGATORIO");
    // The name is upper-cased here, while carregaCamposObrigatorios leaves that to the database's
    // UPPER.
    query.SQL.Add("where TABELA=" + QuotedStr(UpperCase(nomeTabela)));
    query.Open();
    query.First();
}

void TGenericDao::carregaCamposObrigatorios(const std::string& nomeTabela) {
    try {
        carregaQuery("CAMPOOBRIGATORIO", "TABELA = UPPER(" + QuotedStr(nomeTabela) + ")",
                     "CAMPO, DESCRICAO, OBRIGATORIO", "");
        qr().Open();
        qr().First();
    } catch (const std::exception& e) {
        throw Exception(std::string("TGenericDAO.carregaCamposObrigatorios(). ") + e.what());
    }
}

bool TGenericDao::ValidaCamposObrigatorios(const TEntity& obj, const std::string& nomeTabela,
                                           std::string* mensagem) {
    try {
        carregaCamposObrigatorios(nomeTabela);
        std::vector<std::string> linhas{"As informações a seguir são obrigatórias:"};
        for (const auto& p : obj.entityInfo().properties()) {
            // The rule rows are scanned again for each property, so the work is properties times
            // rules.
            for (qr().First(); !qr().Eof(); qr().Next()) {
                // A rule applies when its trimmed CAMPO equals the upper-cased property name and
                // its OBRIGATORIO is above 0.
                if (Trim(qr().FieldByName("CAMPO").AsString()) != UpperCase(p.name)) continue;
                if (qr().FieldByName("OBRIGATORIO").AsInteger() <= 0) continue;
                const PropValue v = p.get(obj);
                bool falta = false;
                switch (p.type) {
                    case PropType::Currency:
                        // A value counts as missing when it is money of zero or less, a date whose
                        // formatted text reads back as zero or less, an integer below 1, or blank
                        // text. Booleans and lists are never missing, so an Id_insumo of 0 counts
                        // as missing.
                        falta = std::get<Currency>(v) <= Currency();
                        break;
                    case PropType::DateTime: {
                        const std::string texto = TRTTIUtils::TValueAsString(
                            std::get<TDateTime>(v), "datetime", "dd/mm/yyyy hh:mm:ss");
                        falta = StrToDateTime(texto) <= 0;
                        break;
                    }
                    case PropType::Integer:
                        falta = std::get<int32_t>(v) < 1;
                        break;
                    case PropType::String:
                        falta = Trim(std::get<std::string>(v)).empty();
                        break;
                    case PropType::Boolean:
                    case PropType::List:
                        break;
                }
                // Each missing field adds its trimmed DESCRICAO under the heading, for example " -
                // Nome".
                if (falta) linhas.push_back(" - " + Trim(qr().FieldByName("DESCRICAO").AsString()));
            }
        }
        // Only the heading line means that nothing is missing.
        if (linhas.size() <= 1) return true;
        const std::string texto = Join(linhas, "\n");
        WriteLine(texto);
        if (mensagem != nullptr) *mensagem = texto;
        return false;
    } catch (const std::exception& e) {
        throw Exception(std::string("TGenericDAO.validaCamposObrigatorios(). ") + e.what());
    }
}

}  // namespace orbelo
