#pragma once
// Loader of the company settings kept in the ERP database (DADOS3, DADOS2, DADOS, EMPRESA) into the
// settings record, including the store's authorisation code, which must not be blank.
#include <memory>

#include "core/TConfiguracoes.h"
#include "db/FDRavikQuery.h"
#include "db/FbDatabase.h"

namespace orbelo {

class TConfiguracoesDao {
public:
    // Runs on the given company database connection (the context's connection by default).
    TConfiguracoesDao();
    explicit TConfiguracoesDao(db::Connection& conexao);
    ~TConfiguracoesDao();
    TConfiguracoesDao(const TConfiguracoesDao&) = delete;
    TConfiguracoesDao& operator=(const TConfiguracoesDao&) = delete;

    // Creates the record when empty, then loads the company settings. Throws Exception
    // "ApplicationToken/Code (Orbelo Corp) não configurado no Ravik TI." when the code is blank;
    // database errors propagate unchanged.
    void carregaConfig(std::unique_ptr<TConfiguracoes>& configuracoes);

private:
    std::unique_ptr<db::TFDRavikQuery> FQr;
};

}  // namespace orbelo
