#pragma once
// The two procedures that every outbound flow runs, written once and configured by one row of
// parameters per flow:
//  - the changed-record loop (service side): load the rows whose counter is above the flow's
//    watermark, send them in counter order, one batch per request, show the progress, and keep the
//    sync-state key of the flow: advanced after the pass, past the records the store refused too; set
//    to the last counter handled (then the error raised) after a failure of the store or the
//    connection as a whole;
//  - the record send (endpoint side): build the body, create the record in the store (POST, then
//    write the store's id back into the ERP row) or update it (PUT to its store id), renew a refused
//    token once and repeat the same request, and set aside a record that the store refuses.
//
// The rule for a refused record: the store answers 400, 412 or 422 to a create or an update, or 404 to
// an update (the record was deleted in the store). The record is recorded in ERROVALIDACAO and counted
// for the run's log entry (RegistraIgnorado), the send raises ERegistroIgnorado, and the loop goes on
// with the next record; the pass then returns false. The record goes out again when the ERP changes it
// (its counter rises above the watermark).
//
// A create of unknown outcome (the request went out and no complete answer came back, or the answer
// held no usable id) may have made the record in the store. It is never simply created again: where the
// store publishes a way to find the record (the customers' list and detail), the next pass looks for it
// there; where it publishes none, or the look-up cannot settle it, the record is set aside for the
// operator (see SeparaCriacao). Either way the pass goes on with the next record (ECriacaoIncerta).
#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "api/EHttpProtocolError.h"
#include "api/untEndPointBase.h"
#include "api/untLeituraLoja.h"
#include "api/untServiceBase.h"
#include "core/Console.h"
#include "core/Errors.h"
#include "core/Format.h"
#include "core/TConfiguracoes.h"
#include "db/untEscritasProprias.h"
#include "db/untHorizonteContadores.h"
#include "db/untIdsLojaPendentes.h"
#include "db/untLotesEnviados.h"
#include "persistence/EntityBase.h"
#include "persistence/TableAccess.h"

