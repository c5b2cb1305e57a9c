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
    bool temTabelaAlteracao();
    std::optional<bool> FTemTabelaAlteracao;
};

}  // namespace orbelo
