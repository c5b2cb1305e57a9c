/*
 * Keeps the journal of store ids waiting to be written into ERP rows for the context's company
 * database, in the state table criacoes, with a process-wide in-memory copy (Espelho) keyed by
 * table, key and target. registra, preparaCriacao and remove change the state and the copy
 * together. resolvido changes only the copy; its keys leave the state in the next registra
 * transaction or in descartaResolvidos. aplicaPendentes walks a snapshot of the entries oldest
 * first, compares each with its ERP row through IdNoErp and writes back through gravaNoErp.
 * Bindings in vinculos outlive the entries and can be marked for checking, with a per-process
 * cache of whether any are marked.
 */
#include "db/untIdsLojaPendentes.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "core/Clock.h"
#include "core/Console.h"
#include "core/Errors.h"
#include "core/Format.h"
#include "db/FDRavikQuery.h"
#include "db/dm.h"
#include "db/untEscritasProprias.h"
#include "db/untEstadoPrograma.h"

namespace orbelo {

namespace {

// Table and column names go into statement text: only plain upper-case identifiers are accepted.
bool Identificador(const std::string& nome) {
    // Rejects empty names and names over 63 characters; e.g. "VENDAS_2" passes, while "vendas" or
    // "A.B" fail because lower case and dots are outside the accepted set.
    if (nome.empty() || nome.size() > 63) return false;
    for (char c : nome)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

std::string BaseDoContexto() {
    return DataModule1().Base;
}

TEstadoPrograma& Estado() {
    return TEstadoPrograma::daPasta();
}

// The column order here is the index order LeEntrada reads by, so a change to one needs the same
// change to the other.
constexpr const char* kCampos = "select base, tabela, coluna, chave, alvo, id_loja, quando, corpo from criacoes ";

// Reads one row selected with kCriacaoIncerta-aware kCampos columns; key, target and id are
// narrowed to 32 bits, the width they are bound from in this file.
TIdLojaPendente LeEntrada(const TEstadoPrograma::Comando& c) {
    TIdLojaPendente e;
    e.base = c.texto(0);
    e.tabela = c.texto(1);
    e.colunaChave = c.texto(2);
    e.chave = static_cast<int32_t>(c.inteiro(3));
    e.alvo = static_cast<int32_t>(c.inteiro(4));
    e.idLoja = static_cast<int32_t>(c.inteiro(5));
    e.quando = c.real(6);
    e.corpo = c.texto(7);
    return e;
}

// An invoice's store id lives on the sales that join it to the store order (its target).
bool DeNotaFiscal(const std::string& tabela, int32_t alvo) {
    // Only a positive target selects the sales path; an invoice entry with alvo 0 is handled like
    // any other table, by its own key column.
    return tabela == "NOTAFISCAL" && alvo > 0;
}

// Builds the condition for the sales of one invoice that belong to one store order; e.g. chave 10,
// alvo 7 selects the sales carrying the invoice number of ID_NOTAFISCAL 10 whose order has
// ID_INTEGRACAOTERCEIROS 7.
std::string VendasDaNota(const TIdLojaPendente& e) {
    return "NOTAFISCAL = (select NUMERONOTA from NOTAFISCAL where ID_NOTAFISCAL = " + std::to_string(e.chave) +
           ") and ID_PEDIDOVENDA in (select ID_PEDIDOVENDA from PEDIDOVENDAS where ID_INTEGRACAOTERCEIROS = " +
           std::to_string(e.alvo) + ")";
}

// The store id the ERP row holds: 0 when none, -1 when the row does not exist.
int32_t IdNoErp(const TIdLojaPendente& e) {
    db::TFDRavikQuery q(DataModule1().FDConnection);
    if (DeNotaFiscal(e.tabela, e.alvo)) {
        q.SQL.Add("select count(*), max(ID_INTEGRACAOTERCEIROS) from VENDAS");
        q.SQL.Add("where " + VendasDaNota(e));
        q.Open();
        // A count of zero means no sale matches, so the record counts as gone; otherwise the
        // highest id among the matching sales stands for all of them, and null reads as 0.
        if (q.Fields(0).AsInteger() == 0) return -1;
        const int32_t id = q.Fields(1).IsNull() ? 0 : q.Fields(1).AsInteger();
        // Negative ids read as 0, so callers only see none (0), gone (-1) or a positive store id.
        return id < 0 ? 0 : id;
    }
    q.SQL.Add("select ID_INTEGRACAOTERCEIROS from " + e.tabela);
    q.SQL.Add("where " + e.colunaChave + " = " + std::to_string(e.chave));
    q.Open();
    // A missing row gives -1, which aplicaPendentes treats as gone and drops the entry.
    if (q.IsEmpty()) return -1;
    const int32_t id = q.FieldByName("ID_INTEGRACAOTERCEIROS").AsInteger();
    return id < 0 ? 0 : id;
}

// Runs before any name is pasted into statement text; the message names registra whichever method
// called it.
void Valida(const std::string& tabela, const std::string& colunaChave) {
    if (!Identificador(tabela) || !Identificador(colunaChave))
        throw Exception("TIdsLojaPendentes.registra: registro inválido " + tabela + "." + colunaChave);
}


// The journal of the company database of the context as this process knows it: read once per
// connection to the state (a run holds the run lock, so nobody else changes its entries meanwhile), and
// kept in step with every change the process makes. Entries whose rows hold their ids are forgotten at
// once and leave the state in the next write (or at descartaResolvidos).
struct ChaveEntrada {
    std::string tabela;
    // With tabela and alvo, the same triple that is unique per base in criacoes and vinculos.
    int32_t chave = 0;
    // Lets one invoice hold one entry per store order it covers.
    int32_t alvo = 0;
    // Orders by table, then key, then target, so two entries that differ only in target stay
    // distinct in the map.
    bool operator<(const ChaveEntrada& o) const {
        return std::tie(tabela, chave, alvo) < std::tie(o.tabela, o.chave, o.alvo);
    }
};

struct Espelho {
    // Path of the state file the copy was read from.
    std::string estado;
    // Generation of the state at that read; a different one forces a reread.
    uint64_t geracao = 0;
    std::string base;
    // Entries of the base, including ones whose id is known but not yet written to the ERP.
    std::map<ChaveEntrada, TIdLojaPendente> entradas;
    // Keys settled in memory whose rows are still in the state until ApagaResolvidos runs.
    std::set<ChaveEntrada> resolvidos;
};

// Rebuilds the copy when the state's generation, its path or the context's Base differs from those
// it was read with; a rebuild discards settled keys not yet deleted, which then stay in the state
// until a later pass sees their rows hold ids.
Espelho& EspelhoAtual() {
    static Espelho espelho;
    TEstadoPrograma& estado = Estado();
    const std::string base = BaseDoContexto();
    if (espelho.geracao != estado.geracao() || espelho.estado != estado.caminho() || espelho.base != base) {
        Espelho novo;
        novo.estado = estado.caminho();
        novo.geracao = estado.geracao();
        novo.base = base;
        TEstadoPrograma::Comando c(estado, (std::string(kCampos) + "where base = ?").c_str());
        c.liga(1, base);
        while (c.passo()) {
            TIdLojaPendente e = LeEntrada(c);
            novo.entradas[{e.tabela, e.chave, e.alvo}] = std::move(e);
        }
        // Assigned only after the whole read, so a read that throws leaves the previous copy in
        // place.
        espelho = std::move(novo);
    }
    return espelho;
}

// Drops the settled entries from the state, inside the caller's transaction.
void ApagaResolvidos(TEstadoPrograma& estado, Espelho& espelho) {
    // Only rows holding a store id are deleted, so a key whose entry was set back to 0 or -1 in
    // the state is not removed by a stale settled key.
    for (const ChaveEntrada& k : espelho.resolvidos)
        TEstadoPrograma::Comando(estado,
                                 "delete from criacoes where base = ? and tabela = ? and chave = ? and alvo = ? and "
                                 "id_loja > 0")
            .liga(1, espelho.base).liga(2, k.tabela).liga(3, int64_t{k.chave}).liga(4, int64_t{k.alvo})
            .executa();
}

}  // namespace

void TIdsLojaPendentes::registra(const std::string& tabela, const std::string& colunaChave, int32_t chave,
                                 int32_t idLoja, int32_t alvo) {
    Valida(tabela, colunaChave);
    Espelho& espelho = EspelhoAtual();
    const ChaveEntrada k{tabela, chave, alvo};
    // Taken out of the settled set first, so the deletion of settled rows inside this transaction
    // cannot remove the entry this call writes.
    espelho.resolvidos.erase(k);
    TIdLojaPendente e{espelho.base, tabela, colunaChave, chave, alvo, idLoja, Now(), {}};
    // Keeps the body stored by preparaCriacao, so the copy and the binding carry it; the upsert
    // below leaves the stored body untouched on conflict.
    if (const auto atual = espelho.entradas.find(k); atual != espelho.entradas.end()) e.corpo = atual->second.corpo;
    // The entry and its binding take the same eight values.
    const auto grava = [&e](TEstadoPrograma& estado, const char* sql) {
        TEstadoPrograma::Comando(estado, sql)
            .liga(1, e.base).liga(2, e.tabela).liga(3, e.colunaChave).liga(4, int64_t{e.chave})
            .liga(5, int64_t{e.alvo}).liga(6, int64_t{e.idLoja}).liga(7, double{e.quando}).liga(8, e.corpo)
            .executa();
    };
    TEstadoPrograma& estado = Estado();
    // Settled deletions, the entry and the binding commit together; the in-memory copy changes
    // only after confirma, so a throw leaves its entries and settled keys as they were.
    TEstadoPrograma::Transacao t(estado);
    ApagaResolvidos(estado, espelho);
    grava(estado, "insert into criacoes (base, tabela, coluna, chave, alvo, id_loja, quando, corpo) "
                  "values (?, ?, ?, ?, ?, ?, ?, ?) on conflict (base, tabela, chave, alvo) do update set "
                  "coluna = excluded.coluna, id_loja = excluded.id_loja, quando = excluded.quando");
    // Only a known store id becomes a binding, so kCriacaoIncerta and kCriacaoSeparada entries are
    // not bound.
    if (idLoja > 0)
        // A binding taken back after a restore keeps the body it was created with.
        grava(estado, "insert into vinculos (base, tabela, coluna, chave, alvo, id_loja, quando, corpo, conferir) "
                      "values (?, ?, ?, ?, ?, ?, ?, ?, 0) on conflict (base, tabela, chave, alvo) do update set "
                      "coluna = excluded.coluna, corpo = iif(excluded.corpo = '' and vinculos.id_loja = "
                      "excluded.id_loja, vinculos.corpo, excluded.corpo), id_loja = excluded.id_loja, "
                      "quando = excluded.quando, conferir = 0");
    t.confirma();
    // Cleared only after the commit, since only then have those rows left the state.
    espelho.resolvidos.clear();
    espelho.entradas[k] = std::move(e);
}

// Outside a transaction, insert or replace overwrites whatever entry the key had, a known store id
// included, with id 0, the current time and the given body.
void TIdsLojaPendentes::preparaCriacao(const std::string& tabela, const std::string& colunaChave, int32_t chave,
                                       int32_t alvo, const std::string& corpo) {
    Valida(tabela, colunaChave);
    Espelho& espelho = EspelhoAtual();
    const ChaveEntrada k{tabela, chave, alvo};
    espelho.resolvidos.erase(k);
    TIdLojaPendente e{espelho.base, tabela, colunaChave, chave, alvo, kCriacaoIncerta, Now(), corpo};
    TEstadoPrograma::Comando(Estado(),
                             "insert or replace into criacoes (base, tabela, coluna, chave, alvo, id_loja, quando, "
                             "corpo) values (?, ?, ?, ?, ?, ?, ?, ?)")
        .liga(1, e.base).liga(2, tabela).liga(3, colunaChave).liga(4, int64_t{chave}).liga(5, int64_t{alvo})
        .liga(6, int64_t{kCriacaoIncerta}).liga(7, double{e.quando}).liga(8, corpo)
        .executa();
    espelho.entradas[k] = std::move(e);
}

std::vector<TIdLojaPendente> TIdsLojaPendentes::todos() {
    std::vector<TIdLojaPendente> saida;
    for (const auto& [k, e] : EspelhoAtual().entradas) saida.push_back(e);
    // The stable sort keeps the map's table, key, target order among equal times, the same tie
    // order daBase asks the state for.
    std::stable_sort(saida.begin(), saida.end(),
                     [](const TIdLojaPendente& a, const TIdLojaPendente& b) { return a.quando < b.quando; });
    return saida;
}

// Reads the state directly rather than the in-memory copy, so it serves any base without a context
// and shows what has been committed.
std::vector<TIdLojaPendente> TIdsLojaPendentes::daBase(const std::string& base) {
    std::vector<TIdLojaPendente> saida;
    TEstadoPrograma::Comando c(Estado(), (std::string(kCampos) + "where base = ? order by quando, tabela, chave, alvo").c_str());
    c.liga(1, base);
    while (c.passo()) saida.push_back(LeEntrada(c));
    return saida;
}

std::optional<TIdLojaPendente> TIdsLojaPendentes::pendente(const std::string& tabela, int32_t chave, int32_t alvo) {
    const Espelho& espelho = EspelhoAtual();
    const auto e = espelho.entradas.find({tabela, chave, alvo});
    if (e == espelho.entradas.end()) return std::nullopt;
    // Returns a copy; an entry passed to resolvido is no longer found here.
    return e->second;
}

// Changes memory only; the state row goes in the next registra or descartaResolvidos.
void TIdsLojaPendentes::resolvido(const std::string& tabela, int32_t chave, int32_t alvo) {
    Espelho& espelho = EspelhoAtual();
    const ChaveEntrada k{tabela, chave, alvo};
    espelho.entradas.erase(k);
    espelho.resolvidos.insert(k);
}

void TIdsLojaPendentes::remove(const std::string& tabela, int32_t chave, int32_t alvo) {
    Espelho& espelho = EspelhoAtual();
    // Deletes whatever id the row holds, unlike ApagaResolvidos, which only deletes rows with a
    // store id.
    TEstadoPrograma::Comando(Estado(), "delete from criacoes where base = ? and tabela = ? and chave = ? and alvo = ?")
        .liga(1, espelho.base).liga(2, tabela).liga(3, int64_t{chave}).liga(4, int64_t{alvo})
        .executa();
    espelho.entradas.erase({tabela, chave, alvo});
    // Also dropped from the settled set, so no later delete repeats this one.
    espelho.resolvidos.erase({tabela, chave, alvo});
}

namespace {

// Whether the company database of the context has bindings to check, per state file and base: asked once
// per process (a restore marks them in the same process, and says so here).
std::map<std::string, bool>& HaVinculosAConferir() {
    // Keyed by ChaveDaBase; false means no binding was marked when first asked.
    static std::map<std::string, bool> ha;
    return ha;
}

std::string ChaveDaBase() {
    // Joins the state file path and the base, so a change of either asks the state again.
    return Estado().caminho() + '\n' + BaseDoContexto();
}

}  // namespace

std::optional<TVinculoLoja> TIdsLojaPendentes::vinculoAConferir(const std::string& tabela, int32_t chave,
                                                                 int32_t alvo) {
    const std::string daBase = ChaveDaBase();
    auto ha = HaVinculosAConferir().find(daBase);
    // First call per key asks the state once and caches the answer; a failed step counts as none.
    // While it is false, every call returns nothing without a query, until
    // marcaVinculosParaConferir sets it.
    if (ha == HaVinculosAConferir().end()) {
        TEstadoPrograma::Comando c(Estado(), "select exists (select 1 from vinculos where base = ? and conferir = 1)");
        c.liga(1, BaseDoContexto());
        ha = HaVinculosAConferir().emplace(daBase, c.passo() && c.inteiro(0) != 0).first;
    }
    if (!ha->second) return std::nullopt;
    TEstadoPrograma::Comando c(Estado(),
                               "select id_loja, corpo, quando from vinculos where base = ? and tabela = ? and "
                               "chave = ? and alvo = ? and conferir = 1");
    c.liga(1, BaseDoContexto()).liga(2, tabela).liga(3, int64_t{chave}).liga(4, int64_t{alvo});
    if (!c.passo()) return std::nullopt;
    return TVinculoLoja{static_cast<int32_t>(c.inteiro(0)), c.texto(1), c.real(2)};
}

void TIdsLojaPendentes::vinculoConferido(const std::string& tabela, int32_t chave, int32_t alvo, bool valido) {
    // A valid binding stays and loses its mark; an invalid one is deleted entirely.
    TEstadoPrograma::Comando(Estado(), valido ? "update vinculos set conferir = 0 where base = ? and tabela = ? and "
                                                "chave = ? and alvo = ?"
                                              : "delete from vinculos where base = ? and tabela = ? and chave = ? "
                                                "and alvo = ?")
        .liga(1, BaseDoContexto()).liga(2, tabela).liga(3, int64_t{chave}).liga(4, int64_t{alvo})
        .executa();
}

// Order matters: journal entries with ids are copied into bindings before all bindings are marked
// and before those entries are deleted; deleting first would lose them. insert or ignore keeps an
// existing binding and its body over the journal's copy.
void TIdsLojaPendentes::marcaVinculosParaConferir() {
    TEstadoPrograma& estado = Estado();
    const std::string base = BaseDoContexto();
    TEstadoPrograma::Transacao t(estado);
    // An entry noted by an earlier version has no binding yet: it becomes one (without the body it was
    // created with, so it can only be set aside, never taken blindly).
    TEstadoPrograma::Comando(estado,
                             "insert or ignore into vinculos (base, tabela, coluna, chave, alvo, id_loja, quando, corpo) "
                             "select base, tabela, coluna, chave, alvo, id_loja, quando, corpo from criacoes "
                             "where base = ? and id_loja > 0")
        .liga(1, base)
        .executa();
    TEstadoPrograma::Comando(estado, "update vinculos set conferir = 1 where base = ?").liga(1, base).executa();
    TEstadoPrograma::Comando(estado, "delete from criacoes where base = ? and id_loja > 0").liga(1, base).executa();
    t.confirma();
    // Set after the commit, so later vinculoAConferir calls in this process query again.
    HaVinculosAConferir()[ChaveDaBase()] = true;
    // Mirrors the delete: entries with a store id leave the copy, while unknown-outcome and
    // set-aside entries stay; settled keys are cleared because their rows are gone.
    Espelho& espelho = EspelhoAtual();
    espelho.resolvidos.clear();
    for (auto it = espelho.entradas.begin(); it != espelho.entradas.end();)
        it = it->second.idLoja > 0 ? espelho.entradas.erase(it) : std::next(it);
}

void TIdsLojaPendentes::descartaResolvidos() noexcept {
    // Each step has its own try, so a failure to write own-write counters does not stop the
    // settled deletions or the flush.
    try {
        TDataModule1& dm = DataModule1();
        if (dm.FEscritasProprias) dm.FEscritasProprias->grava();
    } catch (...) {
    }
    try {
        Espelho& espelho = EspelhoAtual();
        if (!espelho.resolvidos.empty()) {
            TEstadoPrograma& estado = Estado();
            TEstadoPrograma::Transacao t(estado);
            ApagaResolvidos(estado, espelho);
            t.confirma();
            espelho.resolvidos.clear();
        }
        // Flushes even when nothing was settled, covering everything committed during the pass.
        Estado().sincroniza();
    } catch (...) {
        // Left in the state: the next run drops them once it sees their rows hold their ids.
    }
}

std::string TIdsLojaPendentes::ondeGravar(const std::string& tabela, int32_t alvo) {
    // E.g. ("NOTAFISCAL", 0) gives "NOTAFISCAL.ID_INTEGRACAOTERCEIROS", while ("NOTAFISCAL", 7)
    // points to the sales of order 7's invoice.
    if (DeNotaFiscal(tabela, alvo))
        return "VENDAS.ID_INTEGRACAOTERCEIROS (nas vendas da nota do pedido " + std::to_string(alvo) + " da loja)";
    return tabela + ".ID_INTEGRACAOTERCEIROS";
}

void TIdsLojaPendentes::gravaNoErp(const TIdLojaPendente& e, int32_t idLoja) {
    Valida(e.tabela, e.colunaChave);
    TDataModule1& dm = DataModule1();
    // Joins a transaction the caller has open; it opens, commits or rolls back one only when none
    // was active, then rethrows the error.
    const bool propria = !dm.transacaoAtiva();
    if (propria) dm.iniciaTransacao();
    try {
        db::TFDRavikQuery q(dm.FDConnection);
        if (DeNotaFiscal(e.tabela, e.alvo)) {
            q.SQL.Add("update VENDAS set ID_INTEGRACAOTERCEIROS = " + std::to_string(idLoja));
            q.SQL.Add("where " + VendasDaNota(e));
            q.ExecSQL();
        } else {
            q.SQL.Add("update " + e.tabela + " set ID_INTEGRACAOTERCEIROS = " + std::to_string(idLoja));
            q.SQL.Add("where " + e.colunaChave + " = " + std::to_string(e.chave));
            // The returning clause reads the row's ULTIMAATUALIZACAO after the update, which is
            // noted for the table in EscritasProprias; the invoice path notes nothing.
            q.SQL.Add("returning ULTIMAATUALIZACAO");
            q.Open();
            if (!q.IsEmpty() && !q.Fields(0).IsNull()) EscritasProprias().anota(e.tabela, q.Fields(0).AsInteger());
        }
        if (propria) dm.confirmaTransacao();
    } catch (...) {
        if (propria && dm.transacaoAtiva()) {
            try {
                dm.cancelaTransacao();
            } catch (...) {
            }
        }
        throw;
    }
}

bool TIdsLojaPendentes::libera(const std::string& tabela, int32_t chave) {
    std::vector<TIdLojaPendente> liberadas;
    for (auto& e : todos())
        if (e.tabela == tabela && e.chave == chave && e.idLoja <= kCriacaoIncerta) liberadas.push_back(std::move(e));
    if (liberadas.empty()) return false;
    const TIdLojaPendente& e = liberadas.front();
    // The row's counter moves (an update that changes nothing else), so that its next pass reads it
    // again; a row that is gone needs nothing.
    {
        TDataModule1& dm = DataModule1();
        // Opens its own transaction whether or not one is active, unlike gravaNoErp.
        dm.iniciaTransacao();
        try {
            db::TFDRavikQuery q(dm.FDConnection);
            q.SQL.Add("update " + e.tabela + " set ID_INTEGRACAOTERCEIROS = ID_INTEGRACAOTERCEIROS");
            q.SQL.Add("where " + e.colunaChave + " = " + std::to_string(e.chave));
            q.ExecSQL();
            dm.confirmaTransacao();
        } catch (...) {
            if (dm.transacaoAtiva()) {
                try {
                    dm.cancelaTransacao();
                } catch (...) {
                }
            }
            throw;
        }
    }
    // Entries are removed only after the ERP commit, so an update that throws leaves them in
    // place.
    for (const auto& l : liberadas) remove(l.tabela, l.chave, l.alvo);
    descartaResolvidos();
    return true;
}

void TIdsLojaPendentes::aplicaPendentes() {
    for (const auto& e : todos()) {
        try {
            const int32_t atual = IdNoErp(e);
            if (e.idLoja <= kCriacaoIncerta) {
                // A create of unknown outcome, or set aside, stays until the row holds a store id (the
                // send's look-up, or the operator, wrote it) or the row is gone.
                if (atual != 0) remove(e.tabela, e.chave, e.alvo);
                continue;
            }
            // The write happens only when the row exists without an id; a row already holding a
            // positive id, even a different one, is not overwritten, and a gone row (-1) gets no
            // write. The entry is removed in all three cases.
            if (atual == 0) gravaNoErp(e, e.idLoja);
            remove(e.tabela, e.chave, e.alvo);
        } catch (const EInOutError&) {
            throw;
        } catch (const std::exception& erro) {
            WriteLine("O id " + std::to_string(e.idLoja) + " da loja para " + e.tabela + " " +
                      std::to_string(e.chave) + " continua guardado para a próxima execução: " + erro.what());
        }
    }
    // Reached only when no EInOutError escaped the loop.
    descartaResolvidos();
}

}  // namespace orbelo
