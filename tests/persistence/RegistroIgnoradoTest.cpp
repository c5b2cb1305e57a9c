// Setting a record aside: its ERROVALIDACAO row and its count for the run's log entry, and which
// database failures are the database's passing state rather than the record's fault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/FbDatabase.h"
#include "persistence/ErpDatabaseTest.h"
#include "persistence/RegistroIgnorado.h"

namespace orbelo {
namespace {

TEST(EhFalhaPassageiraDoBanco, OnlyARowHeldByAnotherTransaction) {
    struct Caso {
        int64_t codigo;
        bool passageira;
    };
    for (const Caso& c : std::vector<Caso>{{335544336, true},   // deadlock
                                           {335544345, true},   // lock conflict
                                           {335544451, true},   // update conflict
                                           {335544510, true},   // lock time-out
                                           {335544878, true},   // concurrent transaction
                                           {335544321, false},  // arithmetic overflow, string truncation
                                           {335544665, false},  // unique key violation
                                           {0, false}}) {
        EXPECT_EQ(EhFalhaPassageiraDoBanco(db::EDatabaseError("x", c.codigo)), c.passageira) << c.codigo;
    }
    EXPECT_FALSE(EhFalhaPassageiraDoBanco(Exception("lock conflict")));
}

class RegistroIgnoradoTest : public test::ErpDatabaseTest {};

TEST_F(RegistroIgnoradoTest, RecordsTheRowInATransactionOfItsOwnAndCountsIt) {
    RegistraIgnorado("CLIENTES", 5002, "Cliente da loja: 5002" + std::string(60, '.'), std::string(600, 'm'),
                     TContagemIgnorado::Importacao);
    RegistraIgnorado("CLIENTES", 5003, "Cliente da loja: 5003", "a data não lê", TContagemIgnorado::Importacao);
    RegistraIgnorado("PEDIDOVENDAS", 9102, "Pedido da loja: 9102", "o valor não lê", TContagemIgnorado::Importacao);
    RegistraIgnorado("PRODUTOS", 102, "Produto: 102", "nome inválido");
    // A row with a log entry of its own is not counted.
    RegistraIgnorado("PEDIDOVENDAS", 9103, "Pedido da loja não importado: 9103", "não está mais na loja",
                     TContagemIgnorado::NaoConta);

    EXPECT_EQ(
        Rows("select TABELA, ID_TABELA, char_length(IDENTIFICACAO), char_length(MENSAGEM) from ERROVALIDACAO "
             "order by ID_ERROVALIDACAO"),
        (std::vector<std::string>{"CLIENTES|5002|50|500", "CLIENTES|5003|21|13", "PEDIDOVENDAS|9102|20|14",
                                  "PRODUTOS|102|12|13", "PEDIDOVENDAS|9103|34|21"}));
    EXPECT_FALSE(dm().transacaoAtiva());
    EXPECT_EQ(dm().Resumo.totalIgnorados(), 4);
    // What each kind of record becomes is said apart: the ERP's goes again once changed, the store's is
    // tried again by the next runs.
    EXPECT_EQ(dm().Resumo.entradasDoLog(),
              std::vector<std::string>{
                  "1 registro(s) do ERP não foram enviados à loja nesta execução (PRODUTOS: 1); o motivo de cada "
                  "um está na tabela ERROVALIDACAO, e cada um volta a ser enviado quando for alterado no ERP. 3 "
                  "registro(s) da loja não foram gravados no ERP nesta execução (CLIENTES: 2, PEDIDOVENDAS: 1); o "
                  "motivo de cada um está na tabela ERROVALIDACAO, e as próximas execuções os tentam de novo por "
                  "30 dias."});

    // A write in progress is neither joined nor cancelled: nothing recorded, nothing counted.
    dm().iniciaTransacao();
    EXPECT_THROW(RegistraIgnorado("CLIENTES", 1, "x", "y"), std::exception);
    EXPECT_TRUE(dm().transacaoAtiva());
    dm().cancelaTransacao();
    EXPECT_EQ(dm().Resumo.totalIgnorados(), 4);
}

}  // namespace
}  // namespace orbelo
