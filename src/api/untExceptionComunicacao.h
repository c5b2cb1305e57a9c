/*
 * Holds which communication failure occurred and derives the message from it. The TECodError401
 * kind gives "Token inválido.", and callers can branch on tipo() instead of on the text.
 */
#pragma once
// The store refused the access token of an authorised POST or PUT (status 401).
#include "api/untExceptionRavikTI.h"

namespace orbelo {

enum class TTipoExceptComunicacao { TECodError401 };

class TExceptionComunicacao : public TExceptionRavikTI {
public:
    explicit TExceptionComunicacao(TTipoExceptComunicacao tipo)
        : TExceptionRavikTI(Mensagem(tipo)), tipo_(tipo) {}
    TTipoExceptComunicacao tipo() const { return tipo_; }
    const char* kindName() const override { return "TExceptionComunicacao"; }
    const char* qualifiedKindName() const override {
        return "api.untExceptionComunicacao.TExceptionComunicacao";
    }

    static const char* Mensagem(TTipoExceptComunicacao tipo) {
        switch (tipo) {
            case TTipoExceptComunicacao::TECodError401:
                return "Token inválido.";
        }
        // Reached only for a value outside the enumeration, since the switch returns for its one
        // member.
        return "Erro de comunicação!";
    }

private:
    TTipoExceptComunicacao tipo_;
};

}  // namespace orbelo
