#pragma once
// The store configuration's endpoint: posts the company's e-mail (SMTP) and WhatsApp settings to the
// store's configuration path.
#include <string>

#include "api/untEndPointBase.h"
#include "persistence/untDados.h"

namespace orbelo {

class TConfigEndPoint : public TEndPointBase {
public:
    using TEndPointBase::TEndPointBase;

    // Posts every field of the record, as one JSON object, to "/web_api/config/" (the token goes
    // only in the Authorization header) and writes the store's answer on a console line; the answer is
    // the result. A refused token is renewed and the same POST sent once more.
    // A refusal of the record (status 400, 412 or 422) is recorded in ERROVALIDACAO ("DADOS", the row's
    // id) and raised again as EHttpProtocolError with the same status and error text, its message
    // beginning "TConfigEndPoint.doEnviaDados: "; any other HTTP protocol error is raised as a plain
    // error with that prefix and the store's answer; other failures pass unchanged.
    std::string doEnviaDados(const TDados& dados);
};

}  // namespace orbelo
