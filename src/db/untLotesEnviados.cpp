/*
 * Notes in the program state which requests of a record sent in several requests were answered,
 * keyed by the context's Base, the flow, the counter and the request number. Each function runs
 * one statement on the state of the program folder. A failed read counts as not sent, and failed
 * writes or deletions are swallowed.
 */
#include "db/untLotesEnviados.h"

#include "db/dm.h"
#include "db/untEstadoPrograma.h"

namespace orbelo {

bool LoteJaEnviado(const std::string& fluxo, int32_t contador, int64_t lote) {
    try {
        TEstadoPrograma::Comando c(TEstadoPrograma::daPasta(),
                                   "select 1 from lotes_enviados where base = ? and fluxo = ? and contador = ? and "
                                   "lote = ?");
        c.liga(1, DataModule1().Base).liga(2, fluxo).liga(3, int64_t{contador}).liga(4, lote);
        // True when a row exists; a failed query returns false below.
        return c.passo();
    } catch (const std::exception&) {
        return false;  // sent once more rather than not at all
    }
}

void AnotaLoteEnviado(const std::string& fluxo, int32_t contador, int64_t lote) noexcept {
    try {
        // insert or replace makes noting the same request twice harmless.
        TEstadoPrograma::Comando(TEstadoPrograma::daPasta(),
                                 "insert or replace into lotes_enviados (base, fluxo, contador, lote) "
                                 "values (?, ?, ?, ?)")
            .liga(1, DataModule1().Base).liga(2, fluxo).liga(3, int64_t{contador}).liga(4, lote)
            .executa();
    } catch (...) {
    }
}

void EsqueceLotesEnviados(const std::string& fluxo, int32_t marca) noexcept {
    try {
        // E.g. marca 120 drops the notes of counters 120 and below and keeps those of 121.
        TEstadoPrograma::Comando(TEstadoPrograma::daPasta(),
                                 "delete from lotes_enviados where base = ? and fluxo = ? and contador <= ?")
            .liga(1, DataModule1().Base).liga(2, fluxo).liga(3, int64_t{marca})
            .executa();
    } catch (...) {
    }
}

}  // namespace orbelo
