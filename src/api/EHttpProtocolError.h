#pragma once
// The errors of the HTTP transport.
//  - EHttpProtocolError: the store answered with status 400 or more and the error is raised as such
//    (the validation refusal of a POST, and every refusal of the token-less calls of the login). It
//    carries the status code, a message and, as error text, the store's response body.
//  - ETransportError: any other failure of a request: no answer at all (connection, TLS, time-out;
//    status code 0), an answer that could not be used, or a refusal that the transport reports as a
//    plain error. It carries the status code and the response body when there was an answer.
#include <string>

#include "core/Errors.h"

namespace orbelo {

class EHttpProtocolError : public Exception {
public:
    EHttpProtocolError(int statusCode, const std::string& message, std::string errorText)
        : Exception(message), statusCode_(statusCode), errorText_(std::move(errorText)) {}
    int statusCode() const { return statusCode_; }
    // The store's response body.
    const std::string& errorText() const { return errorText_; }
    const char* kindName() const override { return "EHttpProtocolError"; }
    const char* qualifiedKindName() const override { return "api.EHttpProtocolError.EHttpProtocolError"; }

private:
    int statusCode_;
    std::string errorText_;
};

class ETransportError : public Exception {
public:
    explicit ETransportError(const std::string& message, int statusCode = 0, std::string body = "",
                             bool resultadoIncerto = false)
        : Exception(message), statusCode_(statusCode), body_(std::move(body)), resultadoIncerto_(resultadoIncerto) {}
    // True when the request may have reached the store and no complete answer came back (a cut or
    // stalled answer, a connection dropped after sending): the store may or may not have acted on it.
    // False when it certainly never left (name resolution, connection refused, TLS handshake) or when
    // the store answered in full.
    bool resultadoIncerto() const { return resultadoIncerto_; }
    // 0 when the store gave no answer.
    int statusCode() const { return statusCode_; }
    const std::string& body() const { return body_; }
    const char* kindName() const override { return "ETransportError"; }
    const char* qualifiedKindName() const override { return "api.EHttpProtocolError.ETransportError"; }

private:
    int statusCode_;
    std::string body_;
    bool resultadoIncerto_;
};

}  // namespace orbelo
