#include "db/untEscritasProprias.h"

#include <cctype>
#include <chrono>

#include "core/Format.h"
#include "core/ProgramFolder.h"
#include "core/Text.h"
#include "db/FDRavikQuery.h"
#include "db/dm.h"
#include "db/untEstadoPrograma.h"
#include "db/untIdentidadeEmpresa.h"

namespace orbelo {

namespace {

constexpr long long kGuardaSegundos = 30LL * 86400;

// The stamp only ages the notes out (it decides nothing in a run): the system's clock, in seconds.
long long Agora() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string Maiusculas(std::string texto) {
    for (char& c : texto) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return texto;
}

}  // namespace

void TEscritasProprias::carrega() {
    if (FLido) return;
    FLido = true;
    const std::string caminho = DataModule1().Base;
    // Without a company database named in the settings there is nothing to keep between runs: the
    // counters live in memory only.
    if (caminho.empty()) return;
    // The company database's identity names its notes, so that another spelling of its path finds them;
    // notes named after the path as configured (before the identity was known) are its own too.
    FBase = NomeDaEmpresaNasNotas();
    try {
        TEstadoPrograma& estado = TEstadoPrograma::daPasta();
        TEstadoPrograma::Comando(estado, "delete from escritas_proprias where quando < ?")
            .liga(1, int64_t{Agora() - kGuardaSegundos})
            .executa();
        TEstadoPrograma::Comando c(estado,
                                   "select contador, tabela, quando from escritas_proprias where base in (?, ?)");
        c.liga(1, FBase).liga(2, caminho);
        while (c.passo()) FContadores[static_cast<int32_t>(c.inteiro(0))] = {c.texto(1), c.inteiro(2)};
    } catch (const std::exception&) {
        // Without the notes those rows are only sent once more.
    }
}

TEscritasProprias::~TEscritasProprias() {
    grava();
}

void TEscritasProprias::grava() noexcept {
    if (FNovos.empty()) return;
    try {
        TEstadoPrograma& estado = TEstadoPrograma::daPasta();
        TEstadoPrograma::Transacao t(estado);
        for (const auto& [contador, e] : FNovos)
            TEstadoPrograma::Comando(estado,
                                     "insert or replace into escritas_proprias (base, contador, tabela, quando) "
                                     "values (?, ?, ?, ?)")
                .liga(1, FBase).liga(2, int64_t{contador}).liga(3, e.tabela).liga(4, int64_t{e.quando})
                .executa();
        t.confirma();
    } catch (...) {
        // A note that cannot be written only costs an echo later.
    }
    FNovos.clear();
}

void TEscritasProprias::anota(const std::string& tabela, int32_t contador) {
    carrega();
    const Entrada e{Maiusculas(tabela), Agora()};
    FContadores[contador] = e;
    if (!FBase.empty()) FNovos[contador] = e;
}

void TEscritasProprias::anotaLinha(const std::string& tabela, const std::string& colunaChave, int32_t chave) {
    db::TFDRavikQuery q(DataModule1().FDConnection);
    q.SQL.Add("select ULTIMAATUALIZACAO from " + tabela + " where " + colunaChave + " = :pChave");
    q.ParamByName("pChave").SetInteger(chave);
    q.Open();
    if (!q.IsEmpty() && !q.Fields(0).IsNull()) anota(tabela, q.Fields(0).AsInteger());
}

bool TEscritasProprias::contem(int32_t contador) {
    carrega();
    return FContadores.count(contador) != 0;
}

TEscritasProprias& EscritasProprias() {
    TDataModule1& dm = DataModule1();
    if (!dm.FEscritasProprias) dm.FEscritasProprias = std::make_unique<TEscritasProprias>();
    return *dm.FEscritasProprias;
}

void TEscritasProprias::esquece(const std::string& tabela, int32_t marca) {
    carrega();
    const std::string nome = Maiusculas(tabela);
    grava();
    for (auto it = FContadores.begin(); it != FContadores.end() && it->first <= marca;) {
        if (it->second.tabela == nome)
            it = FContadores.erase(it);
        else
            ++it;
    }
    if (FBase.empty()) return;
    try {
        TEstadoPrograma::Comando(TEstadoPrograma::daPasta(),
                                 "delete from escritas_proprias where base in (?, ?) and tabela = ? and contador <= ?")
            .liga(1, FBase).liga(2, DataModule1().Base).liga(3, nome).liga(4, int64_t{marca})
            .executa();
    } catch (const std::exception&) {
        // Counters left behind are dropped later; nothing is lost.
    }
}

bool TEscritasProprias::esqueceAcima(int32_t contador) {
    carrega();
    FContadores.erase(FContadores.upper_bound(contador), FContadores.end());
    FNovos.erase(FNovos.upper_bound(contador), FNovos.end());
    if (FBase.empty()) return true;
    try {
        TEstadoPrograma::Comando(TEstadoPrograma::daPasta(),
                                 "delete from escritas_proprias where base in (?, ?) and contador > ?")
            .liga(1, FBase).liga(2, DataModule1().Base).liga(3, int64_t{contador})
            .executa();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

}  // namespace orbelo
