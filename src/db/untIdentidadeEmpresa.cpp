#include "db/untIdentidadeEmpresa.h"

#include <cstdio>
#include <random>

#include "core/Errors.h"
#include "core/Format.h"
#include "db/FDRavikQuery.h"
#include "db/dm.h"
#include "db/untEscritasProprias.h"

namespace orbelo {

namespace {

// 64 random bits from the system's source, as 16 hexadecimal digits.
std::string NovaIdentidade() {
    std::random_device fonte;
    const uint64_t valor = (static_cast<uint64_t>(fonte()) << 32) ^ static_cast<uint64_t>(fonte());
    char texto[17];
    std::snprintf(texto, sizeof texto, "%016llx", static_cast<unsigned long long>(valor));
    return texto;
}

std::string LeIdentidade(db::Connection& conexao) {
    db::TFDRavikQuery q(conexao);
    q.SQL.Add(std::string("select IDENTIDADE from ") + kTabelaIdentidade + " where ID = 1");
    q.Open();
    return q.IsEmpty() ? std::string() : Trim(q.Fields(0).AsString());
}

}  // namespace

std::string LeIdentidadeEmpresa(db::Connection& conexao) {
    try {
        return LeIdentidade(conexao);
    } catch (const std::exception&) {
        return "";
    }
}

std::string IdentidadeDaEmpresa(db::Connection& conexao) {
    std::string identidade = LeIdentidade(conexao);
    if (!identidade.empty()) return identidade;
    try {
        db::TFDRavikQuery q(conexao);
        q.SQL.Add(std::string("insert into ") + kTabelaIdentidade + " (ID, IDENTIDADE) values (1, :pIdentidade)");
        q.ParamByName("pIdentidade").SetString(NovaIdentidade());
        // Committed by itself (outside the flows' transaction): the keys named after it follow.
        const bool propria = !conexao.inTransaction();
        if (propria) conexao.startTransaction();
        try {
            q.ExecSQL();
            if (propria) conexao.commit();
        } catch (...) {
            if (propria && conexao.inTransaction()) conexao.rollback();
            throw;
        }
    } catch (const std::exception&) {
        // Another program wrote it in the meantime: its value counts. Anything else fails below.
    }
    identidade = LeIdentidade(conexao);
    if (identidade.empty())
        throw Exception("Não foi possível gravar a identidade da empresa na tabela " + std::string(kTabelaIdentidade) +
                        " da base de dados da empresa.");
    return identidade;
}

EmpresaIdentificada& IdentidadeLida() {
    static EmpresaIdentificada lida;
    return lida;
}

void IdentificaEmpresa() {
    TDataModule1& dm = DataModule1();
    IdentidadeLida() = {IdentidadeDaEmpresa(dm.FDConnection), dm.Base};
    // Notes read before the identity was known are read again under it (what they noted is in the file).
    dm.FEscritasProprias.reset();
}

std::string NomeDaEmpresaNasNotas() {
    const std::string base = DataModule1().Base;
    const EmpresaIdentificada& lida = IdentidadeLida();
    return !lida.identidade.empty() && Trim(lida.base) == Trim(base) ? lida.identidade : base;
}

bool EmpresaSincronizadaAte(int64_t maiorMarca) {
    try {
        TDataModule1& dm = DataModule1();
        if (!dm.FDConnection.connected()) return false;
        db::TFDRavikQuery q(dm.FDConnection);
        q.SQL.Add("select gen_id(gen_atualizacao, 0) from rdb$database");
        q.Open();
        if (q.Fields(0).AsLargeInt() < maiorMarca) return false;
        // Records the store knows: the ERP holds the store's id of what was published or imported.
        for (const char* tabela : {"PRODUTOS", "CLIENTES", "FABRICANTES", "STATUSPEDIDO"}) {
            db::TFDRavikQuery ids(dm.FDConnection);
            ids.SQL.Add(std::string("select first 1 1 from ") + tabela + " where ID_INTEGRACAOTERCEIROS > 0");
            try {
                ids.Open();
            } catch (const std::exception&) {
                continue;  // a table without the column
            }
            if (!ids.IsEmpty()) return true;
        }
    } catch (const std::exception&) {
    }
    return false;
}

}  // namespace orbelo
