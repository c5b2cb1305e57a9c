#pragma once
// The customers flow, both ways: the changed customers of the ERP go to the store (a row of the
// changed-record loop), and the customers created in the store come into CLIENTES unless the ERP
// already has them. Also the import passes that the orders flow shares: list the store's records from
// a time on, save each in a transaction of its own, page while the store cuts its lists short, and
// keep a time watermark that never passes a record not yet read.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/untComunicacao.h"
#include "api/untServiceBase.h"
#include "core/Clock.h"
#include "core/Console.h"
#include "core/Errors.h"
#include "core/Format.h"
#include "core/TConfiguracoes.h"
#include "core/TDateTime.h"
#include "db/dm.h"
#include "persistence/EntityBase.h"
#include "persistence/RegistroIgnorado.h"
#include "persistence/TextosLivres.h"
#include "persistence/untClientesDAO.h"
#include "sync/TFluxoEnvio.h"
#include "sync/untClientesEndPoint.h"

namespace orbelo {

// ---- the import passes ---------------------------------------------------------------------------

// One row per inbound flow.
struct TParametrosEntrada {
    const char* operacao;    // failures are raised as "<operacao>: " + message
    const char* linhaLista;  // console line before the count of the list: "clientesOrbeloCorpList: "
    const char* rotulo;      // progress label
    const char* chaveMarca;  // key that receives the time watermark after every pass
    TDateTime TConfiguracoes::*marcaPropria;  // the flow's own time, loaded from its key
    bool primeiraPelaPropria;                 // the run's first list starts from the flow's own time alone
    const char* tabelaErro;                   // ERROVALIDACAO.TABELA of a record the ERP cannot hold, and
                                              // the ERP table whose ID_INTEGRACAOTERCEIROS holds it once
                                              // imported
    const char* rotuloErro;                   // its IDENTIFICACAO: this text and the store's id
    // Records set aside are tried again by later runs when these are set (see TentaDeNovoPendentes).
    const char* rotuloEncerrado = nullptr;  // IDENTIFICACAO of the row that gives a record up
    const char* nomeRegistro = nullptr;     // "O pedido ": how messages name one record, before its id
    const char* seEncerrado = nullptr;      // what the operator can do about a record given up on
    // The key of marcaPropria when it is not chaveMarca: written with the pass's watermark after the
    // first pass of a flow that had never listed anything.
    const char* chavePropria = nullptr;
};

// What a flow does with its records.
template <class E>
struct TPassadaEntrada {
    // The store's records from the filter time on: page `pagina` of that filter.
    std::function<TObjectList<E>(const std::string& alteradoApos, int pagina)> lista;
    // Before the record's transaction: its console line, defaults.
    std::function<void(E&)> prepara;
    // Inside the record's own transaction: the duplicate test and the write.
    std::function<void(E&)> grava;
    // After the records of a pass, before its time watermark is written: the flow's other keys, given
    // the pass's filter text and watermark (may be empty).
    std::function<void(const TObjectList<E>&, const std::string& alteradoApos, TDateTime marca)>
        chavesDaPassada;
    // Optional, after chavesDaPassada: the time written into p.chaveMarca, given the pass's watermark. A
    // flow may hold it back (never above the watermark) so that a record set aside is listed again by a
    // later run; the passes of this run go on from the watermark itself.
    std::function<TDateTime(TDateTime marca)> marcaGravada;
    // One record read again in full by its store id (one set aside by an earlier run). Raises the
    // record's own failures (ERegistroAusenteNaLoja when the store no longer has it, ERespostaMalformada,
    // a value that does not read) and the store's.
    std::function<std::unique_ptr<E>(int32_t idLoja)> le;
};

// Raises a failure of an import as "<operacao>: " + message, after writing the message on the console
// and cancelling the record in progress.
[[noreturn]] void FalhaDaEntrada(const TParametrosEntrada& p, const std::exception& erro);

// Which attempt at a record of the store this is: read from a list, tried again by a later run within
// kDiasParaTentarDeNovo of its first set-aside, or tried for the last time after that.
enum class TTentativa { Lista, DeNovo, Ultima };

// A record of the store that failed. The record's transaction (when active) is cancelled. A failure of
// the store or the connection as a whole (EhFalhaDoConjunto): false, the caller raises it. Otherwise
// true, and the record is
//  - set aside (IgnoraRegistroDaLoja: one ERROVALIDACAO row, not repeated while the reason stays the
//    same) when read from a list, or tried again within its window and still in the store;
//  - given up on (EncerraRegistroDaLoja) when the store no longer has it and it was being tried again,
//    or when its last attempt failed.
bool TrataFalhaDaLoja(const TParametrosEntrada& p, int32_t idLoja, const std::exception& erro,
                      TTentativa tentativa);
// Gives a record of the store up: one console line, one log entry and one ERROVALIDACAO row
// (identification p.rotuloEncerrado + id, not counted in the run's summary) saying why and what to do.
// Recorded once: the same closing is not repeated. Raises when the row cannot be written.
void EncerraRegistroDaLoja(const TParametrosEntrada& p, int32_t idLoja, const std::string& motivo);

// One record of the store: prepared, then written in a transaction of its own. A record that the ERP
// cannot hold is rolled back alone and handled by TrataFalhaDaLoja; every other failure is raised.
// True when it was written (or found already there by the flow's own test).
// `motivo`, when given, receives the failure's message of a record that was not written.
template <class E>
bool GravaRegistroDaLoja(const TParametrosEntrada& p, const TPassadaEntrada<E>& f, E& registro,
                         TTentativa tentativa = TTentativa::Lista, std::string* motivo = nullptr) {
    TDataModule1& dm = DataModule1();
    try {
        f.prepara(registro);
        dm.iniciaTransacao();
        console() << registro.ClassName() << std::flush;
        f.grava(registro);
        dm.confirmaTransacao();
        return true;
    } catch (const std::exception& erro) {
        if (!TrataFalhaDaLoja(p, registro.Id_integracaoterceiros, erro, tentativa)) throw;
        if (motivo) *motivo = erro.what();
        return false;
    }
}

// Reads one record of the store by its id (f.le) and writes it (GravaRegistroDaLoja), every failure of
// the record handled by TrataFalhaDaLoja for this attempt. True when it was written; false when it was
// set aside or given up on; failures of the store or the connection are raised.
template <class E>
bool ImportaRegistroDaLoja(const TParametrosEntrada& p, const TPassadaEntrada<E>& f, int32_t idLoja,
                           TTentativa tentativa, std::string* motivo = nullptr) {
    std::unique_ptr<E> registro;
    try {
        registro = f.le(idLoja);
        if (!registro) return false;
        if (registro->Id_integracaoterceiros < 1) registro->Id_integracaoterceiros = idLoja;
    } catch (const std::exception& erro) {
        if (!TrataFalhaDaLoja(p, idLoja, erro, tentativa)) throw;
        if (motivo) *motivo = erro.what();
        return false;
    }
    return GravaRegistroDaLoja(p, f, *registro, tentativa, motivo);
}

// The records of the flow that earlier runs set aside and that are still not in the ERP
// (`pendentes`, PendentesDaLoja taken when the step began, so that what this run's list set aside is not
// tried twice), in store id order, are read again by their id and imported, each once per run. One set
// aside for longer than kDiasParaTentarDeNovo has a last attempt: imported, or given up on with the
// reason. A record that the store no longer has is given up on at once. Failures of the store or the
// connection are raised.
template <class E>
void TentaDeNovoPendentes(const TParametrosEntrada& p, const TPassadaEntrada<E>& f,
                          const std::vector<TPendenteDaLoja>& pendentes) {
    const TDateTime limite = Now() - kDiasParaTentarDeNovo;
    for (const TPendenteDaLoja& pendente : pendentes) {
        WriteLine(std::string(p.rotuloErro) + std::to_string(pendente.idLoja) +
                  " não importado antes: tentando de novo.");
        ImportaRegistroDaLoja(p, f, pendente.idLoja,
                              pendente.desde < limite ? TTentativa::Ultima : TTentativa::DeNovo);
    }
}

// The time from which a flow that has never listed anything reads the store: the start date chosen in
// the configuration window (its first second), else the store's own clock (the Date header of the
// latest answer it gave in this run, read in this machine's time zone; a list request that asks for
// nothing is made to get one when no answer gave it yet). 0 when neither is known: the store gave no
// time and no start date was chosen.
// `caminhoLista` is the list's path ("/web_api/customers"), `campo` its filter ("created").
TDateTime InicioDaPrimeiraLeitura(TEndPointBase& endpoint, const std::string& caminhoLista, const char* campo);

// Runs passes while the store cuts its list short. Each pass: the filter time (the later of the
// in-memory UltimaAlteracaoIntegracao and the flow's own time, plus one second; the flow's own alone
// for a first pass when p.primeiraPelaPropria; InicioDaPrimeiraLeitura when the flow's own time was
// never set), the list, its count on the console, each record saved in a transaction of its own with
// its progress line, the flow's keys, then p.chaveMarca := the watermark that the endpoint left in the
// in-memory UltimaAlteracaoIntegracao (MarcaDaLista: a time the store listed, never this machine's
// clock). A page cut short that moved nothing (the whole page within the filter's own second) is
// followed by the next page of the same filter. A record that the ERP cannot hold is rolled back alone
// and set aside (TrataFalhaDaLoja); the pass goes on and its watermark passes it. Then, when the flow
// tries records again (p.rotuloEncerrado and f.le set), TentaDeNovoPendentes with the records pending
// when the step began. True; every other failure (the store's or the
// connection's, a locked row) through FalhaDaEntrada (records committed before it stay, no key of the
// failing pass is written). `inicio` gives the first-read time (InicioDaPrimeiraLeitura) when needed;
// when it gives 0 the step does not read (AvisaPassoNaoExecutado) and returns false.
template <class E>
bool ExecutaPassadasEntrada(TServiceBase& servico, const TParametrosEntrada& p, const TPassadaEntrada<E>& f,
                            const std::function<TDateTime()>& inicio = {}) {
    TDataModule1& dm = DataModule1();
    TConfiguracoes& config = dm.Config();
    try {
        const bool tentaDeNovo = p.rotuloEncerrado && f.le;
        const std::vector<TPendenteDaLoja> pendentes =
            tentaDeNovo ? PendentesDaLoja(p.tabelaErro, p.rotuloErro, p.rotuloEncerrado)
                        : std::vector<TPendenteDaLoja>{};
        const bool nuncaLeu = config.*p.marcaPropria == 0;
        if (nuncaLeu && inicio) {
            const TDateTime desde = inicio();
            if (desde == 0) {
                AvisaPassoNaoExecutado(
                    std::string(p.operacao) +
                    ": a loja não informou a sua hora (cabeçalho Date) e não foi escolhida a data de início "
                    "da sincronização; escolha-a na janela de configuração (IntegracaoOrbelo -c) para que os "
                    "registros da loja sejam lidos.");
                return false;
            }
            // Everything before the first second of `desde` counts as read.
            config.*p.marcaPropria = desde - 1.0 / 86400.0;
        }
        std::string filtro;
        int pagina = 1;
        for (bool primeira = true;; primeira = false) {
            if (pagina == 1) {
                const TDateTime integracao =
                    primeira && p.primeiraPelaPropria ? 0 : config.UltimaAlteracaoIntegracao;
                filtro = FiltroDaLista(integracao, config.*p.marcaPropria);
            }
            const TDateTime lidoAte = InicioDoFiltro(filtro);
            config.UltimaAlteracaoIntegracao = lidoAte;
            config.MeusPedidosLimitouRegistros = 0;
            TObjectList<E> registros = f.lista(filtro, pagina);
            const bool cortada = config.MeusPedidosLimitouRegistros != 0;
            WriteLine(p.linhaLista + std::to_string(registros.size()));
            for (size_t i = 0; i < registros.size(); ++i) {
                GravaRegistroDaLoja(p, f, *registros[i]);
                MostraProgresso(p.rotulo, static_cast<int>(i + 1), static_cast<int>(registros.size()));
            }
            const TDateTime marca = config.UltimaAlteracaoIntegracao;
            if (f.chavesDaPassada) f.chavesDaPassada(registros, filtro, marca);
            // The flow's own time is never left empty once it has read: empty, it would start over.
            if (nuncaLeu && primeira && p.chavePropria && registros.empty())
                servico.AtualizaBaseCelRavikForcaVenda(p.chavePropria, ShortDateLongTime(marca));
            servico.AtualizaBaseCelRavikForcaVenda(p.chaveMarca,
                                                   ShortDateLongTime(f.marcaGravada ? f.marcaGravada(marca) : marca));
            if (cortada) {
                // A page cut short within the filter's own second: the next page of the same filter.
                pagina = marca <= lidoAte ? pagina + 1 : 1;
                continue;
            }
            break;
        }
        if (tentaDeNovo) TentaDeNovoPendentes(p, f, pendentes);
        return true;
    } catch (const std::exception& erro) {
        FalhaDaEntrada(p, erro);
    }
}

// ---- the customers flow --------------------------------------------------------------------------

// The customers' import row.
extern const TParametrosEntrada kEntradaClientes;

// The import of store customers, shared by the customers' step (list and records tried again) and the
// orders' step (a customer an order names that the ERP lacks): each customer is saved into CLIENTES in a
// transaction of its own unless the ERP has a customer with its store id, or one with the same CPF
// (person) or CNPJ (company), which is then linked to it when it has no store id yet.
class TImportacaoClientes {
public:
    TImportacaoClientes(TClientesEndPoint& endpoint, TClientesDAO& dao);
    const TPassadaEntrada<TClientes>& passada() const { return FPassada; }
    // Whether the ERP holds a customer with this store id.
    bool noErp(int32_t idLoja);
    // Reads the store customer `idLoja` by its id and imports (or links) it, as a customer read from the
    // list: one the ERP cannot hold is set aside. Tried once per object. Empty when the ERP holds it
    // now; otherwise why not. Failures of the store or the connection are raised.
    std::string importaPorId(int32_t idLoja);

private:
    TClientesEndPoint& FEndpoint;
    TClientesDAO& FDao;
    TTextosLivres FTextos;
    TPassadaEntrada<TClientes> FPassada;
    std::map<int32_t, std::string> FTentados;
};

class TClientesService : public TServiceBase {
public:
    // Needs the run-time context. `opcoes` are the limits of the endpoints' HTTP clients.
    explicit TClientesService(TransportOptions opcoes = {});
    ~TClientesService() override;

    // Sends every changed active customer, one request each in counter order, and advances
    // "UltimaAtualizacaoClientes" to the last one. True when everything went or nothing had changed;
    // false when the store refused a customer (recorded in ERROVALIDACAO, key left alone). Any other
    // failure writes the key with the counter of the last customer sent and is raised as
    // "(UltimaAtualizacaoClientes: <counter>: " + message; a failure of the change query (among them
    // the first run's "Não foi encontrados clientes ...") is raised unchanged.
    bool doEnviar();

    // Imports the customers created in the store since the last import, page by page: each one is
    // saved into CLIENTES in a transaction of its own unless the ERP has a customer with the same CPF
    // (person) or CNPJ (company) or with its store id. Keys: "UltimaAlteracaoClientes" := the first
    // customer's modification time when the pass listed any, then "UltimaAlteracaoIntegracao" := the
    // pass's watermark. True; failures are raised as "TClientesService.doGetClientes: " + message.
    bool doGetClientes();

    // The pending deletions of CLIENTES posted to "/web_api/customersexcluir" (not part of the cycle).
    void doEnviarClientesExcluidos();

protected:
    std::unique_ptr<TClientesDAO> FClientesDao;

private:
    TransportOptions FOpcoes;
};

}  // namespace orbelo
