/*
 * Runs the queries that the store integration needs on sales orders. It covers the store-id
 * write-back, reading changed orders with what a status update sends, a waiting list of orders
 * whose status the store lacks, the store's last-seen modification time per order, and store ids
 * that failed to import. Most methods reuse the shared query qr() and start each statement with
 * novoTexto. Two optional tables are probed once each through rdb$relations and the answer is
 * cached. On a database without them, later calls return early without running SQL.
 */
#include "persistence/untPedidovendasDAO.h"

#include "core/Console.h"
#include "core/Format.h"
#include "db/FDRavikQuery.h"
#include "db/dm.h"

namespace orbelo {

// carregaComStatusId attaches each order's items through this object.
TPedidovendasDAO::TPedidovendasDAO() : FListapedidovendaDAO(std::make_unique<TListapedidovendaDAO>()) {}

TPedidovendasDAO::~TPedidovendasDAO() = default;

// Returns true on success. Any std::exception is raised again with this method's name put before
// the message, so the method never returns false.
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

// The caller has already started a fresh text and set its parameters. filtro and ordem are
// appended after the fixed select, so filtro can be a where clause or a join. The inner join with
// STATUSPEDIDO drops orders whose status code has no row. The left join with vendas keeps orders
// without a sale, with null sale columns.
std::unique_ptr<TPedidovendasDAO::List> TPedidovendasDAO::carregaComStatusId(const std::string& filtro,
                                                                             const std::string& ordem) {
    qr().ParamCheck = true;
    auto& sql = qr().SQL;
    sql.Add(
        "select p.id_pedidovenda, p.id_venda, p.NUMPEDIDOCLIENTE, p.id_integracaoterceiros, p.status, "
        "p.ultimaatualizacao");
    sql.Add(", s.id_statuspedido, s.id_integracaoterceiros as statuspedido_id_integracao");
    sql.Add(
        ", v.data as data_faturamento, v.total as valor_faturamento, v.notafiscal as numero_nf, "
        "p.logradouro, p.numero");
    sql.Add(", p.complemento, p.bairro, p.cidade, p.estado, p.ID_OPCAOPAGAMENTO");
    sql.Add("from PEDIDOVENDAS p ");
    sql.Add("inner join STATUSPEDIDO s on s.codigo = p.status");
    sql.Add("left join vendas v on v.id_venda = p.id_venda");
    sql.Add(filtro);
    sql.Add(ordem);
    // leLista gives null when no row matched, and that null is returned as is. Otherwise items are
    // loaded with one query per order.
    auto lista = leLista();
    if (!lista) return nullptr;
    for (auto& pedido : *lista) {
        // An order whose item query gives null keeps an empty collection. Items are moved, not
        // copied, into the order.
        if (auto itens = FListapedidovendaDAO->carregaListaPorPedidovenda(pedido->Id_pedidovenda)) {
            for (auto& item : *itens) pedido->ColecaoListapedidovenda.push_back(std::move(item));
        }
    }
    return lista;
}

// The filter is strictly greater than the watermark. For example, a watermark of 500 returns
// counters 501 and up in ascending order, skipping orders without a store id.
std::unique_ptr<TPedidovendasDAO::List> TPedidovendasDAO::carregaListaObjComStatusId() {
    try {
        novoTexto();
        qr().ParamByName("pUltimaAtualizacao")
            .SetInteger(DataModule1().Config().UltimaAtualizacaoPedidoVenda);
        return carregaComStatusId(
            "where p.ULTIMAATUALIZACAO > :pUltimaAtualizacao and p.id_integracaoterceiros is not null ",
            "order by p.ULTIMAATUALIZACAO");
    } catch (const std::exception& e) {
        WriteLine(e.what());
        throw Exception(std::string("TPedidovendasBaseDAO.carregaListaObjComStatusId(). ") + e.what());
    }
}

// Looks for the table's name in rdb$relations, the database's system table of relations. Only the
// first call queries; the optional then holds the answer for the rest of this object's life.
bool TPedidovendasDAO::temTabelaStatusAguardando() {
    if (!FTemTabelaStatusAguardando) {
        novoTexto();
        SemParametros semParametros(qr());
        qr().SQL.Add(
            "select rdb$relation_name from rdb$relations where rdb$relation_name = 'INTEGRACAOSTATUSAGUARDANDO'");
        qr().Open();
        FTemTabelaStatusAguardando = !qr().IsEmpty();
        qr().Close();
    }
    return *FTemTabelaStatusAguardando;
}

// The purge runs on every call, before the read. The inner join then restricts the read to listed
// orders, ordered by CONTADOR and then by order key.
std::unique_ptr<TPedidovendasDAO::List> TPedidovendasDAO::carregaStatusAguardando() {
    if (!temTabelaStatusAguardando()) return nullptr;
    // What no longer waits for anything leaves first: an order deleted or without a store id.
    novoTexto();
    SemParametros semParametros(qr());
    qr().SQL.Add("delete from INTEGRACAOSTATUSAGUARDANDO a where not exists (select 1 from PEDIDOVENDAS p");
    qr().SQL.Add("where p.ID_PEDIDOVENDA = a.ID_PEDIDOVENDA and p.ID_INTEGRACAOTERCEIROS > 0)");
    qr().ExecSQL();
    // Starts a new text so that the delete statement does not remain in front of the select.
    novoTexto();
    return carregaComStatusId("inner join INTEGRACAOSTATUSAGUARDANDO a on a.ID_PEDIDOVENDA = p.ID_PEDIDOVENDA",
                              "order by a.CONTADOR, p.ID_PEDIDOVENDA");
}

// "update or insert ... matching" keeps one row per order. For example, guardaStatusAguardando(7,
// 3) followed by guardaStatusAguardando(7, 4) leaves the single row (7, 4).
bool TPedidovendasDAO::guardaStatusAguardando(int32_t idPedido, int32_t contador) {
    if (!temTabelaStatusAguardando()) return false;
    novoTexto();
    SemParametros semParametros(qr());
    qr().SQL.Add("update or insert into INTEGRACAOSTATUSAGUARDANDO (ID_PEDIDOVENDA, CONTADOR)");
    qr().SQL.Add("values (" + std::to_string(idPedido) + ", " + std::to_string(contador) + ") matching (ID_PEDIDOVENDA)");
    qr().ExecSQL();
    return true;
}

// Deleting an order that is not listed affects no rows and raises nothing.
void TPedidovendasDAO::esqueceStatusAguardando(int32_t idPedido) {
    if (!temTabelaStatusAguardando()) return;
    novoTexto();
    SemParametros semParametros(qr());
    qr().SQL.Add("delete from INTEGRACAOSTATUSAGUARDANDO where ID_PEDIDOVENDA = " + std::to_string(idPedido));
    qr().ExecSQL();
}

// Matches idLoja against ID_INTEGRACAOTERCEIROS, the store id column, not against the order key.
bool TPedidovendasDAO::existePedidoDaLoja(int32_t idLoja) {
    return ExisteCadastro("PEDIDOVENDAS", "ID_INTEGRACAOTERCEIROS", "ID_PEDIDOVENDA", idLoja);
}

// Uses the same probe and cache as temTabelaStatusAguardando, here for INTEGRACAOPEDIDOLOJA.
bool TPedidovendasDAO::temTabelaAlteracao() {
    if (!FTemTabelaAlteracao) {
        novoTexto();
        SemParametros semParametros(qr());
        qr().SQL.Add("select rdb$relation_name from rdb$relations where rdb$relation_name = 'INTEGRACAOPEDIDOLOJA'");
        qr().Open();
        FTemTabelaAlteracao = !qr().IsEmpty();
        qr().Close();
    }
    return *FTemTabelaAlteracao;
}

// An empty alteracao gives false before any query, so an order the store sends without a
// modification time is always treated as changed. The exists clause counts a kept time only while
// the order itself is still in PEDIDOVENDAS.
bool TPedidovendasDAO::pedidoDaLojaSemAlteracao(int32_t idLoja, const std::string& alteracao) {
    if (alteracao.empty() || !temTabelaAlteracao()) return false;
    novoTexto();
    qr().ParamCheck = true;
    qr().SQL.Add("select first 1 i.ID_INTEGRACAOTERCEIROS from INTEGRACAOPEDIDOLOJA i");
    // idLoja is written into the text, while alteracao goes through the :pAlteracao parameter set
    // below.
    qr().SQL.Add("where i.ID_INTEGRACAOTERCEIROS = " + InteiroSQL(idLoja) + " and i.ALTERACAOLOJA = :pAlteracao");
    qr().SQL.Add("and exists (select 1 from PEDIDOVENDAS p where p.ID_INTEGRACAOTERCEIROS = i.ID_INTEGRACAOTERCEIROS)");
    qr().ParamByName("pAlteracao").SetString(alteracao);
    qr().Open();
    const bool semAlteracao = !qr().IsEmpty();
    qr().Close();
    return semAlteracao;
}

// Does nothing for store ids below 1. Without a status, only ALTERACAOLOJA is written, so an
// existing row keeps its STATUSLOJA. With a status, both columns are written and the status is cut
// to 60 characters.
void TPedidovendasDAO::gravaAlteracaoDaLoja(int32_t idLoja, const std::string& alteracao,
                                            const std::string& status) {
    if ((alteracao.empty() && status.empty()) || idLoja < 1 || !temTabelaAlteracao()) return;
    checaTransacao();
    novoTexto();
    qr().ParamCheck = true;
    if (status.empty()) {
        qr().SQL.Add("update or insert into INTEGRACAOPEDIDOLOJA (ID_INTEGRACAOTERCEIROS, ALTERACAOLOJA)");
        qr().SQL.Add("values (" + InteiroSQL(idLoja) + ", :pAlteracao) matching (ID_INTEGRACAOTERCEIROS)");
    } else {
        qr().SQL.Add(
            "update or insert into INTEGRACAOPEDIDOLOJA (ID_INTEGRACAOTERCEIROS, ALTERACAOLOJA, STATUSLOJA)");
        qr().SQL.Add("values (" + InteiroSQL(idLoja) +
                     ", :pAlteracao, :pStatus) matching (ID_INTEGRACAOTERCEIROS)");
        qr().ParamByName("pStatus").SetString(CortaTexto(status, 60));
    }
    qr().ParamByName("pAlteracao").SetString(alteracao);
    qr().ExecSQL();
}

// The left join gives an order without a kept row a null STATUSLOJA, which is returned as an empty
// string. Only the first row is read. The output arguments are left untouched when the method
// returns false.
bool TPedidovendasDAO::statusDoPedidoDaLoja(int32_t idLoja, std::string& statusGuardado,
                                            std::string& statusErp) {
    if (idLoja < 1 || !temTabelaAlteracao()) return false;
    novoTexto();
    qr().ParamCheck = true;
    qr().SQL.Add("select i.STATUSLOJA, s.NOME from PEDIDOVENDAS p");
    qr().SQL.Add("left join INTEGRACAOPEDIDOLOJA i on i.ID_INTEGRACAOTERCEIROS = p.ID_INTEGRACAOTERCEIROS");
    qr().SQL.Add("left join STATUSPEDIDO s on s.CODIGO = p.STATUS");
    qr().SQL.Add("where p.ID_INTEGRACAOTERCEIROS = :pIdLoja");
    qr().ParamByName("pIdLoja").SetInteger(idLoja);
    qr().Open();
    const bool existe = !qr().IsEmpty();
    if (existe) {
        statusGuardado = qr().Fields(0).IsNull() ? "" : Trim(qr().Fields(0).AsString());
        statusErp = qr().Fields(1).IsNull() ? "" : Trim(qr().Fields(1).AsString());
    }
    qr().Close();
    return existe;
}

// Uses a query of its own on the connection, so qr() and its text are not disturbed. distinct and
// "order by 1" give unique ids in ascending order. For example, error rows for ids 12, 12 and 9,
// where 9 has since been imported, give [12].
std::vector<int32_t> TPedidovendasDAO::pedidosDaLojaNaoImportados(const std::string& tabela,
                                                                  const std::string& rotulo,
                                                                  TDateTime desde) {
    db::TFDRavikQuery q(DataModule1().FDConnection);
    q.SQL.Add("select distinct e.ID_TABELA from ERROVALIDACAO e");
    q.SQL.Add("where e.TABELA = :pTabela and e.IDENTIFICACAO starting with :pRotulo and e.ID_TABELA > 0");
    q.SQL.Add("and e.DATA >= :pDesde");
    q.SQL.Add("and not exists (select 1 from PEDIDOVENDAS p where p.ID_INTEGRACAOTERCEIROS = e.ID_TABELA)");
    q.SQL.Add("order by 1");
    q.ParamByName("pTabela").SetString(tabela);
    q.ParamByName("pRotulo").SetString(rotulo);
    q.ParamByName("pDesde").SetDateTime(desde);
    q.Open();
    std::vector<int32_t> ids;
    for (q.First(); !q.Eof(); q.Next()) ids.push_back(q.Fields(0).AsInteger());
    return ids;
}

}  // namespace orbelo
