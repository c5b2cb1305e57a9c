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

#include "core/Console.h"
#include "core/Format.h"
#include "core/Log.h"
#include "core/ProgramFolder.h"
#include "db/FDRavikQuery.h"
#include "db/dm.h"
#include "db/untBaseDao.h"
#include "db/untEscritasProprias.h"
#include "platform/AtomicFile.h"

namespace orbelo {

namespace {

constexpr const char* kArquivo = "IntegracaoOrbelo.contadores";
// Samples older than this are dropped, except the newest of them (the value before a very long
// transaction); passes run every few minutes.
constexpr double kGuardaDias = 2.0;
// Samples are appended; the file is rewritten without the old ones once it grows past this size.
constexpr uintmax_t kTamanhoAntesDeLimpar = 512 * 1024;

// The generator's value `valor`, read before transaction `transacao` began: every transaction numbered
// above it began later and draws counters above `valor`. The server's time serves only to drop old
// samples.
struct Amostra {
    std::string base;
    double quando = 0;  // server time, day count
    int64_t valor = 0;
    int64_t transacao = 0;
};

std::vector<Amostra> LeAmostras() {
    std::vector<Amostra> amostras;
    std::ifstream in(InProgramFolder(kArquivo), std::ios::binary);
    std::string linha;
    while (std::getline(in, linha)) {
        const size_t a = linha.find('\t');
        const size_t b = a == std::string::npos ? a : linha.find('\t', a + 1);
        const size_t c = b == std::string::npos ? b : linha.find('\t', b + 1);
        // A line of three fields (an earlier version's, noted with its time only) says nothing of the
        // transactions that began after it: it does not read.
        if (c == std::string::npos) continue;
        Amostra s;
        s.base = linha.substr(0, a);
        // Every field read whole: a line cut short by a crash (its last field cut, or run into the next
        // line) does not read.
        const std::string quando = linha.substr(a + 1, b - a - 1);
        size_t lido = 0;
        try {
            s.quando = std::stod(quando, &lido);
        } catch (const std::exception&) {
            continue;
        }
        if (lido != quando.size() || quando.find_first_not_of("0123456789.") != std::string::npos) continue;
        if (!TryStrToInt64(linha.substr(b + 1, c - b - 1), s.valor)) continue;
        const std::string transacao = linha.substr(c + 1);
        if (transacao.empty() || transacao.find_first_not_of("0123456789") != std::string::npos ||
            !TryStrToInt64(transacao, s.transacao))
            continue;
        amostras.push_back(std::move(s));
    }
    return amostras;
}

std::string LinhaDaAmostra(const Amostra& s) {
    char numero[64];
    std::snprintf(numero, sizeof numero, "%.9f", s.quando);
    return s.base + "\t" + numero + "\t" + std::to_string(s.valor) + "\t" + std::to_string(s.transacao) + "\n";
}

// Rewrites the file with, per company database, the samples of the last days and the newest one before
// them.
void LimpaAmostras(double agora) {
    const std::vector<Amostra> amostras = LeAmostras();
    std::string texto;
    for (const Amostra& s : amostras) {
        bool antigaSuperada = false;
        if (s.quando < agora - kGuardaDias) {
            for (const Amostra& o : amostras)
                if (o.base == s.base && o.quando < agora - kGuardaDias && o.quando > s.quando) antigaSuperada = true;
        }
        if (!antigaSuperada) texto += LinhaDaAmostra(s);
    }
    platform::ReplaceFileAtomically(InProgramFolder(kArquivo), texto, 0600);
}

// The value this process last noted per file and company database.
std::map<std::string, int64_t>& Anotados() {
    static std::map<std::string, int64_t> anotados;
    return anotados;
}

// Notes one sample: one line appended in one write, not flushed to disk. A sample lost in a crash only
// makes a later horizon older (the watermark held longer); a line cut short does not read. A generator
// that has not moved since this process last noted it adds nothing: a transaction that starts later
// gets the same horizon from the earlier sample.
void GuardaAmostra(const std::string& base, double agora, int64_t valor, int64_t transacao) {
    const std::string caminho = InProgramFolder(kArquivo);
    std::map<std::string, int64_t>& anotados = Anotados();
    const std::string chave = caminho + '\n' + base;
    const auto anotado = anotados.find(chave);
    if (anotado != anotados.end() && anotado->second == valor) return;
    const std::string linha = LinhaDaAmostra({base, agora, valor, transacao});
    const int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    size_t escrito = 0;
    while (escrito < linha.size()) {
        const ssize_t w = ::write(fd, linha.data() + escrito, linha.size() - escrito);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        escrito += static_cast<size_t>(w);
    }
    ::close(fd);
    if (escrito == linha.size()) anotados[chave] = valor;
    std::error_code erro;
    if (std::filesystem::file_size(caminho, erro) > kTamanhoAntesDeLimpar && !erro) LimpaAmostras(agora);
}

// Drops the samples of `base` above `valor`. False when the file could not be rewritten.
bool EsqueceAmostrasAcima(const std::string& base, int64_t valor) {
    const std::string caminho = InProgramFolder(kArquivo);
    Anotados().erase(caminho + '\n' + base);
    std::string texto;
    bool mudou = false;
    for (const Amostra& s : LeAmostras()) {
        if (s.base == base && s.valor > valor) {
            mudou = true;
            continue;
        }
        texto += LinhaDaAmostra(s);
    }
    if (!mudou) return true;
    try {
        platform::ReplaceFileAtomically(caminho, texto, 0600);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

constexpr const char* kChaveHorizonteDoCiclo = "HorizonteDoUltimoCiclo";
// The program folder's copy of the last cycle's horizon: "<company database>\t<horizon>" per line.
constexpr const char* kArquivoCiclo = "IntegracaoOrbelo.ciclo";

std::map<std::string, int32_t> LeHorizontesDoCiclo() {
    std::map<std::string, int32_t> horizontes;
    std::ifstream in(InProgramFolder(kArquivoCiclo), std::ios::binary);
    std::string linha;
    while (std::getline(in, linha)) {
        const size_t tab = linha.rfind('\t');
        int32_t valor = 0;
        // A line that does not read whole counts as none.
        if (tab == std::string::npos || !TryStrToInt(linha.substr(tab + 1), valor)) continue;
        horizontes[linha.substr(0, tab)] = valor;
    }
    return horizontes;
}

// The folder's note of `base` (0: none).
int32_t HorizonteAnotado(const std::string& base) {
    const auto horizontes = LeHorizontesDoCiclo();
    const auto anotado = horizontes.find(base);
    return anotado == horizontes.end() ? 0 : std::max(anotado->second, 0);
}

// Replaces the note of `base` (the other company databases' lines kept). False when it cannot be written.
bool GravaHorizonteDoCiclo(const std::string& base, int32_t valor) {
    std::map<std::string, int32_t> horizontes = LeHorizontesDoCiclo();
    horizontes[base] = valor;
    std::string texto;
    for (const auto& [b, v] : horizontes) texto += b + "\t" + std::to_string(v) + "\n";
    try {
        platform::ReplaceFileAtomically(InProgramFolder(kArquivoCiclo), texto, 0600);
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
    // Whatever makes counters above `ate` look handled goes first, the watermarks next, the note last.
    if (!EscritasProprias().esqueceAcima(ate) || !EsqueceAmostrasAcima(dm.Base, ate)) {
        const std::string texto = inicio + "As anotações da pasta do programa (" +
                                  TEscritasProprias::kArquivo + ", " + kArquivo +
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
                              " Registros criados na loja depois da cópia não têm mais o id da loja na base: se "
                              "forem alterados, serão criados de novo na loja.";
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
            for (const Amostra& s : LeAmostras())
                if (s.base == base && s.transacao < maisAntiga) horizonte = std::max(horizonte, s.valor);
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
