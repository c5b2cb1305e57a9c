/*
 * Writes set-aside records into ERROVALIDACAO, each in a transaction of its own, and reads that
 * table back. It reports which store records are pending, whether a record's latest row already
 * says the same thing, and whether a failure is only a passing lock. New texts are cut and cleaned
 * by ComoGravado before they are compared with stored ones.
 */
#include "persistence/RegistroIgnorado.h"

#include <optional>
#include <utility>

#include "core/Clock.h"
#include "core/Format.h"
#include "db/FDRavikQuery.h"
#include "db/FbDatabase.h"
#include "db/dm.h"
#include "persistence/untErrovalidacao.h"
#include "persistence/untErrovalidacaoDAO.h"

namespace orbelo {

namespace {

// These are the column lengths of IDENTIFICACAO and MENSAGEM. Texts are cut to them both before
// saving and before comparing.
constexpr int kMaxIdentificacao = 50;
constexpr int kMaxMensagem = 500;

// The engine's codes of a row held by another transaction.
constexpr int64_t kDeadlock = 335544336;
constexpr int64_t kLockConflict = 335544345;
constexpr int64_t kUpdateConflict = 335544451;
constexpr int64_t kLockTimeout = 335544510;
constexpr int64_t kConcurrentTransaction = 335544878;

}  // namespace

void RegistraIgnorado(const std::string& tabela, int32_t id, const std::string& identificacao,
                      const std::string& mensagem, TContagemIgnorado contagem) {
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
        // The transaction is cancelled only while one is still active, and then the original error
        // is raised unchanged.
        if (dm.transacaoAtiva()) dm.cancelaTransacao();
        throw;
    }
    // Counting happens only after the commit, so a failed save counts nothing. NaoConta matches
    // none of these branches and counts nothing.
    if (contagem == TContagemIgnorado::Envio) dm.Resumo.contaIgnorado(tabela);
    if (contagem == TContagemIgnorado::Importacao) dm.Resumo.contaNaoImportado(tabela);
    if (contagem == TContagemIgnorado::Separado) dm.Resumo.contaSeparado(tabela);
}

void RegistraSeparado(const std::string& tabela, int32_t id, const std::string& identificacao,
                      const std::string& mensagem) {
    RegistraIgnorado(tabela, id, identificacao, mensagem, TContagemIgnorado::Separado);
}

std::vector<TPendenteDaLoja> PendentesDaLoja(const std::string& tabela, const std::string& rotulo,
                                             const std::string& rotuloEncerrado) {
    db::TFDRavikQuery q(DataModule1().FDConnection);
    q.SQL.Add("select e.ID_TABELA, min(e.DATA) from ERROVALIDACAO e");
    // ID_TABELA > 0 leaves out rows that are not tied to a store record.
    q.SQL.Add("where e.TABELA = :pTabela and e.IDENTIFICACAO starting with :pRotulo and e.ID_TABELA > 0");
    q.SQL.Add("and not exists (select 1 from ERROVALIDACAO f where f.TABELA = e.TABELA");
    q.SQL.Add("  and f.ID_TABELA = e.ID_TABELA and f.IDENTIFICACAO starting with :pEncerrado");
    // A closing row with a higher id hides this row, so only rows after the record's last closing
    // stay pending.
    q.SQL.Add("  and f.ID_ERROVALIDACAO > e.ID_ERROVALIDACAO)");
    // The table name is joined into the text because a table cannot be a parameter.
    q.SQL.Add("and not exists (select 1 from " + tabela + " r where r.ID_INTEGRACAOTERCEIROS = e.ID_TABELA)");
    // Grouping by store id with min(DATA) gives one entry per record, dated by its earliest
    // remaining row. For example, rows for store id 7 at times t1 < t2, with no closing row after
    // them, give (7, t1).
    q.SQL.Add("group by e.ID_TABELA order by 1");
    q.ParamByName("pTabela").SetString(tabela);
    q.ParamByName("pRotulo").SetString(rotulo);
    q.ParamByName("pEncerrado").SetString(rotuloEncerrado);
    q.Open();
    std::vector<TPendenteDaLoja> pendentes;
    for (q.First(); !q.Eof(); q.Next()) pendentes.push_back({q.Fields(0).AsInteger(), q.Fields(1).AsDateTime()});
    return pendentes;
}

namespace {

// A text as the ERROVALIDACAO writer stores it: cut to its column, double quotes deleted, backquotes
// made quotes.
std::string ComoGravado(const std::string& texto, int maximo) {
    std::string gravado;
    for (char c : CortaTexto(texto, maximo)) {
        if (c == '"') continue;
        // Backquotes become single quotes. The result is trimmed, just as UltimoRegistro trims
        // what it reads.
        gravado += c == '`' ? '\'' : c;
    }
    return Trim(gravado);
}

}  // namespace

namespace {

// The identification and message of the newest ERROVALIDACAO row of one record, if it has any.
std::optional<std::pair<std::string, std::string>> UltimoRegistro(const std::string& tabela, int32_t id) {
    db::TFDRavikQuery q(DataModule1().FDConnection);
    // "first 1" with descending id order picks the newest row.
    q.SQL.Add("select first 1 IDENTIFICACAO, MENSAGEM from ERROVALIDACAO");
    q.SQL.Add("where TABELA = :pTabela and ID_TABELA = :pId order by ID_ERROVALIDACAO desc");
    q.ParamByName("pTabela").SetString(tabela);
    q.ParamByName("pId").SetInteger(id);
    q.Open();
    if (q.IsEmpty()) return std::nullopt;
    return std::make_pair(Trim(q.Fields(0).AsString()), Trim(q.Fields(1).AsString()));
}

}  // namespace

bool JaRegistrado(const std::string& tabela, int32_t id, const std::string& identificacao,
                  const std::string& mensagem) {
    const auto ultimo = UltimoRegistro(tabela, id);
    // No row at all means the record is not yet recorded. Otherwise both texts must match after
    // the same cutting and cleaning.
    return ultimo && ultimo->first == ComoGravado(identificacao, kMaxIdentificacao) &&
           ultimo->second == ComoGravado(mensagem, kMaxMensagem);
}

bool JaEncerradoPeloMesmoMotivo(const std::string& tabela, int32_t id, const std::string& mensagem) {
    const auto ultimo = UltimoRegistro(tabela, id);
    if (!ultimo) return false;
    const std::string guardada = ultimo->second;
    static const std::string kMotivo = "Último motivo: ";
    // Everything after the marker is the stored motive. For example, a stored "... Último motivo:
    // Estoque baixo" and a mensagem of "Estoque baixo no depósito" give true, because the prepared
    // mensagem starts with the motive.
    const size_t onde = guardada.find(kMotivo);
    if (onde == std::string::npos) return false;
    const std::string motivo = guardada.substr(onde + kMotivo.size());
    // This is a prefix test rather than equality, because the stored motive sits after other text
    // in a message cut to the column length. An empty motive never matches.
    return !motivo.empty() && ComoGravado(mensagem, kMaxMensagem).rfind(motivo, 0) == 0;
}

bool EhFalhaPassageiraDoBanco(const std::exception& erro) {
    // Only database errors qualify. Any other exception, or a database error with any other code,
    // counts as a fault of the record.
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
