#pragma once
// The table access object of PEDIDOVENDAS that the order flows create: the generic operations of its
// base, the store-id write-back, and the flows' own queries.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/TDateTime.h"
#include "persistence/untListapedidovendaDAO.h"
#include "persistence/untPedidovendasBaseDAO.h"

namespace orbelo {

class TPedidovendasDAO : public TPedidovendasBaseDAO {
public:
    TPedidovendasDAO();
    ~TPedidovendasDAO() override;

    // Writes the order's store id into its row; needs the context's transaction.
    bool atualizaIdFaturamento(const TPedidovendas& obj);

    // The store orders (store id not null) whose counter is above the watermark
    // UltimaAtualizacaoPedidoVenda, in counter order, each with its status's store id, its sale's
    // date, total and invoice number, its delivery address and its items; null when there is none.
    // Failures are written to the console and raised as
    // "TPedidovendasBaseDAO.carregaListaObjComStatusId(). " + message.
    std::unique_ptr<List> carregaListaObjComStatusId();
    // The orders whose status the store did not have when they changed (INTEGRACAOSTATUSAGUARDANDO),
    // read as carregaListaObjComStatusId reads them, in the order they were set aside; those that are
    // gone or have no store id leave the list first. Null when there is none or the table is missing.
    std::unique_ptr<List> carregaStatusAguardando();
    // Sets an order aside until its status is in the store; false where the table is missing.
    bool guardaStatusAguardando(int32_t idPedido, int32_t contador);
    // Takes an order off that list (nothing when it is not on it).
    void esqueceStatusAguardando(int32_t idPedido);
    // True when an order of PEDIDOVENDAS carries this store id. Needs the context's transaction.
    bool existePedidoDaLoja(int32_t idLoja);
    // The store ids of the store orders set aside since `desde` (ERROVALIDACAO rows of `tabela` whose
    // identification begins with `rotulo`) that no order of PEDIDOVENDAS carries: they are tried again.
    std::vector<int32_t> pedidosDaLojaNaoImportados(const std::string& tabela, const std::string& rotulo,
                                                    TDateTime desde);

    // The store's modification time of each store order as last read in full, kept in a table of its
    // own (INTEGRACAOPEDIDOLOJA) so that keeping it is no change of the order for the ERP's counter.
    // True when the ERP holds an order with this store id whose kept time is `alteracao`; false as well
    // where the table is missing (a database the upgrade leaves alone).
    bool pedidoDaLojaSemAlteracao(int32_t idLoja, const std::string& alteracao);
    // Keeps `alteracao` as the order's time, in the caller's transaction (the one that writes the
    // order), with the store's status when given; nothing where the table is missing or both are empty.
    void gravaAlteracaoDaLoja(int32_t idLoja, const std::string& alteracao, const std::string& status = "");
    // For an order the ERP holds with this store id: the store's status as last kept (empty when none
    // was) and the name of the ERP's own status of it. False when the ERP holds no such order or the
    // table is missing. Needs no transaction.
    bool statusDoPedidoDaLoja(int32_t idLoja, std::string& statusGuardado, std::string& statusErp);

protected:
    std::unique_ptr<TListapedidovendaDAO> FListapedidovendaDAO;

private:
    // The orders, with what a status update sends, that `filtro` (a where or join clause) selects; on a
    // fresh text (its parameters already set).
    std::unique_ptr<List> carregaComStatusId(const std::string& filtro, const std::string& ordem);
    bool temTabelaAlteracao();
    bool temTabelaStatusAguardando();
    std::optional<bool> FTemTabelaAlteracao;
    std::optional<bool> FTemTabelaStatusAguardando;
};

}  // namespace orbelo
