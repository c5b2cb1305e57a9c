#pragma once
// The company database upgrade that installs change tracking: missing columns, the counter stamps of
// rows that have none, counter triggers and delete triggers. Two reads of the system tables (the columns
// present, the triggers present) guard every addition, so a second run changes no schema object. The
// data statements cost nothing when there is nothing to change: the web flag is copied only for products
// changed since the last copy, and the rows of a table are stamped only while no trigger stamps them.
// A database whose DADOS3 has a column CODE is left untouched.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/FDRavikQuery.h"
#include "db/FbDatabase.h"

namespace orbelo {

// One column addition: the column and table given to the existence check, and the statement.
struct ColunaRavik {
    const char* campo;
    const char* tabela;
    const char* comando;
};

enum class FormaTrigger { ContadorA, ContadorB, Exclusao };

// One trigger: its name and table as checked and created, its form and the details of that form.
struct TriggerRavik {
    const char* nome;
    const char* tabela;
    FormaTrigger forma;
    const char* linhaAs;      // counter form B: the third line ("as" or "AS")
    const char* chave;        // delete form: key column of the deleted row
    const char* nomeTabela;   // delete form: value written into NAMETABLE
    const char* ultimaLinha;  // delete form: "end" or "end;"
};

// The stamp of the rows of one table that have no counter, and the trigger that stamps every insert and
// update of that table (the stamp is needed only while that trigger is not in place).
struct CarimboRavik {
    const char* comando;
    const char* trigger;
};

// The tables of the upgrade, in order.
const std::vector<ColunaRavik>& ColunasRavik();
const std::vector<CarimboRavik>& CarimbosRavik();
const std::vector<TriggerRavik>& TriggersRavik();
// Statement texts as sent (lines joined by "\n").
std::string TextoTrigger(const TriggerRavik& trigger);
// The columns of the list that exist: rows of (table, column), upper case.
std::string TextoColunasExistentes();
// The triggers of the list that exist: rows of (name, 1 when it is an active BEFORE INSERT OR UPDATE
// trigger that writes the counter column, else 0).
std::string TextoTriggersExistentes();
// The copy of the sales-force flag into the web flag: of every product, or (with a mark) only of the
// products whose counter is above the mark or null.
std::string TextoCopiaUsarPalm(std::optional<int32_t> marca);
extern const char* const kTextoSondaCode;      // the probe for a DADOS3 column CODE
extern const char* const kTextoCarimboLinhas;  // stamps production lines before their trigger
extern const char* const kTextoLeMarcaCopia;   // reads the mark of the last copy
extern const char* const kTextoGravaMarcaCopia;  // writes it (parameter :pMarca)
// Gives the payment options that predate the column of the store's payment method their method: the
// store id they hold (0 for none).
extern const char* const kTextoSeparaFormasPagamento;

class TBaseRavikDAO {
public:
    TBaseRavikDAO();
    // Works on a connection that is already open (the context's): no attachment of its own. The
    // connection must have no active transaction; it stays open.
    explicit TBaseRavikDAO(db::Connection& conexaoAberta);
    // The connection the upgrade runs on.
    db::Connection& Conexao() { return *FFBDBase; }
    // Commits an active transaction and closes the connection it opened itself; never throws.
    ~TBaseRavikDAO();
    TBaseRavikDAO(const TBaseRavikDAO&) = delete;
    TBaseRavikDAO& operator=(const TBaseRavikDAO&) = delete;

    // Opens a connection of its own to the company database. True; throws Exception
    // "Erro ao conectar ao baseRavik" when it cannot be opened.
    bool iniciarConexaoBaseRavik(const std::string& caminhoBaseRavik);
    bool fecharConexao();
    // Runs the upgrade on the open connection (the path is not used). Throws Exception
    // "TBaseRavikDAO.atualizaBaseRavik() ..." when the data, generator or trigger step failed.
    void atualizaBaseRavik(const std::string& caminhoBaseRavik);
    bool ConexaoIniciada() const { return FConexaoIniciada; }

    // Every statement text sent to the database by this object, in order (checks included).
    const std::vector<std::string>& ComandosEnviados() const { return FComandos; }

private:
    bool atualizaCampos();
    bool atualizaDados();
    bool atualizaGenerators();
    bool atualizaTriggers();
    bool existeCampo(const std::string& campo, const std::string& tabela) const;
    bool existeTrigger(const std::string& nome) const;
    // An active trigger of that name stamps every insert and update of its table.
    bool triggerCarimba(const std::string& nome) const;
    bool possuiCampoCode();
    // Reads the columns and the triggers of the lists that exist (a read that fails: none exists).
    void leEsquema();
    // The web flag copy and the mark of the counter horizon taken just before it, in the step's
    // transaction.
    void copiaUsarPalm(db::TFDRavikQuery& qr);

    // Executes one statement, unchanged, on the given query.
    void executa(db::TFDRavikQuery& qr, const std::string& texto);
    // Opens one statement, unchanged, on the given query (rows read).
    void abre(db::TFDRavikQuery& qr, const std::string& texto);
    void iniciaSeInativa();
    void confirmaSeAtiva();

    std::unique_ptr<db::Connection> FPropria;  // null when working on a connection given at creation
    db::Connection* FFBDBase;
    std::unique_ptr<db::TFDRavikQuery> FQrBase;
    bool FConexaoIniciada = false;
    std::vector<std::string> FComandos;
    // What the system tables held when the upgrade began, and the columns added since (upper-case names).
    std::vector<std::pair<std::string, std::string>> FColunas;
    std::vector<std::pair<std::string, bool>> FTriggers;
};

// Registers this upgrade as the context's schema upgrade (called once at program start).
void RegisterSchemaUpgrade();

}  // namespace orbelo
