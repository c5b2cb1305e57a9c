#pragma once
// The only access to the central database: its connection, the sync-state key/value table
// INTEGRACAOORBELO (created with its keys when missing), the list of company databases (BASES), the
// load of every key into the settings record and the update of single keys.
#include <memory>
#include <string>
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

    // Opens the central database and makes sure the table and all its keys exist. Returns true;
    // throws Exception "Erro ao conectar ao baseCel" when the database cannot be opened, and
    // "TBaseDAO.atualizaBasesCel() ..." when the table or a key cannot be created.
    bool iniciarConexaoBaseCel(const std::string& caminhoBaseCel);
    // Replaces the list with one "(" + SIGLA + ") - " + BASEDADOS entry per company database.
    void carregaLista(std::vector<std::string>& lista);
    // Loads every key into the record (created when empty). Throws EConvertError on an unreadable value.
    void carregaConfig(std::unique_ptr<TConfiguracoes>& configuracoes);
    // Updates one existing key; a key that the table lacks is left alone. Throws
    // "TBaseDao.InsereChaveOrbelo(). ..." after rolling back on failure.
    void AtualizaChaveRavikForcaVenda(const std::string& chave, const std::string& valor);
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

private:
    bool ExisteTabela(const std::string& nome);
    bool ExisteChave(const std::string& chave);
    void atualizaBasesCel();
    void InsereChaveOrbelo(const std::string& chave, const std::string& valor);

    std::unique_ptr<db::Connection> FIBDBase;
    std::unique_ptr<db::TFDRavikQuery> FQrBase;
    bool FConexaoIniciada = false;
};

}  // namespace orbelo
