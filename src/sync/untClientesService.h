#pragma once
// The customers flow, both ways: the changed customers of the ERP go to the store (a row of the
// changed-record loop), and the customers created in the store come into CLIENTES unless the ERP
// already has them. Also the import passes that the orders flow shares: list the store's records from
// a time on, save each in a transaction of its own, page while the store cuts its lists short, and
// keep a time watermark that never passes a record not yet read.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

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
    const char* tabelaErro;                   // ERROVALIDACAO.TABELA of a record the ERP cannot hold
    const char* rotuloErro;                   // its IDENTIFICACAO: this text and the store's id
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
};

// Raises a failure of an import as "<operacao>: " + message, after writing the message on the console
// and cancelling the record in progress.
[[noreturn]] void FalhaDaEntrada(const TParametrosEntrada& p, const std::exception& erro);

// One record of the store: prepared, then written in a transaction of its own. A record that the ERP
// cannot hold is rolled back alone and set aside (IgnoraRegistroDaLoja); every other failure is raised.
template <class E>
void GravaRegistroDaLoja(const TParametrosEntrada& p, const TPassadaEntrada<E>& f, E& registro) {
    TDataModule1& dm = DataModule1();
    try {
        f.prepara(registro);
        dm.iniciaTransacao();
        console() << registro.ClassName() << std::flush;
        f.grava(registro);
        dm.confirmaTransacao();
    } catch (const std::exception& erro) {
        if (!IgnoraRegistroDaLoja(p.tabelaErro, p.rotuloErro, registro.Id_integracaoterceiros, erro)) throw;
    }
}

// Runs passes while the store cuts its list short. Each pass: the filter time (the later of the
// in-memory UltimaAlteracaoIntegracao and the flow's own time, plus one second; the flow's own alone
// for a first pass when p.primeiraPelaPropria), the list, its count on the console, each record saved
// in a transaction of its own with its progress line, the flow's keys, then p.chaveMarca := the
// watermark that the endpoint left in the in-memory UltimaAlteracaoIntegracao (MarcaDaLista: a time
// the store listed, never this machine's clock). A page cut short that moved nothing (the whole page
// within the filter's own second) is followed by the next page of the same filter. A record that the
// ERP cannot hold is rolled back alone and set aside (IgnoraRegistroDaLoja); the pass goes on and its
// watermark passes it. True; every other failure (the store's or the connection's, a locked row)
// through FalhaDaEntrada (records committed before it stay, no key of the failing pass is written).
template <class E>
bool ExecutaPassadasEntrada(TServiceBase& servico, const TParametrosEntrada& p, const TPassadaEntrada<E>& f) {
    TDataModule1& dm = DataModule1();
    TConfiguracoes& config = dm.Config();
    try {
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
            servico.AtualizaBaseCelRavikForcaVenda(p.chaveMarca,
                                                   ShortDateLongTime(f.marcaGravada ? f.marcaGravada(marca) : marca));
            if (!cortada) return true;
            // A page cut short within the filter's own second: the next page of the same filter.
            pagina = marca <= lidoAte ? pagina + 1 : 1;
        }
    } catch (const std::exception& erro) {
        FalhaDaEntrada(p, erro);
    }
}

// ---- the customers flow --------------------------------------------------------------------------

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
