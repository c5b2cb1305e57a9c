#pragma once
// Table access of CLIENTES: the shared loads and deletar, the writer of customers that come from the
// store, and the one-column update that writes back a customer's store id.
#include <cstdint>
#include <memory>
#include <string>

#include "db/FDRavikQuery.h"
#include "persistence/TableAccess.h"
#include "persistence/untClientes.h"

namespace orbelo {

class TClientesBaseDAO : public TTableAccess<TClientes> {
public:
    // Runs "update clientes set <campo> = <valor> where <where>" at once on its own query, in whatever
    // transaction the connection has.
    bool updateClientes(const std::string& campo, int32_t valor, const std::string& where);

    virtual std::unique_ptr<List> carregaListaPorArea(int32_t id) {
        return carregaListaPor("carregaListaPorArea", id);
    }
    virtual std::unique_ptr<List> carregaListaPorRota(int32_t id) {
        return carregaListaPor("carregaListaPorRota", id);
    }
    virtual std::unique_ptr<List> carregaListaPorPromotor(int32_t id) {
        return carregaListaPor("carregaListaPorPromotor", id);
    }
    virtual std::unique_ptr<List> carregaListaPorTabela(int32_t id) {
        return carregaListaPor("carregaListaPorTabela", id);
    }
    virtual std::unique_ptr<List> carregaListaPorDerivada(int32_t id) {
        return carregaListaPor("carregaListaPorDerivada", id);
    }
    virtual std::unique_ptr<List> carregaListaPorSupervisor(int32_t id) {
        return carregaListaPor("carregaListaPorSupervisor", id);
    }
    virtual std::unique_ptr<List> carregaListaPorEmpresadeposito(int32_t id) {
        return carregaListaPor("carregaListaPorEmpresadeposito", id);
    }

    // The statement that salvar executes, for a customer whose key and code are already set. An
    // existing row is updated when both its key and its CPF match.
    static void montaSalvar(const TClientes& obj, db::SqlLines& sql);

protected:
    // A customer without a code gets the next one of the table.
    void escreve(TClientes& obj) override;
};

}  // namespace orbelo
