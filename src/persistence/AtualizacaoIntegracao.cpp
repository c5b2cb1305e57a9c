#include "persistence/AtualizacaoIntegracao.h"

#include <exception>
#include <regex>

#include "core/Errors.h"
#include "core/Format.h"
#include "db/FDRavikQuery.h"
#include "db/dm.h"
#include "db/untEscritasProprias.h"

namespace orbelo {

namespace {

// "<column> = <whole number>": the column and the number; nothing for any other condition.
bool CondicaoDeChave(const std::string& where, std::string& coluna, int32_t& chave) {
    static const std::regex kChave(R"(^\s*([A-Za-z_][A-Za-z0-9_$]*)\s*=\s*(-?[0-9]{1,10})\s*$)");
    std::smatch m;
    if (!std::regex_match(where, m, kChave)) return false;
    coluna = m[1].str();
    return TryStrToInt(m[2].str(), chave);
}

}  // namespace

bool AtualizaCampoIntegracao(db::TFDRavikQuery& qr, const std::string& tabela, const std::string& campo,
                             int32_t valor, const std::string& where, const std::string& prefixoErro,
                             bool umaLinhaComContador) {
    try {
        qr.Close();
        qr.SQL.Clear();
        qr.ClearParams();
        std::string coluna;
        int32_t chave = 0;
        if (CondicaoDeChave(where, coluna, chave)) {
            qr.ParamCheck = true;
            qr.SQL.Add("update " + tabela + " set " + campo + " = :pValor where " + coluna + " = :pChave");
            qr.ParamByName("pValor").SetInteger(valor);
            qr.ParamByName("pChave").SetInteger(chave);
        } else {
            qr.ParamCheck = false;
            qr.SQL.Add("update " + tabela + " set " + campo + " = " + std::to_string(valor) + " where " + where);
        }
        if (!umaLinhaComContador) {
            qr.ExecSQL();
            return true;
        }
        // The counter that the row's trigger gave this very write: the row is not sent back for it.
        qr.SQL.Add("returning ULTIMAATUALIZACAO");
        qr.Open();
        if (!qr.IsEmpty() && !qr.Fields(0).IsNull()) EscritasProprias().anota(tabela, qr.Fields(0).AsInteger());
        qr.Close();
        return true;
    } catch (const std::exception& e) {
        throw Exception(prefixoErro + e.what());
    }
}

}  // namespace orbelo
