#pragma once
// The configuration window's access to the central database: one TBaseDAO, forwarded one to one.
#include <memory>
#include <string>

#include "db/untBaseDao.h"

class QComboBox;

namespace orbelo {

class TBaseFacade {
public:
    TBaseFacade() : FBaseDAO(std::make_unique<TBaseDAO>()) {}

    bool iniciarConexaoBaseCel(const std::string& caminhoBaseCel) {
        return FBaseDAO->iniciarConexaoBaseCel(caminhoBaseCel);
    }
    void AtualizaChaveRavikForcaVenda(const std::string& chave, const std::string& valor) {
        FBaseDAO->AtualizaChaveRavikForcaVenda(chave, valor);
    }
    // Replaces the items of the list with the company databases; the text typed in it stays.
    void carregaLista(QComboBox& combobox);
    bool fecharConexao() { return FBaseDAO->fecharConexao(); }
    bool ConexaoIniciada() const { return FBaseDAO->ConexaoIniciada(); }

private:
    std::unique_ptr<TBaseDAO> FBaseDAO;
};

}  // namespace orbelo
