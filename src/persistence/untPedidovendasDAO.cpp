#include "persistence/untPedidovendasDAO.h"

namespace orbelo {

TPedidovendasDAO::TPedidovendasDAO() : FListapedidovendaDAO(std::make_unique<TListapedidovendaDAO>()) {}

TPedidovendasDAO::~TPedidovendasDAO() = default;

bool TPedidovendasDAO::atualizaIdFaturamento(const TPedidovendas& obj) {
    try {
        checaTransacao();
        SemParametros semParametros(qr());
        novoTexto();
        montaAtualizaIdFaturamento(obj, qr().SQL);
        qr().ExecSQL();
        return true;
    } catch (const std::exception& e) {
        throw Exception(std::string("TPedidovendasDAO.atualizaIdFaturamento(obj : TPedidovendas). ") +
                        e.what());
    }
}

}  // namespace orbelo
