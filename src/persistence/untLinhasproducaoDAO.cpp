/*
 * Two reads of production lines against the watermark UltimaAtualizacaoLinhasProducao from the
 * context's configuration. Both join the products, so whether a line is returned depends on its
 * products. Both hand the built query to leLista.
 */
#include "persistence/untLinhasproducaoDAO.h"

#include <exception>

#include "core/Errors.h"
#include "core/Format.h"
#include "db/dm.h"

namespace orbelo {

std::unique_ptr<TLinhasproducaoDAO::List> TLinhasproducaoDAO::carregaListaObj() {
    try {
        novoTexto();
        auto& sql = qr().SQL;
        // distinct is needed because the join gives one row per product: a line with three
        // qualifying products would otherwise come back three times.
        sql.Add("select distinct " + QualificaColunas(TLinhasproducao::getFields(), "l"));
        sql.Add("from linhasproducao l");
        sql.Add("inner join produtos p on p.id_linha = l.id_linha");
        sql.Add(
            "where p.USARFORCAVENDAWEB = 1 and p.inativo <> 1 and l.ULTIMAATUALIZACAO > :pUltimaAtualizacao");
        qr().ParamByName("pUltimaAtualizacao")
            .SetInteger(DataModule1().Config().UltimaAtualizacaoLinhasProducao);
        return leLista();
    } catch (const std::exception& e) {
        throw Exception(std::string("TLinhasproducaoDAO.carregaListaObj(). ") + e.what());
    }
}

std::unique_ptr<TLinhasproducaoDAO::List> TLinhasproducaoDAO::getLinhasProducao() {
    try {
        // A watermark of 0 returns null before the query is touched. carregaListaObj has no such
        // check and reads every line whose counter is above 0.
        const int32_t marca = DataModule1().Config().UltimaAtualizacaoLinhasProducao;
        if (marca == 0) return nullptr;
        carregaQuery(
            "linhasproducao l inner join produtos p on p.id_linha = l.id_linha",
            "(p.inativo = 1 or p.usarforcavendaweb = 0) AND l.ULTIMAATUALIZACAO > " + std::to_string(marca),
            "ID_LINHA", " distinct l.ID_LINHA, l.NOME, l.ULTIMAATUALIZACAO");
        return leLista();
    } catch (const std::exception& e) {
        throw Exception(std::string("TLinhasproducaoDAO.getLinhasProducao(). ") + e.what());
    }
}

}  // namespace orbelo
