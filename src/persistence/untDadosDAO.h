#pragma once
// The table access object of TDados that the flows create: the generic operations of its base, and
// the flow's own queries.
#include <memory>
#include <string>

#include "persistence/untDadosBaseDAO.h"

namespace orbelo {

class TDadosDAO : public TDadosBaseDAO {
public:
    // The DADOS rows changed since the configuration watermark of the context's settings record
    // (DATAATUALIZACAO above it; at or above it while it is zero), as ID_DADO, USUARIOSMTP and
    // DATAATUALIZACAO; null when there is none. Failures are raised as
    // "TTDadosBaseDAO.carregaDadosIntegracao(). " + message.
    std::unique_ptr<List> carregaDadosIntegradas();
    // The SMTP password of the first DADOS row: the stored bytes unscrambled with the ERP's scrambler
    // keys (setting ScramblerKeys), then read in the ERP's code page. Empty when there is none or it
    // cannot be read; a missing or invalid ScramblerKeys setting is raised, since no password can be
    // read without it.
    std::string GetSenhaSmtp();
    // The SMTP user of the first DADOS row; empty when there is none or it cannot be read.
    std::string GetUserSmtp();
};

}  // namespace orbelo
