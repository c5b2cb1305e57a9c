#pragma once
// The table access object of TClientes that the flows create: the generic operations of its base, and
// the flow's own queries.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Errors.h"
#include "db/dm.h"
#include "persistence/untClientesBaseDAO.h"

namespace orbelo {

class TClientesDAO : public TClientesBaseDAO {
public:
    // The active customers with their id and name, for the configuration window; null when there is
    // none. Failures: "TClientesDAO.getClientes(). " + message.
    std::unique_ptr<List> getClientes() {
        try {
            novoTexto();
            qr().SQL.Add("select c.ID_CLIENTE, c.NOME");
            qr().SQL.Add("from CLIENTES c");
            qr().SQL.Add("where c.inativo = 0");
            return leLista();
        } catch (const std::exception& e) {
            throw Exception(std::string("TClientesDAO.getClientes(). ") + e.what());
        }
    }

    // The customers whose key is idCliente, each with its company (Id_empresa); null when none.
    std::unique_ptr<List> getClientesId(int32_t idCliente) {
        carregaQuery("CLIENTES", "ID_CLIENTE = " + std::to_string(idCliente), "", "ID_EMPRESA");
        return leLista();
    }

    // The ERP customers whose `coluna` (CPF or CGC) is `documento` (bound as a parameter), in key order:
    // each key with its store id (0 when it has none).
    std::vector<std::pair<int32_t, int32_t>> clientesComDocumento(const std::string& coluna,
                                                                  const std::string& documento) {
        checaTransacao();
        novoTexto();
        qr().SQL.Add("select ID_CLIENTE, ID_INTEGRACAOTERCEIROS from CLIENTES");
        qr().SQL.Add("where " + coluna + " = :pDocumento order by ID_CLIENTE");
        qr().ParamByName("pDocumento").SetString(documento);
        qr().Open();
        std::vector<std::pair<int32_t, int32_t>> clientes;
        for (qr().First(); !qr().Eof(); qr().Next()) {
            const int32_t idLoja = qr().Fields(1).IsNull() ? 0 : qr().Fields(1).AsInteger();
            clientes.emplace_back(qr().Fields(0).AsInteger(), idLoja < 0 ? 0 : idLoja);
        }
        return clientes;
    }

    // The active customers whose counter is above the watermark UltimaAtualizacaoClientes (at or above
    // it while it is 0), in counter order, with every mapped column; null when there is none. With the
    // watermark at 0 an empty result raises "Não foi encontrados clientes para o Ravik Força Venda
    // Web.". Failures: "TClientesBaseDAO.carregaListaObj(). " + message.
    std::unique_ptr<List> carregaListaObj() override { return abreAlterados()->restantes(); }
    // The same records as a cursor.
    std::unique_ptr<TCursorRegistros<TClientes>> abreAlterados() {
        try {
            const int32_t marca = DataModule1().Config().UltimaAtualizacaoClientes;
            const char* condicao = marca != 0 ? "inativo = 0 and ULTIMAATUALIZACAO > :pUltimaAtualizacao "
                                              : "inativo = 0 and ULTIMAATUALIZACAO >= :pUltimaAtualizacao ";
            carregaQuery("CLIENTES", condicao, "ULTIMAATUALIZACAO", colunasCarregaObj(TClientes::Info()));
            qr().ParamByName("pUltimaAtualizacao").SetInteger(marca);
            auto cursor = abreCursor("TClientesBaseDAO.carregaListaObj(). ");
            if (cursor->total() == 0 && marca == 0)
                throw ESemRegistrosVinculados("Não foi encontrados clientes para o Ravik Força Venda Web.");
            return cursor;
        } catch (const std::exception& e) {
            RelancaComPrefixo("TClientesBaseDAO.carregaListaObj(). ", e);
        }
    }
};

}  // namespace orbelo