namespace orbelo {

// ---- the changed-record loop --------------------------------------------------------------------

// One row of the loop table. Counters are written in decimal; every key write also stamps
// "DataUltimaSincronizacao" (TServiceBase::AtualizaBaseCelRavikForcaVenda).
struct TParametrosLoop {
    const char* rotulo;                   // progress label: "\rEnviando <n> <rotulo> de <total> ..."
    int32_t TConfiguracoes::*marcaDagua;  // the watermark the counter starts from
    const char* chavePassada;             // key := counter after the pass; null: none written
    const char* chaveFalha;               // a failure that ends the pass: key := counter (null: none
    const char* prefixoFalha;             // written), then raise "<prefixo>: <counter>: <msg>"
    bool defineContrato;                  // each record's Contrato := ContratoRavikForcaVenda before its send
    // The ERP table of the records: once the key passes them, the counters of the agent's own writes
    // to it are forgotten (db/untEscritasProprias.h).
    const char* tabela = nullptr;
};

// The rows of the outbound flows.
extern const TParametrosLoop kLoopProdutos;
extern const TParametrosLoop kLoopFabricantes;
// The manufacturers' push of every active manufacturer (outside the cycle): no key written at all.
extern const TParametrosLoop kLoopFabricantesAtivos;
// The brands (outside the cycle).
extern const TParametrosLoop kLoopMarcas;
extern const TParametrosLoop kLoopStatusPedido;
extern const TParametrosLoop kLoopNotaFiscal;

// Whether the store's answer refuses the record itself rather than the request: 400, 412 or 422 to
// a create or an update, 404 to an update.
bool EhRecusaDoRegistro(int status, bool atualizacao);
// The store's body when `erro` is the transport's report of such a refusal (a create refused as
// EHttpProtocolError, an update as a transport error with the status); false for any other failure.
bool CorpoDaRecusa(const std::exception& erro, bool atualizacao, std::string& corpo);
// The contract code that the records carry (ContratoRavikForcaVenda of the context's settings).
std::string ContratoDoContexto();
// A step that cannot run for want of something in the ERP (ESemRegistrosVinculados, a missing company
// setting): its message goes to the console and, once, to the run's log entries. The step then
// returns false and the cycle goes on.
void AvisaPassoNaoExecutado(const std::string& mensagem);

// Runs `corpo` and then confirms the context's transaction if one is active, also when `corpo` raised
// (the error then wins over a failure of the confirmation).
bool ConfirmandoTransacao(const std::function<bool()>& corpo);

// The loop over `totalLotes` batches, taken one after the other: proximoLote(contador) makes the next
// batch current and gives the counter of its last record (false when none is left; a failure to read
// it ends the pass like a failure to send), enviaLote() sends the current one. Result and errors as
// described at the top of this file. The key written after the pass is held at `horizonte` (see
// db/untHorizonteContadores.h).
bool ExecutaLoop(TServiceBase& servico, const TParametrosLoop& p, size_t totalLotes, int32_t horizonte,
                 const std::function<bool(int32_t& contador)>& proximoLote,
                 const std::function<void()>& enviaLote);

// Records with the same key go out together in one send (the items of one invoice); batches keep the
// order in which their first record was loaded. Null: one record per send.
template <class E>
using TChaveLote = int64_t (*)(const E&);

template <class E>
std::vector<TObjectList<E>> FormaLotes(TObjectList<E> registros, TChaveLote<E> chaveLote) {
    std::vector<TObjectList<E>> lotes;
    std::vector<int64_t> chaves;
    for (auto& registro : registros) {
        if (!registro) continue;
        size_t destino = lotes.size();
        if (chaveLote) {
            const int64_t chave = chaveLote(*registro);
            for (size_t i = 0; i < chaves.size(); ++i) {
                if (chaves[i] == chave) {
                    destino = i;
                    break;
                }
            }
            if (destino == lotes.size()) chaves.push_back(chave);
        }
        if (destino == lotes.size()) lotes.emplace_back();
        lotes[destino].push_back(std::move(registro));
    }
    return lotes;
}

// The changed-record loop of one flow: `abre` gives the changed records as a cursor (nothing linked yet
// in the ERP: AvisaPassoNaoExecutado and false; any other failure raised unchanged, nothing sent),
// `envia` sends one batch. Each record is read when its turn comes and released once sent, so a pass
// holds one batch at a time; records that go out together (chaveLote) are gathered first. Returns true
// when everything was sent or there was nothing to send, false when the store refused a record or
// nothing is linked yet.
template <class E>
bool ExecutaLoopEnvio(TServiceBase& servico, const TParametrosLoop& p,
                      const std::function<std::unique_ptr<TCursorRegistros<E>>()>& abre,
                      const std::function<void(const TObjectList<E>&)>& envia,
                      TChaveLote<E> chaveLote = nullptr) {
    return ConfirmandoTransacao([&] {
        std::unique_ptr<TCursorRegistros<E>> cursor;
        try {
            // A pass with nothing to send needs no horizon (reading the database's monitoring tables costs
            // more than the rest of an idle pass): its watermark stays, and what commits later is read by
            // a later pass.
            cursor = abre();
            if (!cursor || cursor->total() == 0) return true;
            cursor.reset();
        } catch (const ESemRegistrosVinculados& nadaVinculado) {
            AvisaPassoNaoExecutado(nadaVinculado.what());
            return false;
        }
        // Taken before the rows that are sent are read (each read is a snapshot of its own): what commits
        // later below it is read by a later pass.
        const int32_t horizonte = HorizonteDosContadores();
        try {
            cursor = abre();
        } catch (const ESemRegistrosVinculados& nadaVinculado) {
            AvisaPassoNaoExecutado(nadaVinculado.what());
            return false;
        }
        if (!cursor || cursor->total() == 0) return true;
        std::vector<TObjectList<E>> lotes;
        // The counters that several batches share: each of their requests is noted once answered, so that
        // a pass that failed after some of them sends only the others next time.
        std::map<int32_t, int> porContador;
        if (chaveLote) {
            if (auto registros = cursor->restantes()) lotes = FormaLotes(std::move(*registros), chaveLote);
            cursor.reset();
            for (const auto& l : lotes)
                if (!l.empty()) ++porContador[l.back()->Ultimaatualizacao];
        }
        const size_t total = chaveLote ? lotes.size() : cursor->total();
        const std::string contrato = ContratoDoContexto();
        size_t seguinte = 0;
        TObjectList<E> lote;
        return ExecutaLoop(
            servico, p, total, horizonte,
            [&](int32_t& contador) {
                lote.clear();
                if (chaveLote) {
                    if (seguinte >= lotes.size()) return false;
                    lote = std::move(lotes[seguinte++]);
                } else {
                    auto registro = cursor->proximo();
                    if (!registro) return false;
                    lote.push_back(std::move(registro));
                }
                contador = lote.back()->Ultimaatualizacao;
                return true;
            },
            [&] {
                // A row whose counter only the agent's own write gave it (a store id written back, a record
                // imported from the store) has nothing new for the store; the watermark passes it.
                if (p.chavePassada && std::all_of(lote.begin(), lote.end(), [](const auto& registro) {
                        return EscritasProprias().contem(registro->Ultimaatualizacao);
                    }))
                    return;
                if (p.defineContrato) {
                    for (auto& registro : lote) registro->Contrato = contrato;
                }
                const int32_t contador = lote.back()->Ultimaatualizacao;
                const bool partilhado = chaveLote && porContador[contador] > 1;
                const int64_t chave = chaveLote ? chaveLote(*lote.front()) : 0;
                if (partilhado && LoteJaEnviado(p.rotulo, contador, chave)) return;
                envia(lote);
                if (partilhado) AnotaLoteEnviado(p.rotulo, contador, chave);
                lote.clear();
            });
    });
}

// ---- a store record that the ERP cannot hold ----------------------------------------------------

// A record that the store no longer has: its detail answered 404. A fault of that record, not of the
// store: it is set aside (or given up on, when it was being tried again) and the pass goes on.
ORBELO_ERROR_KIND(ERegistroAusenteNaLoja, Exception, "sync.TFluxoEnvio")

// How long a record of the store that the ERP could not hold is tried again, counted from the first
// time it was set aside.
inline constexpr double kDiasParaTentarDeNovo = 30.0;

// One record of the store read in full from its own address (`url`, the token in its query): the
// member `entidade` ("Customer", "Order") of the answer. A 404 raises ERegistroAusenteNaLoja, an answer
// that is not a JSON object or lacks that object ERespostaMalformada (`oQue` names the record in both);
// every other failure of the request is raised unchanged.
nlohmann::json LeDetalheDaLoja(TEndPointBase& endpoint, const std::string& url, const std::string& token,
                               const char* entidade, const std::string& oQue);

// Whether a failure is one of the store or of the connection as a whole (no answer, an error status,
// a refused token) or a row locked by another transaction, rather than a fault of one record: such a
// failure ends the step, and a later run tries again.
bool EhFalhaDoConjunto(const std::exception& erro);

// The inbound rule for one record the store sent: a record that the ERP cannot hold (a value that does
// not read, a row the database refuses, a reference that resolves to nothing) has the record's
// transaction cancelled when one is active, is set aside with RegistraIgnorado (`tabela`, its store
// id, "<rotulo><store id>", the failure's message) and the pass goes on: true. False, nothing recorded,
// when EhFalhaDoConjunto(erro): the caller raises the failure. When even the record cannot be
// recorded, raises the failure with the recording's error added.
bool IgnoraRegistroDaLoja(const char* tabela, const char* rotulo, int32_t idLoja, const std::exception& erro);

// ---- creates of unknown outcome -----------------------------------------------------------------

// A create whose outcome is unknown, already noted (journal, log and, when set aside, ERROVALIDACAO):
// the loop goes on with the next record. `procuraPendente`: the next pass looks for the record in the
// store, so the watermark stays below it until then. Two in a row end the pass (the store as a whole
// does not answer).
class ECriacaoIncerta : public ERegistroIgnorado {
public:
    ECriacaoIncerta(const std::string& mensagem, bool procuraPendente)
        : ERegistroIgnorado(mensagem), procuraPendente_(procuraPendente) {}
    bool procuraPendente() const { return procuraPendente_; }
    const char* kindName() const override { return "ECriacaoIncerta"; }
    const char* qualifiedKindName() const override { return "sync.TFluxoEnvio.ECriacaoIncerta"; }

private:
    bool procuraPendente_;
};

// ---- the record send ----------------------------------------------------------------------------

// One row of the send table.
template <class E>
struct TParametrosEnvio {
    const char* operacao;                                       // "TProdutoEndPoint.doEnviaProdutos"
    std::string (*colecao)(const E&);                           // store path of the record's collection
    void (*montaCorpo)(const TObjectList<E>&, std::string&);    // body of the batch
    bool respostaCriacaoNoConsole;                              // write the create answer on a console line
    bool (*gravaId)(TEndPointBase&, const E&, int32_t idLoja);  // write the new store id back (through
                                                                // the endpoint's daoDoEnvio); null: the
                                                                // ERP keeps no store id of this kind
    const char* tabelaErro;                                     // ERROVALIDACAO.TABELA
    std::vector<std::string> caminhoMensagem;                   // members leading to the store's message
    int32_t (*idErro)(const E&, const nlohmann::ordered_json& recusa);  // ERROVALIDACAO.ID_TABELA
    std::string (*identificacao)(const E&, int32_t idErro);             // ERROVALIDACAO.IDENTIFICACAO
    bool prefixaOutrasFalhas;  // other failures raised as "<op>: " + message (else unchanged)
    // When set, a refusal is recorded for every record of the batch (not only the first), each one
    // after writing this text of the record on a console line.
    std::string (*linhaRecusa)(const E&) = nullptr;
    // The ERP row's key column and key (the table is tabelaErro): a store id received for a create is
    // kept in the journal of pending store ids under them until the row holds it.
    const char* colunaChave = nullptr;
    int32_t (*chave)(const E&) = nullptr;
    // Write the body on a console line before it is sent.
    bool corpoNoConsole = false;
    // The store publishes a way to find a record of this kind (its list and its detail): a create of
    // unknown outcome is looked for there by the next pass (ProcuraCriadoNaLoja). Otherwise it is set
    // aside for the operator at once.
    bool procuraNaLoja = false;
    // The store record the create goes under, when one ERP record is created once per such record (an
    // invoice per store order it covers): the journal keeps each pair apart. Null: 0.
    int32_t (*alvo)(const E&) = nullptr;
};

// What the journal says of a record still without a store id in the ERP, and what the send does.
struct TCriacaoAnterior {
    enum class Situacao {
        Nenhuma,      // nothing pending: create the record
        IdConhecido,  // the store's id is known (kept, or found in the store): update the record
        Separada,     // set aside for the operator: not sent
    } situacao = Situacao::Nenhuma;
    int32_t idLoja = 0;
};
// What identifies a record in the journal and in ERROVALIDACAO.
struct TRegistroCriado {
    std::string tabela;
    const char* colunaChave;
    int32_t chave;
    std::string identificacao;  // "Produto: 101"
    int32_t alvo = 0;           // the store order of an invoice, else 0
    int32_t contador = 0;       // the row's change counter as sent
};
// After a create: the store's id goes into the journal (and the record's binding) and then into the ERP
// row, and leaves the journal once the row holds it. A write-back that fails (a row locked by another
// connection) leaves the id in the journal, with a console line: the next run writes it first thing,
// and until then the send takes the id from the journal instead of creating the record again. Raises
// only when the id could be kept nowhere.
void GuardaIdDaLoja(const TRegistroCriado& registro, int32_t idLoja, const std::function<bool()>& gravaNoRegistro);
// A create of an earlier run that did not reach the ERP: its id (kept in the journal, or found in the
// store when the outcome of that create was unknown and `procura` says the store publishes a look-up).
// A record set aside earlier: Separada, with a console line. One that the look-up cannot settle, or whose
// kind has none, is set aside now (SeparaCriacao) and ERegistroIgnorado raised. A look-up that the store
// or the connection as a whole failed raises ECriacaoIncerta: the record waits for the next run.
// After a restore of the company database: a binding of the record is taken when the body sent now is the
// one it was created with, and the record is set aside when it is not (the restored generator may have
// given its key to another record); a record without binding whose counter the restored database held
// above its note of its last cycle may have been created in the store after the backup: set aside.
TCriacaoAnterior CriacaoAnterior(TEndPointBase& endpoint, const TRegistroCriado& registro, bool procura,
                                 const std::string& caminho, const std::string& corpo);
// A create that went out without a complete answer (`motivo` says what happened): the store may hold
// the record. With a look-up (`procura`), noted in the journal (id 0) and in the log for the next pass to
// look for it; without one, set aside at once (SeparaCriacao). Raises ECriacaoIncerta.
[[noreturn]] void RegistraCriacaoIncerta(const TRegistroCriado& registro, bool procura, const std::string& motivo);
// Sets a record that the store may hold aside for the operator: noted in the journal (id -1, never
// created again on its own, whatever the ERP changes), one ERROVALIDACAO row and one log line saying
// what may exist in the store and how to settle it: write the store's id into the ERP row, or release
// the record ("IntegracaoOrbelo --liberar <TABLE> <key>") so that it is created.
void SeparaCriacao(const TRegistroCriado& registro, const std::string& motivo);

// What a look-up in the store found.
struct TProcuraNaLoja {
    std::vector<int32_t> ids;  // the matching records
    bool completa = false;     // every record created since the time asked was seen
    std::string falha;         // why the look-up could not be made (empty when it was)
    bool passageira = false;   // the failure is the store's or the connection's as a whole
};
// The store records of the collection (a published list with the "created" filter, and each record's
// detail when the list does not give a member), created since `desde` (a day earlier, whatever the
// clocks say), whose values equal every plain member of the body sent, compared as the store returns
// them (numbers as numbers, texts trimmed; absent or null as an empty text).
TProcuraNaLoja ProcuraCriadoNaLoja(TEndPointBase& endpoint, const std::string& caminho, const std::string& corpo,
                                   TDateTime desde);
// Whether a value the store returned equals the one sent (numbers as numbers, texts trimmed, null as
// an empty text).
bool MesmoValorNaLoja(const nlohmann::ordered_json& enviado, const nlohmann::ordered_json& daLoja);

// The store's id in the answer to a create: member id, a number or a text of digits, above 0; 0 when
// the answer holds no such id.
int32_t IdDaResposta(const std::string& resposta);
// What happened to a create answered without a usable id.
std::string MensagemSemId(const std::string& caminho, const std::string& resposta);
// The store's answer to a refusal as a JSON object (an empty object when it is none).
nlohmann::ordered_json RecusaComoJson(const std::string& textoErro);
// The validation message: the value at `caminho` in the refusal, a text as it is and anything else as
// compact JSON; empty when absent. A refusal whose body is not JSON gives the body itself.
std::string MensagemDaRecusa(const std::string& textoErro, const std::vector<std::string>& caminho);
// An integer member given as a number or a text of digits.
bool InteiroDoMembro(const nlohmann::ordered_json& objeto, const char* nome, int32_t& valor);

// Sets the batch aside: one ERROVALIDACAO row (for every record of it when p.linhaRecusa is set, else
// for its first), counted for the run's log entry, then raises ERegistroIgnorado "<op>: <mensagem>".
template <class E>
[[noreturn]] void IgnoraLote(TEndPointBase& endpoint, const TParametrosEnvio<E>& p,
                             const TObjectList<E>& lote, const std::string& mensagem,
                             const nlohmann::ordered_json& resposta) {
    const size_t recusados = p.linhaRecusa ? lote.size() : 1;
    for (size_t i = 0; i < recusados; ++i) {
        const E& recusado = *lote[i];
        if (p.linhaRecusa) WriteLine(p.linhaRecusa(recusado));
        const int32_t id = p.idErro(recusado, resposta);
        endpoint.gravaErroValidacao(p.tabelaErro, id, p.identificacao(recusado, id), mensagem);
    }
    throw ERegistroIgnorado(std::string(p.operacao) + ": " + mensagem);
}

// Sends the batch (its first record decides create or update and the address). Errors:
//  - a refusal of the record (see the top of this file) or a create answered without a usable id:
//    IgnoraLote (ERegistroIgnorado);
//  - any other failure: unchanged, or "<op>: " + message when p.prefixaOutrasFalhas.
template <class E>
void EnviaRegistro(TEndPointBase& endpoint, const TParametrosEnvio<E>& p, const TObjectList<E>& lote) {
    if (lote.empty() || !lote.front()) throw Exception(std::string(p.operacao) + ": lista vazia");
    const E& registro = *lote.front();
    std::string& corpo = endpoint.corpoDoEnvio();
    p.montaCorpo(lote, corpo);
    if (p.corpoNoConsole) WriteLine(corpo);
    const std::string caminho = p.colecao(registro);
    std::string& url = endpoint.enderecoDoEnvio();
    url.append(endpoint.enderecoLoja()).append(caminho);
    const std::string token = TEndPointBase::tokenAcesso();
    const int32_t chave = p.chave ? p.chave(registro) : 0;
    const TRegistroCriado criado{p.tabelaErro,
                                 p.colunaChave,
                                 chave,
                                 p.chave ? p.identificacao(registro, chave) : "",
                                 p.alvo ? p.alvo(registro) : 0,
                                 registro.Ultimaatualizacao};
    auto gravaNoRegistro = [&](int32_t idLoja) {
        return std::function<bool()>(
            [&endpoint, &registro, &p, idLoja] { return p.gravaId(endpoint, registro, idLoja); });
    };
    int32_t idLoja = registro.Id_integracaoterceiros;
    bool atualizacao = idLoja >= 1;
    std::string resposta;
    try {
        if (!atualizacao && p.chave) {
            // Created by an earlier run whose write-back did not reach the ERP: no second create.
            const TCriacaoAnterior anterior = CriacaoAnterior(endpoint, criado, p.procuraNaLoja, caminho, corpo);
            if (anterior.situacao == TCriacaoAnterior::Situacao::Separada) return;
            idLoja = anterior.idLoja;
            if (idLoja > 0) GuardaIdDaLoja(criado, idLoja, gravaNoRegistro(idLoja));
            atualizacao = idLoja >= 1;
        }
        if (!atualizacao) {
            // Written ahead: a process killed from here on leaves a create of unknown outcome, never one
            // that the next run simply repeats. The entry goes again when the store surely created nothing.
            if (p.chave) TIdsLojaPendentes::preparaCriacao(criado.tabela, criado.colunaChave, chave, criado.alvo, corpo);
            const auto desfaz = [&] {
                if (!p.chave) return;
                try {
                    TIdsLojaPendentes::remove(criado.tabela, chave, criado.alvo);
                } catch (const std::exception&) {
                    // Left as of unknown outcome: set aside rather than created twice.
                }
            };
            try {
                url.append("?access_token=").append(token);
                resposta = endpoint.postComRenovacao(url, corpo);
            } catch (const ETransportError& erro) {
                if (p.chave && erro.resultadoIncerto())
                    RegistraCriacaoIncerta(criado, p.procuraNaLoja,
                                           "a requisição de criação foi enviada e a resposta não chegou completa (" +
                                               CortaTexto(erro.what(), 200) + ")");
                desfaz();
                throw;
            } catch (...) {
                desfaz();
                throw;
            }
            if (p.respostaCriacaoNoConsole) WriteLine(resposta);
        } else {
            url.append("/").append(std::to_string(idLoja)).append("?access_token=").append(token);
            WriteLine(endpoint.putComRenovacao(url, corpo));
        }
    } catch (const ERegistroIgnorado&) {
        throw;
    } catch (const std::exception& erro) {
        std::string recusa;
        if (CorpoDaRecusa(erro, atualizacao, recusa))
            IgnoraLote(endpoint, p, lote, MensagemDaRecusa(recusa, p.caminhoMensagem),
                       RecusaComoJson(recusa));
        if (p.prefixaOutrasFalhas) throw Exception(std::string(p.operacao) + ": " + erro.what());
        throw;
    }
    // Nothing to write back: the store created the record, with or without telling its id.
    if (atualizacao || !p.gravaId) return;
    // Without a usable id the store may hold the record now: of unknown outcome, never created again on
    // its own. A kind outside the journal is set aside until the ERP changes it.
    const int32_t novo = IdDaResposta(resposta);
    if (novo < 1) {
        if (p.chave) RegistraCriacaoIncerta(criado, p.procuraNaLoja, MensagemSemId(caminho, resposta));
        IgnoraLote(endpoint, p, lote,
                   "A loja não devolveu o id do registro criado em " + caminho +
                       "; nada foi gravado no registro, que só é enviado de novo quando for alterado (se a loja o "
                       "criou, grave o id da loja em ID_INTEGRACAOTERCEIROS para não duplicá-lo). Resposta: " +
                       CortaTexto(resposta, 200),
                   RecusaComoJson(resposta));
    }
    try {
        if (p.chave)
            GuardaIdDaLoja(criado, novo, gravaNoRegistro(novo));
        else
            p.gravaId(endpoint, registro, novo);
    } catch (const std::exception& erro) {
        if (p.prefixaOutrasFalhas) throw Exception(std::string(p.operacao) + ": " + erro.what());
        throw;
    }
}

}  // namespace orbelo
