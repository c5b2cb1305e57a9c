#include "persistence/RegistroIgnorado.h"

#include "core/Clock.h"
#include "core/Format.h"
#include "db/FDRavikQuery.h"
#include "db/FbDatabase.h"
#include "db/dm.h"
#include "persistence/untErrovalidacao.h"
#include "persistence/untErrovalidacaoDAO.h"

namespace orbelo {

namespace {

constexpr int kMaxIdentificacao = 50;
constexpr int kMaxMensagem = 500;

// The engine's codes of a row held by another transaction.
constexpr int64_t kDeadlock = 335544336;
constexpr int64_t kLockConflict = 335544345;
constexpr int64_t kUpdateConflict = 335544451;
constexpr int64_t kLockTimeout = 335544510;
constexpr int64_t kConcurrentTransaction = 335544878;

}  // namespace

namespace {

// One ERROVALIDACAO row, in a transaction of its own.
void Grava(const std::string& tabela, int32_t id, const std::string& identificacao, const std::string& mensagem) {
    TErrovalidacao erro;
    erro.Tabela = tabela;
    erro.Id_tabela = id;
    erro.Identificacao = CortaTexto(identificacao, kMaxIdentificacao);
    erro.Mensagem = CortaTexto(mensagem, kMaxMensagem);
    erro.data = Now();

    TDataModule1& dm = DataModule1();
    // Outside the try: when another write holds the transaction, its work must not be cancelled here.
    dm.iniciaTransacao();
    try {
        TErrovalidacaoDAO().salvar(erro);
        dm.confirmaTransacao();
    } catch (...) {
        if (dm.transacaoAtiva()) dm.cancelaTransacao();
        throw;
    }
}

}  // namespace

void RegistraIgnorado(const std::string& tabela, int32_t id, const std::string& identificacao,
                      const std::string& mensagem) {
    Grava(tabela, id, identificacao, mensagem);
    DataModule1().Resumo.contaIgnorado(tabela);
}

void RegistraSeparado(const std::string& tabela, int32_t id, const std::string& identificacao,
                      const std::string& mensagem) {
    Grava(tabela, id, identificacao, mensagem);
    DataModule1().Resumo.contaSeparado(tabela);
}

namespace {

// A text as the ERROVALIDACAO writer stores it: cut to its column, double quotes deleted, backquotes
// made quotes.
std::string ComoGravado(const std::string& texto, int maximo) {
    std::string gravado;
    for (char c : CortaTexto(texto, maximo)) {
        if (c == '"') continue;
        gravado += c == '`' ? '\'' : c;
    }
    return Trim(gravado);
}

}  // namespace

bool JaRegistrado(const std::string& tabela, int32_t id, const std::string& identificacao,
                  const std::string& mensagem) {
    db::TFDRavikQuery q(DataModule1().FDConnection);
    q.SQL.Add("select first 1 IDENTIFICACAO, MENSAGEM from ERROVALIDACAO");
    q.SQL.Add("where TABELA = :pTabela and ID_TABELA = :pId order by ID_ERROVALIDACAO desc");
    q.ParamByName("pTabela").SetString(tabela);
    q.ParamByName("pId").SetInteger(id);
    q.Open();
    if (q.IsEmpty()) return false;
    return Trim(q.Fields(0).AsString()) == ComoGravado(identificacao, kMaxIdentificacao) &&
           Trim(q.Fields(1).AsString()) == ComoGravado(mensagem, kMaxMensagem);
}

bool EhFalhaPassageiraDoBanco(const std::exception& erro) {
    const auto* banco = dynamic_cast<const db::EDatabaseError*>(&erro);
    if (!banco) return false;
    switch (banco->errorCode()) {
        case kDeadlock:
        case kLockConflict:
        case kUpdateConflict:
        case kLockTimeout:
        case kConcurrentTransaction:
            return true;
        default:
            return false;
    }
}

}  // namespace orbelo
