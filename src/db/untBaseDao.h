#pragma once
// The only access to the central database: its connection, the sync-state key/value table
// INTEGRACAOORBELO (created with its keys when missing), the list of company databases (BASES), the
// load of every key into the settings record and the update of single keys.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/TConfiguracoes.h"
#include "db/FDRavikQuery.h"
#include "db/FbDatabase.h"

namespace orbelo {

class TBaseDAO {
public:
    TBaseDAO();
    // Commits an active transaction and closes the connection; never throws.
    ~TBaseDAO();
    TBaseDAO(const TBaseDAO&) = delete;
    TBaseDAO& operator=(const TBaseDAO&) = delete;

    // Opens the central database and makes sure the table and all its keys exist (one read of the keys
    // present, then an insert of each missing one). Returns true; throws Exception "Erro ao conectar ao
    // baseCel" when the database cannot be opened, and "TBaseDAO.atualizaBasesCel() ..." when the table
    // or a key cannot be created.
    bool iniciarConexaoBaseCel(const std::string& caminhoBaseCel);
    // The path of the open connection ("" when none is open).
    const std::string& Caminho() const { return FCaminho; }
    db::Connection& Conexao() { return *FIBDBase; }
    // Replaces the list with one "(" + SIGLA + ") - " + BASEDADOS entry per company database.
    void carregaLista(std::vector<std::string>& lista);
    // Loads every key into the record (created when empty). Throws EConvertError on an unreadable value.
    void carregaConfig(std::unique_ptr<TConfiguracoes>& configuracoes);
    // Updates one existing key; a key that the table lacks is left alone. Throws
    // "TBaseDao.InsereChaveOrbelo(). ..." after rolling back on failure.
    void AtualizaChaveRavikForcaVenda(const std::string& chave, const std::string& valor);
    // Updates several existing keys in one transaction: all of them are written, or none.
    void AtualizaChavesRavikForcaVenda(const std::vector<std::pair<std::string, std::string>>& chaves);
    // True when the connection closed, false when closing failed.
    bool fecharConexao();
    bool ConexaoIniciada() const { return FConexaoIniciada; }

    // The keys of the table, in order of creation, with their initial values; a null value stands
    // for the date and time of creation.
    struct ChaveInicial {
        const char* chave;
        const char* valor;  // nullptr: date and time of creation
    };
    static const std::vector<ChaveInicial>& ChavesIniciais();
    // The keys that hold change counters of the company database (the outbound flows' watermarks), with
    // the settings field each is read into.
    struct ChaveDeContador {
        const char* chave;
        int32_t TConfiguracoes::*campo;
    };
    static const std::vector<ChaveDeContador>& ChavesDeContador();

    // Sync state per company database. The central database is shared by the companies of one ERP
    // installation, each with its own agent: every key above exists once as it always did (unscoped,
    // for whatever else reads the table) and once per company database, named "<key>#<scope>". The
    // scope is the company database's identity (untIdentidadeEmpresa.h), which goes wherever the
    // database goes; earlier versions named the keys after a digest of the path as configured, and a
    // company found under those keys takes their values into its own (in one transaction).
    // The plain keys belong to the company noted in "EmpresaDasChavesSemEscopo" (its identity; an
    // earlier version's path digest counts for that path): that company reads them and keeps them
    // current. Where no company is noted, a company at its first start takes them when they hold no
    // synchronisation yet (nothing is taken from anyone), and when they hold one only if its own database
    // shows it went through them (EmpresaSincronizadaAte): never merely because it ran first. Any other company starts from the initial values and writes
    // only its own keys; its inbound time stamps then start empty (read from the start date chosen in the
    // window, else from the store's first record), so that what the store received while its state was
    // elsewhere is still imported (imports are matched by store id).
    // A company whose identity is not known yet (the window before the company database was read)
    // reads what an earlier version kept for its path and creates no key.
    static std::string EscopoDaEmpresa(const std::string& base);
    static std::string ChaveDaEmpresa(const std::string& chave, const std::string& escopo);
    static constexpr const char* kDonaDasChavesSemEscopo = "EmpresaDasChavesSemEscopo";
    // The scope this object reads and writes (the context's company database, followed at each read and
    // write of the keys).
    const std::string& Escopo() const { return FEscopo; }
    // Whether this company's state is the one the plain keys hold.
    bool DonaDasChavesSemEscopo() const { return FDonaDasChavesSemEscopo; }

private:
    // Key -> value of every row of the table.
    using Chaves = std::map<std::string, std::string>;

    bool ExisteTabela(const std::string& nome);
    bool ValorDaChave(const std::string& chave, std::string& valor);
    Chaves chavesPresentes();
    void atualizaBasesCel();
    // Inserts a key that was not among the keys present and notes it there. A key that another program
    // inserted in the meantime counts as present, with the value it holds.
    void InsereChaveOrbelo(const std::string& chave, const std::string& valor, Chaves& presentes);
    void atualizaChavesDaEmpresa(Chaves& presentes);
    // Inserts the keys in one transaction: all of them or none. Keys that another program inserted in
    // the meantime keep the values they hold.
    void InsereChavesOrbelo(const std::vector<std::pair<std::string, std::string>>& chaves, Chaves& presentes);
    // Takes the scope of the context's company database.
    void tomaEscopo();
    // Follows the context's company database: a company chosen after the connection opened (the
    // configuration window) reads and writes its own keys.
    void acompanhaEmpresa();

    std::unique_ptr<db::Connection> FIBDBase;
    std::unique_ptr<db::TFDRavikQuery> FQrBase;
    // The update of one key, kept prepared for the connection's life.
    std::unique_ptr<db::TFDRavikQuery> FQrAtualiza;
    bool FConexaoIniciada = false;
    std::string FCaminho;
    std::string FEscopo;
    // The digests of the company database's path under which earlier versions kept its keys.
    std::vector<std::string> FEscoposAntigos;
    bool FIdentificada = false;
    // What the scope was taken from (it is taken again when the context's company changes).
    std::string FBaseDoEscopo;
    std::string FIdentidadeDoEscopo;
    std::string FBaseIdentificadaDoEscopo;
    bool FDonaDasChavesSemEscopo = false;
};

}  // namespace orbelo
