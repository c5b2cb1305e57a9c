#pragma once
// The table access object of TOpcaopagamento that the flows create: the generic operations of its base, and
// the flow's own queries.
#include <exception>
#include <memory>
#include <string>

#include "core/Errors.h"
#include "db/dm.h"
#include "persistence/untOpcaopagamentoBaseDAO.h"

namespace orbelo {

class TOpcaopagamentoDAO : public TOpcaopagamentoBaseDAO {
public:
    // The payment options changed since the watermark UltimaAtualizacaoOpcaoPagamento that are not
    // enabled for the web, by id; null when there is none, and null without reading while the
    // watermark is 0. Failures: "TOpcaopagamentoDAO.getOpcaoPagamento(). " + message.
    std::unique_ptr<List> getOpcaoPagamento() {
        try {
            const int32_t marca = DataModule1().Config().UltimaAtualizacaoOpcaoPagamento;
            if (marca == 0) return nullptr;
            carregaQuery("OPCAOPAGAMENTO", "USARFORCAVENDAWEB = 0 AND ULTIMAATUALIZACAO > " + std::to_string(marca),
                         "ID_OPCAO", " ID_OPCAO,NOME,INATIVO,ULTIMAATUALIZACAO,USARFORCAVENDAWEB,ULTIMAATUALIZACAO");
            return leLista();
        } catch (const std::exception& e) {
            throw Exception(std::string("TOpcaopagamentoDAO.getOpcaoPagamento(). ") + e.what());
        }
    }
};

}  // namespace orbelo
