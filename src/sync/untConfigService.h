#pragma once
// The store configuration flow: pushes the company's SMTP account, WhatsApp number, number of decimal
// places and contract code to the store whenever the ERP's configuration row (DADOS) has changed. At
// most one request per run; the watermark is the row's DATAATUALIZACAO, kept to the second as text in
// the sync-state key "DataUltimaAtualizacaoConfiguracao".
#include <memory>

#include "api/untServiceBase.h"
#include "persistence/untDados2DAO.h"
#include "persistence/untDados3DAO.h"
#include "persistence/untDadosDAO.h"

namespace orbelo {

inline constexpr const char* kChaveConfiguracao = "DataUltimaAtualizacaoConfiguracao";

class TConfigService : public TServiceBase {
public:
    // Needs the run-time context (the table access objects work on its company database connection).
    TConfigService();
    ~TConfigService() override;

    // True when nothing had to be sent or the store took the configuration; false when the store
    // refused it with status 400, 412 or 422 (recorded in ERROVALIDACAO; the key takes the row's
    // date-time, so the same settings are not sent again until the ERP changes them).
    // A changed row whose date-time, to the second, equals the watermark is not sent again.
    // Raised: the load's failure unchanged; a missing SMTP user, SMTP password or WhatsApp number with
    // its own message, before any request; any other HTTP protocol error as
    // "DataUltimaAtualizacaoConfiguracao: <watermark>: ..."; any other failure, after the key has been
    // written with the watermark in force, as "(DataUltimaAtualizacaoConfiguracao: <watermark>: ...".
    bool doEnviarDados();

protected:
    std::unique_ptr<TDadosDAO> FDadosDao;
    std::unique_ptr<TDados2DAO> FDados2Dao;
    std::unique_ptr<TDados3DAO> FDados3Dao;

private:
    bool enviaPrimeiraLinha();
};

}  // namespace orbelo
