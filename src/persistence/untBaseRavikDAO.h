#pragma once
// The company database upgrade that installs change tracking: missing columns, the counter stamps of
// rows that have none, counter triggers and delete triggers. Every addition is guarded by its own check
// in the system tables, so a second run changes no schema object; the data statements run every time.
// A database whose DADOS3 has a column CODE is left untouched.
#include <memory>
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

// The tables of the upgrade, in order.
const std::vector<ColunaRavik>& ColunasRavik();
const std::vector<std::string>& ComandosDadosRavik();
const std::vector<TriggerRavik>& TriggersRavik();
// Statement texts as sent (lines joined by "\n").
std::string TextoTrigger(const TriggerRavik& trigger);
std::string TextoExisteCampo(const std::string& campo, const std::string& tabela);
std::string TextoExisteTrigger(const std::string& nome);
extern const char* const kTextoSondaCode;      // the probe for a DADOS3 column CODE
extern const char* const kTextoCarimboLinhas;  // stamps production lines before their trigger

class TBaseRavikDAO {
public:
    TBaseRavikDAO();
    // Commits an active transaction and closes the connection; never throws.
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
    bool existeCampo(const std::string& campo, const std::string& tabela);
    bool existeTrigger(const std::string& nome);
    bool possuiCampoCode();

    // Opens a check on FQrBase: true when it yields a row; false when none or when it raises.
    bool consultaTemLinha(const std::string& texto);
    // Executes one statement, unchanged, on the given query.
    void executa(db::TFDRavikQuery& qr, const std::string& texto);
    void iniciaSeInativa();
    void confirmaSeAtiva();

    std::unique_ptr<db::Connection> FFBDBase;
    std::unique_ptr<db::TFDRavikQuery> FQrBase;
    bool FConexaoIniciada = false;
    std::vector<std::string> FComandos;
};

// Registers this upgrade as the context's schema upgrade (called once at program start).
void RegisterSchemaUpgrade();

}  // namespace orbelo
