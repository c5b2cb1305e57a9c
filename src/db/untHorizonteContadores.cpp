#include "db/untHorizonteContadores.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/Console.h"
#include "core/Format.h"
#include "core/Log.h"
#include "core/ProgramFolder.h"
#include "db/FDRavikQuery.h"
#include "db/dm.h"
#include "db/untBaseDao.h"
#include "db/untEscritasProprias.h"
#include "db/untEstadoPrograma.h"
#include "db/untIdsLojaPendentes.h"

namespace orbelo {

namespace {

// Samples older than this are dropped, except the newest of them (the value before a very long
// transaction); passes run every few minutes.
constexpr double kGuardaDias = 2.0;

// The generator's value `valor`, read before transaction `transacao` began: every transaction numbered
// above it began later and draws counters above `valor`. The server's time serves only to drop old
// samples.
struct Amostra {
    double quando = 0;  // server time, day count
    int64_t valor = 0;
    int64_t transacao = 0;
};

TEstadoPrograma& Estado() {
    return TEstadoPrograma::daPasta();
}

std::vector<Amostra> LeAmostras(const std::string& base) {
    std::vector<Amostra> amostras;
    TEstadoPrograma::Comando c(Estado(), "select quando, valor, transacao from amostras where base = ?");
    c.liga(1, base);
    while (c.passo()) amostras.push_back({c.real(0), c.inteiro(1), c.inteiro(2)});
    return amostras;
}

// The value this process last noted per state file and company database.
std::map<std::string, int64_t>& Anotados() {
    static std::map<std::string, int64_t> anotados;
    return anotados;
}

// Notes one sample, and drops the samples of the company database older than the last days but the
// newest of those. A sample lost in a crash only makes a later horizon older (the watermark held longer).
// A generator that has not moved since this process last noted it adds nothing: a transaction that starts
// later gets the same horizon from the earlier sample.
void GuardaAmostra(const std::string& base, double agora, int64_t valor, int64_t transacao) {
    TEstadoPrograma& estado = Estado();
    std::map<std::string, int64_t>& anotados = Anotados();
    const std::string chave = estado.caminho() + '\n' + base;
    const auto anotado = anotados.find(chave);
    if (anotado != anotados.end() && anotado->second == valor) return;
    TEstadoPrograma::Transacao t(estado);
    TEstadoPrograma::Comando(estado, "insert into amostras (base, quando, valor, transacao) values (?, ?, ?, ?)")
        .liga(1, base).liga(2, agora).liga(3, valor).liga(4, transacao)
        .executa();
    TEstadoPrograma::Comando(estado,
                             "delete from amostras where base = ?1 and quando < ?2 and quando < (select max(quando) "
                             "from amostras where base = ?1 and quando < ?2)")
        .liga(1, base).liga(2, agora - kGuardaDias)
        .executa();
    t.confirma();
    anotados[chave] = valor;
}

// Drops the samples of `base` above `valor`. False when the notes could not be written.
bool EsqueceAmostrasAcima(const std::string& base, int64_t valor) {
    try {
        TEstadoPrograma& estado = Estado();
        Anotados().erase(estado.caminho() + '\n' + base);
        TEstadoPrograma::Comando(estado, "delete from amostras where base = ? and valor > ?")
            .liga(1, base).liga(2, valor)
            .executa();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

constexpr const char* kChaveHorizonteDoCiclo = "HorizonteDoUltimoCiclo";

std::map<std::string, std::optional<JanelaRestaurada>>& Janelas() {
    static std::map<std::string, std::optional<JanelaRestaurada>> janelas;
    return janelas;
}

// The program folder's note of the last cycle's horizon of `base` (0: none, or none readable).
int32_t HorizonteAnotado(const std::string& base) {
    try {
        TEstadoPrograma::Comando c(Estado(), "select horizonte from ciclos where base = ?");
        c.liga(1, base);
        return c.passo() ? static_cast<int32_t>(std::max<int64_t>(c.inteiro(0), 0)) : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

// Replaces the note of `base`. False when it cannot be written.
bool GravaHorizonteDoCiclo(const std::string& base, int32_t valor) {
    try {
        TEstadoPrograma::Comando(Estado(), "insert or replace into ciclos (base, horizonte) values (?, ?)")
            .liga(1, base).liga(2, int64_t{valor})
            .executa();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

}  // namespace

NotasDaBase LeNotasDaBase() {
    NotasDaBase notas;
    TDataModule1& dm = DataModule1();
    try {
        db::TFDRavikQuery q(dm.FDConnection);
        q.SQL.Add("select gen_id(gen_atualizacao, 0) from rdb$database");
        q.Open();
        notas.gerador = q.Fields(0).AsLargeInt();
        q.Close();
    } catch (const std::exception&) {
        return notas;  // no generator: nothing to compare with
    }
    try {
        db::TFDRavikQuery q(dm.FDConnection);
        q.SQL.Add("select CHAVE, VALOR from INTEGRACAOESTADO where CHAVE in ('" +
                  std::string(kChaveHorizonteDoCiclo) +
                  "', 'UsarForcaVendaWebCopiadoAte') and VALOR is not null");
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) {
            if (Trim(q.Fields(0).AsString()) == kChaveHorizonteDoCiclo)
                notas.ciclo = q.Fields(1).AsInteger();
            else
                notas.copia = q.Fields(1).AsInteger();
        }
        q.Close();
    } catch (const std::exception&) {
        // No table of the agent's own yet (a database never upgraded): no notes.
    }
    return notas;
}

void ConfereBaseRestaurada(const NotasDaBase& notas) {
    TDataModule1& dm = DataModule1();
    TConfiguracoes& config = dm.Config();
    if (notas.gerador < 0) return;
    const int64_t gerador = notas.gerador;
    // The company database's own note of its last cycle; before one was kept, the mark of the last copy
    // of the web flags, taken at the start of each run.
    const std::optional<int32_t> naBase = notas.ciclo ? notas.ciclo : notas.copia;
    const int32_t visto = HorizonteAnotado(dm.Base);  // 0: none noted
    // How far the integration had gone: the folder's note, and the watermarks themselves (they tell a
    // database restored before the notes were kept).
    int32_t foi = visto;
    for (const TBaseDAO::ChaveDeContador& c : TBaseDAO::ChavesDeContador())
        foi = std::max(foi, config.*c.campo);
    if (gerador >= foi && !(notas.ciclo && *notas.ciclo < visto)) return;
    // Every change the database holds above its own note came after the last cycle it saw.
    const int32_t ate = static_cast<int32_t>(
        std::clamp<int64_t>(std::min<int64_t>(gerador, naBase.value_or(gerador)), 0, INT32_MAX));
    const std::string inicio =
        "A base de dados da empresa voltou a um estado anterior (uma cópia de segurança foi restaurada?): " +
        std::string(naBase && *naBase <= gerador
                        ? "o último ciclo anotado nela vai até o contador de alterações "
                        : "o contador de alterações dela está em ") +
        std::to_string(ate) + ", e a integração já tinha ido até o " + std::to_string(foi) + ". ";
    // Whatever makes counters above `ate` look handled goes first, the bindings of the records created in
    // the store and the counters of the lost time next, the watermarks next, the note last.
    bool anotado = EscritasProprias().esqueceAcima(ate) && EsqueceAmostrasAcima(dm.Base, ate);
    if (anotado) {
        try {
            TIdsLojaPendentes::marcaVinculosParaConferir();
            TEstadoPrograma::Comando(TEstadoPrograma::daPasta(),
                                     "insert or replace into restauracoes (base, de, ate, quando) values (?, ?, ?, ?)")
                .liga(1, dm.Base).liga(2, int64_t{ate})
                .liga(3, std::clamp<int64_t>(std::min<int64_t>(gerador, foi), ate, INT32_MAX)).liga(4, double{Now()})
                .executa();
            Janelas().erase(TEstadoPrograma::daPasta().caminho() + '\n' + dm.Base);
        } catch (const std::exception&) {
            anotado = false;
        }
    }
    if (!anotado) {
        const std::string texto = inicio + "As anotações da pasta do programa (" +
                                  std::string(TEstadoPrograma::kArquivo) +
                                  ") não puderam ser regravadas; as marcas de sincronização ficam como estão "
                                  "até a próxima execução.";
        GravaLog(texto);
        WriteLine(texto);
        return;
    }
    std::vector<std::pair<std::string, std::string>> chaves;
    std::string marcas;
    for (const TBaseDAO::ChaveDeContador& c : TBaseDAO::ChavesDeContador()) {
        if (config.*c.campo <= ate) continue;
        marcas += (marcas.empty() ? "" : ", ") + std::string(c.chave) + " " + std::to_string(config.*c.campo);
        chaves.emplace_back(c.chave, std::to_string(ate));
    }
    if (!chaves.empty()) dm.BaseCentral().AtualizaChavesRavikForcaVenda(chaves);
    for (const TBaseDAO::ChaveDeContador& c : TBaseDAO::ChavesDeContador())
        config.*c.campo = std::min(config.*c.campo, ate);
    // Not written: the next run finds the same and does what is left, which is nothing.
    GravaHorizonteDoCiclo(dm.Base, ate);
    const std::string marcasDepois =
        marcas.empty() ? std::string("As marcas de sincronização já estavam abaixo dele.")
                       : "As marcas de sincronização voltam para " + std::to_string(ate) + " (eram " +
                             marcas + "): o que mudou na base depois disso é enviado à loja de novo.";
    const std::string texto = inicio + marcasDepois +
                              " Os ids da loja dos registros criados depois da cópia voltam para a base a partir "
                              "das anotações do programa quando cada registro é enviado; um registro sem id da loja "
                              "nem anotação que pode ter sido criado na loja depois da cópia fica separado (veja "
                              "ERROVALIDACAO).";
    GravaLog(texto);
    WriteLine(texto);
}

void AnotaHorizonteDoCiclo() {
    TDataModule1& dm = DataModule1();
    // Inside a transaction still open the note would wait for its commit: left for the next cycle.
    if (dm.transacaoAtiva()) return;
    const int32_t horizonte = HorizonteDosContadores(dm.FDConnection, dm.Base);
    if (horizonte <= 0 || horizonte <= HorizonteAnotado(dm.Base)) return;
    try {
        db::TFDRavikQuery q(dm.FDConnection);
        q.SQL.Add("update or insert into INTEGRACAOESTADO (CHAVE, VALOR) values ('" +
                  std::string(kChaveHorizonteDoCiclo) + "', :pValor) matching (CHAVE)");
        q.ParamByName("pValor").SetInteger(horizonte);
        q.ExecSQL();
    } catch (const std::exception&) {
        return;  // without this note a restore is recognised from the one before
    }
    GravaHorizonteDoCiclo(dm.Base, horizonte);
}

std::optional<JanelaRestaurada> JanelaDeRestauracao() {
    // Read once per process and company database; a restore found by this process writes it here too.
    const std::string chave = TEstadoPrograma::daPasta().caminho() + '\n' + DataModule1().Base;
    auto lida = Janelas().find(chave);
    if (lida != Janelas().end()) return lida->second;
    TEstadoPrograma::Comando c(TEstadoPrograma::daPasta(), "select de, ate from restauracoes where base = ?");
    c.liga(1, DataModule1().Base);
    std::optional<JanelaRestaurada> janela;
    if (c.passo()) janela = JanelaRestaurada{static_cast<int32_t>(c.inteiro(0)), static_cast<int32_t>(c.inteiro(1))};
    Janelas()[chave] = janela;
    return janela;
}

int32_t HorizonteDosContadores() {
    try {
        TDataModule1& dm = DataModule1();
        return HorizonteDosContadores(dm.FDConnection, dm.Base);
    } catch (const std::exception&) {
        return 0;
    }
}

int32_t HorizonteDosContadores(db::Connection& conexao, const std::string& base) {
    try {
        db::TFDRavikQuery q(conexao);
        q.SQL.Add("select gen_id(gen_atualizacao, 0) as G, cast('NOW' as date) as AGORA from rdb$database");
        q.Open();
        const int64_t g = q.FieldByName("G").AsLargeInt();
        const double agora = q.FieldByName("AGORA").AsDateTime();
        q.Close();
        // The monitoring tables are read in a transaction of their own, begun after the generator was
        // read (a snapshot of them is taken at their first use in a transaction): a transaction numbered
        // above it began after that read. Only transactions that can hold a counter below the generator
        // count: those that have written a row (a counter is drawn by the trigger of a write, and the
        // write shows in the transaction's record statistics once done) or are running a statement
        // right now (a write may be under way in it: its counter drawn, the row not yet counted). A
        // transaction that has only read, idle or with a cursor left open between fetches, holds none.
        db::TFDRavikQuery m(conexao);
        m.Unidirectional = true;
        m.ParamCheck = false;
        m.SQL.Add("select CURRENT_TRANSACTION as EU, (select min(t.MON$TRANSACTION_ID) from MON$TRANSACTIONS t");
        m.SQL.Add("  where t.MON$READ_ONLY = 0 and t.MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
        m.SQL.Add("  and (exists (select 1 from MON$RECORD_STATS r where r.MON$STAT_ID = t.MON$STAT_ID");
        m.SQL.Add("         and r.MON$RECORD_INSERTS + r.MON$RECORD_UPDATES + r.MON$RECORD_DELETES > 0)");
        m.SQL.Add("    or exists (select 1 from MON$STATEMENTS s");
        m.SQL.Add("         where s.MON$TRANSACTION_ID = t.MON$TRANSACTION_ID and s.MON$STATE = 1))) as ESCRITA");
        m.SQL.Add("from RDB$DATABASE");
        m.Open();
        const int64_t eu = m.FieldByName("EU").AsLargeInt();
        const bool haEscritas = !m.FieldByName("ESCRITA").IsNull();
        const int64_t maisAntiga = m.FieldByName("ESCRITA").AsLargeInt();
        m.Close();

        // With no such transaction, or only with ones that began after the generator was read, every
        // counter up to G is committed. Otherwise the horizon is the generator's value read before the
        // oldest of them began: the largest sample taken by a transaction numbered below it.
        int64_t horizonte = g;
        if (haEscritas && maisAntiga < eu) {
            horizonte = 0;
            for (const Amostra& s : LeAmostras(base))
                if (s.transacao < maisAntiga) horizonte = std::max(horizonte, s.valor);
        }
        try {
            GuardaAmostra(base, agora, g, eu);
        } catch (const std::exception&) {
            // Without the note a later pass only holds its watermark longer.
        }
        return static_cast<int32_t>(std::clamp<int64_t>(horizonte, 0, INT32_MAX));
    } catch (const std::exception&) {
        return 0;
    }
}

int32_t MarcaDaguaSegura(int32_t inicial, int32_t ultimaEnviada, int32_t horizonte) {
    return std::max(inicial, std::min(ultimaEnviada, horizonte));
}

}  // namespace orbelo
