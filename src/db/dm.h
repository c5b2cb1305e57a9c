#pragma once
// The single run-time context: settings from the settings file, the settings and sync-state record,
// the login seam, the one connection to the company database with its one transaction, the key
// generators, the User-Agent text and the password unscrambler.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/ResumoExecucao.h"
#include "core/TConfiguracoes.h"
#include "db/FbDatabase.h"

namespace orbelo {

class TBaseDAO;
class TEscritasProprias;

// The store login object as the context sees it; the store client room provides the implementation.
class ILogin {
public:
    virtual ~ILogin() = default;
    virtual void doLogar() = 0;
    virtual const std::string& Authentication() const = 0;
};

class TDataModule1 {
public:
    TDataModule1();
    ~TDataModule1();
    TDataModule1(const TDataModule1&) = delete;
    TDataModule1& operator=(const TDataModule1&) = delete;

    // Values from the settings file.
    int32_t VersaoBD = 2;
    std::string Base;
    std::string BaseCel;
    int32_t Tempo = 0;
    const int32_t VersaoProg = 9;

    // Created on first need by carregaConfigBaseCel / carregaConfigCelSig (or by Config()).
    std::unique_ptr<TConfiguracoes> Configuracoes;
    TConfiguracoes& Config();  // creates the record when missing

    // The store login object (set by the store client room at start).
    std::unique_ptr<ILogin> Login;

    // What this run set aside (records skipped, steps not done), written to the log at the cycle's end.
    TResumoExecucao Resumo;

    // The company database connection and its single transaction.
    db::Connection FDConnection;

    // The counters of the agent's own writes (untEscritasProprias.h), read on first use.
    std::unique_ptr<TEscritasProprias> FEscritasProprias;

private:
    std::unique_ptr<TBaseDAO> FBaseCentral;

public:

    // Opens (or re-opens) the company database at Base: user "sysdba" when VersaoBD is 2, otherwise
    // "SYSDBA"; the database password and code page from the settings; dialect 1. The client's own
    // error propagates unchanged.
    void conectaBD();
    // Runs the registered schema upgrade on Base (its own connection). Throws when none is registered.
    void AtualizaBDRavik();
    // Loads the sync state from the central database into Configuracoes (BaseCentral()).
    void carregaConfigBaseCel();
    // The central database of the run: opened on first use (its sync-state table and keys created when
    // missing, once per connection) and kept open for every later read and write of the keys, until
    // fechaBaseCentral or the end of the run. A path of BaseCel other than the one open opens that one.
    // Throws "Erro ao conectar ao baseCel" or "TBaseDAO.atualizaBasesCel() ..." as the opening does.
    TBaseDAO& BaseCentral();
    // Closes the central connection (after a failure, so that the next use connects again); never throws.
    void fechaBaseCentral();
    bool BaseCentralAberta() const;
    // Loads the company settings and the store's authorisation code from the company database.
    void carregaConfigCelSig();
    // Obtains or renews the store's access token through Login. Throws when no login object is set.
    void doLogarOrbeloCorp();

    void iniciaTransacao();    // "Transacao já esta ativa" when active
    void confirmaTransacao();  // "Transacao não esta ativa" when not active
    void cancelaTransacao();   // "Transacao não esta ativa" when not active
    bool transacaoAtiva() const;

    // Next key: the generator G_<tabela> advanced by one, or max(id) + 1 when the generator is missing.
    int32_t ProximoID(const std::string& tabela, const std::string& id);
    // Next code over a text code column: the largest code that is a whole number, + 1 ("1" when there
    // is none); codes that are not whole numbers are left out. "" when the column cannot be read.
    std::string ProximoCodigo(const std::string& tabela, const std::string& codigo);
    std::string getUserAgent() const;
    // Unscrambles a byte string; only the first (length mod 256) bytes are processed.
    static std::string Desincripta(const std::string& InString, int32_t StartKey, int32_t MultKey,
                                   int32_t AddKey);

    // The schema upgrade lives in a room above this one; the program registers it at start.
    using SchemaUpgrader = std::function<void(TDataModule1&)>;
    static void SetSchemaUpgrader(SchemaUpgrader upgrader);
};

// The process-wide context. Throws when none exists.
TDataModule1& DataModule1();
bool HasDataModule1();
// Creates the process-wide context (replacing an earlier one) / destroys it (tests).
TDataModule1& CreateDataModule1();
void DestroyDataModule1();

}  // namespace orbelo
