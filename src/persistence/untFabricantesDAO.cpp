/*
 * Reads manufacturers for the store in three shapes. One is those changed since the
 * UltimaAtualizacaoFabricantes watermark that still have active web products. Another is all such
 * manufacturers, with no watermark. The last is those changed since the watermark that have a
 * product off the web. Every method except the update wraps failures with its own prefix. The
 * update writes outside the context's transaction through the shared integration helper.
 */
#include "persistence/untFabricantesDAO.h"

#include <exception>

#include "core/Errors.h"
#include "core/Format.h"
#include "db/dm.h"
#include "persistence/AtualizacaoIntegracao.h"

namespace orbelo {

namespace {

// The manufacturers that have active web products; `filtroContador` (a condition on the manufacturer)
// comes first. The products are looked up per manufacturer selected (through their manufacturer's
// index), so a run in which no manufacturer changed reads no product.
void montaFabricantesWeb(db::SqlLines& sql, const std::string& filtroContador) {
    // The column text is qualified with the alias l, so only manufacturer columns are selected.
    sql.Add("select distinct " + QualificaColunas(TFabricantes::getFields(), "l"));
    sql.Add("from fabricantes l");
    // filtroContador is appended right after the key test, so a non-empty filter must begin with "
    // and ".
    sql.Add("where l.id_fabricante > 0" + filtroContador);
    sql.Add("and exists (select 1 from produtos p where p.id_fabricante = l.id_fabricante and "
            "p.USARFORCAVENDAWEB = 1 and p.inativo <> 1)");
}

}  // namespace

std::unique_ptr<TFabricantesDAO::List> TFabricantesDAO::carregaListaObj() {
    // The cursor is drained into a list. Failures while reading carry the prefix that
    // abreAlterados passed to abreCursor.
    return abreAlterados()->restantes();
}

std::unique_ptr<TCursorRegistros<TFabricantes>> TFabricantesDAO::abreAlterados() {
    try {
        novoTexto();
        montaFabricantesWeb(qr().SQL, " and l.ULTIMAATUALIZACAO > :pUltimaAtualizacao");
        // The parameter is bound after the text is complete. With a watermark of 0, every
        // manufacturer whose counter is above 0 qualifies.
        qr().ParamByName("pUltimaAtualizacao")
            .SetInteger(DataModule1().Config().UltimaAtualizacaoFabricantes);
        return abreCursor("TFabricantesDAO.carregaListaObj(). ");
    } catch (const std::exception& e) {
        throw Exception(std::string("TFabricantesDAO.carregaListaObj(). ") + e.what());
    }
}

std::unique_ptr<TFabricantesDAO::List> TFabricantesDAO::getFabricantesAtivos() {
    return abreFabricantesAtivos()->restantes();
}

std::unique_ptr<TCursorRegistros<TFabricantes>> TFabricantesDAO::abreFabricantesAtivos() {
    try {
        novoTexto();
        montaFabricantesWeb(qr().SQL, "");
        return abreCursor("TFabricantesDAO.getFabricantesAtivos(). ");
    } catch (const std::exception& e) {
        throw Exception(std::string("TFabricantesDAO.getFabricantesAtivos(). ") + e.what());
    }
}

std::unique_ptr<TFabricantesDAO::List> TFabricantesDAO::getFabricantes() {
    try {
        const int32_t marca = DataModule1().Config().UltimaAtualizacaoFabricantes;
        // With no watermark yet, nothing has been sent to the store, so nothing is withdrawn and
        // no query runs.
        if (marca == 0) return nullptr;
        // The join yields one row per product, and "distinct" keeps one row per manufacturer. A
        // manufacturer is listed if any one of its products is inactive or not web-enabled, even
        // when others are still active. The watermark is written into the text, e.g. 42 gives
        // "f.ULTIMAATUALIZACAO > 42".
        carregaQuery(
            "fabricantes f inner join produtos p on p.id_fabricante = f.id_fabricante",
            "(p.inativo = 1 or p.usarforcavendaweb = 0) and f.ULTIMAATUALIZACAO > " + std::to_string(marca),
            "f.ID_FABRICANTE", " distinct f.ID_FABRICANTE, f.NOME, f.ID_INTEGRACAOTERCEIROS");
        return leLista();
    } catch (const std::exception& e) {
        throw Exception(std::string("TFabricantesDAO.getFabricantes(). ") + e.what());
    }
}

bool TFabricantesDAO::updateFabricante(const std::string& campo, int32_t valor, const std::string& where) {
    // campo and where pass through unchanged as SQL text, so the caller builds the whole
    // condition.
    return AtualizaCampoIntegracao(qrGravaId(), "fabricantes", campo, valor, where,
                                   "TFabricantesDAO.update Fabricantes(). ");
}

}  // namespace orbelo
