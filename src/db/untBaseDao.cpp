#include "db/untBaseDao.h"

#include <cstdint>
#include <cstdio>

#include "core/Clock.h"
#include "core/Errors.h"
#include "core/Format.h"
#include "core/Settings.h"
#include "db/dm.h"

namespace orbelo {

namespace {

// Keys holding a decimal integer, loaded without an empty check (an empty value does not convert).
struct ChaveInteira {
    const char* chave;
    int32_t TConfiguracoes::*campo;
};

// Keys holding a date and time ("dd/mm/yyyy hh:mm:ss", or a time alone such as "0" for day 0).
struct ChaveDataHora {
    const char* chave;
    TDateTime TConfiguracoes::*campo;
};

const ChaveDataHora kChavesDataHora[] = {
    {"DataUltimoLogAcesso", &TConfiguracoes::DataUltimoLogAcesso},
    {"UltimaAlteracaoIntegracao", &TConfiguracoes::UltimaAlteracaoIntegracao},
    {"UltimaAlteracaoPedidoVendas", &TConfiguracoes::UltimaAlteracaoPedidoVendas},
    {"UltimaAlteracaoClientes", &TConfiguracoes::UltimaAlteracaoClientes},
    {"UltimaAlteracaoOpcaoPagamento", &TConfiguracoes::UltimaAlteracaoOpcaoPagamento},
    {"UltimaAlteracaoInformacaoPag", &TConfiguracoes::UltimaAlteracaoInformacaoPag},
    {"DataUltimaAtualizacaoConfiguracao", &TConfiguracoes::DataUltimaAtualizacaoConfiguracao},
};

const ChaveInteira kChavesInteiras[] = {
    {"PrimeiraSincronizacaoRealizada", &TConfiguracoes::PrimeiraSincronizacaoRealizada},
    {"UltimaAtualizacaoProdutos", &TConfiguracoes::UltimaAtualizacaoProdutos},
    {"UltimaAtualizacaoFabricantes", &TConfiguracoes::UltimaAtualizacaoFabricantes},
    {"UltimaAtualizacaoClientes", &TConfiguracoes::UltimaAtualizacaoClientes},
    {"UltimaAtualizacaoOpcaoPagamento", &TConfiguracoes::UltimaAtualizacaoOpcaoPagamento},
    {"UltimaAtualizacaoPedidoVenda", &TConfiguracoes::UltimaAtualizacaoPedidoVenda},
    {"UltimaAtualizacaoStatusPedido", &TConfiguracoes::UltimaAtualizacaoStatusPedido},
    {"UltimaAtualizacaoNotaFiscal", &TConfiguracoes::UltimaAtualizacaoNotaFiscal},
    {"UltimaAtualizacaoMarcas", &TConfiguracoes::UltimaAtualizacaoMarcas},
};

}  // namespace

const std::vector<TBaseDAO::ChaveInicial>& TBaseDAO::ChavesIniciais() {
    static const std::vector<ChaveInicial> chaves = {
        {"PrimeiraSincronizacaoRealizada", "0"},
        {"DataInicioSincronizacao", ""},
        {"UltimaAtualizacaoProdutos", "0"},
        {"DataUltimaSincronizacao", ""},
        {"DataUltimoLogAcesso", ""},
        {"UltimaAtualizacaoFabricantes", "0"},
        {"UltimaAtualizacaoClientes", "0"},
        {"UltimaAlteracaoIntegracao", ""},
        {"UltimaAtualizacaoOpcaoPagamento", "0"},
        {"UltimaAtualizacaoPedidoVenda", "0"},
        {"UltimaAtualizacaoStatusPedido", "0"},
        {"UltimaAlteracaoPedidoVendas", nullptr},
        {"UltimaAtualizacaoNotaFiscal", "0"},
        {"DataUltimaAtualizacaoConfiguracao", "0"},
        {"UltimaAtualizacaoMarcas", "0"},
        {"UltimaAlteracaoOpcaoPagamento", nullptr},
        {"UltimaAlteracaoClientes", nullptr},
        {"UltimaAlteracaoInformacaoPag", nullptr},
    };
    return chaves;
}

TBaseDAO::TBaseDAO()
    : FIBDBase(std::make_unique<db::Connection>()), FQrBase(std::make_unique<db::TFDRavikQuery>(*FIBDBase)) {}

TBaseDAO::~TBaseDAO() {
    try {
        if (FIBDBase->inTransaction()) FIBDBase->commit();
    } catch (...) {
    }
    try {
        FIBDBase->close();
    } catch (...) {
    }
    try {
        FQrBase->Close();
    } catch (...) {
    }
}

std::string TBaseDAO::EscopoDaEmpresa(const std::string& base) {
    const std::string caminho = Trim(base);
    if (caminho.empty()) return "";
    // FNV-1a, 64 bits: short enough for the key column, stable across versions and machines.
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : caminho) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char texto[17];
    std::snprintf(texto, sizeof texto, "%016llx", static_cast<unsigned long long>(h));
    return texto;
}

std::string TBaseDAO::ChaveDaEmpresa(const std::string& chave, const std::string& escopo) {
    return escopo.empty() ? chave : chave + "#" + escopo;
}

bool TBaseDAO::iniciarConexaoBaseCel(const std::string& caminhoBaseCel) {
    FEscopo = HasDataModule1() ? EscopoDaEmpresa(DataModule1().Base) : std::string();
    db::ConnectionParams params;
    params.database = caminhoBaseCel;
    params.user = "SYSDBA";
    params.password = Settings::DbPassword();
    params.charset = Settings::DbCharset();
    params.dialect = 1;
    try {
        if (FIBDBase->connected()) FIBDBase->close();
        FIBDBase->open(params);
    } catch (const std::exception&) {
        throw Exception("Erro ao conectar ao baseCel");
    }
    if (FIBDBase->inTransaction()) FIBDBase->commit();
    atualizaBasesCel();
    FConexaoIniciada = true;
    return true;
}

void TBaseDAO::atualizaBasesCel() {
    try {
        if (!ExisteTabela("INTEGRACAOORBELO")) {
            if (!FIBDBase->inTransaction()) FIBDBase->startTransaction();
            FQrBase->Close();
            FQrBase->SQL.Clear();
            FQrBase->SQL.Add("CREATE TABLE INTEGRACAOORBELO (");
            FQrBase->SQL.Add("    CHAVE  VARCHAR(100) CHARACTER SET NONE NOT NULL,");
            FQrBase->SQL.Add("    VALOR  VARCHAR(255) CHARACTER SET NONE");
            FQrBase->SQL.Add(");");
            FQrBase->ExecSQL();
            FQrBase->SQL.Clear();
            FQrBase->SQL.Add(
                "ALTER TABLE INTEGRACAOORBELO ADD CONSTRAINT U_CHAVE_INTEGRACAOORBELO UNIQUE (CHAVE);");
            FQrBase->ExecSQL();
            try {
                FIBDBase->commit();
            } catch (...) {
                if (FIBDBase->inTransaction()) FIBDBase->rollback();
                throw;
            }
            FIBDBase->startTransaction();
        }
        if (FIBDBase->inTransaction()) {
            FIBDBase->commit();
            FIBDBase->startTransaction();
        }
        for (const ChaveInicial& inicial : ChavesIniciais()) {
            // Creation stamps take the clock at the moment of each insert.
            const std::string valor = inicial.valor ? inicial.valor : ShortDateLongTime(Now());
            InsereChaveOrbelo(inicial.chave, valor);
        }
        atualizaChavesDaEmpresa();
    } catch (const std::exception& e) {
        FQrBase->Close();
        throw Exception(std::string("TBaseDAO.atualizaBasesCel() ") + e.what());
    }
    FQrBase->Close();
}

bool TBaseDAO::ExisteTabela(const std::string& nome) {
    try {
        db::TFDRavikQuery qr(*FIBDBase);
        qr.SQL.Add("SELECT first(1) A.RDB$RELATION_NAME");
        qr.SQL.Add("FROM RDB$RELATION_FIELDS A");
        qr.SQL.Add("WHERE A.RDB$RELATION_NAME = (upper(" + QuotedStr(Trim(nome)) + "))");
        qr.Open();
        return !qr.IsEmpty();
    } catch (const std::exception&) {
        return false;
    }
}

void TBaseDAO::atualizaChavesDaEmpresa() {
    FDonaDasChavesSemEscopo = false;
    if (FEscopo.empty()) return;
    std::string dona;
    if (!ValorDaChave(kDonaDasChavesSemEscopo, dona)) {
        InsereChaveOrbelo(kDonaDasChavesSemEscopo, FEscopo);
        ValorDaChave(kDonaDasChavesSemEscopo, dona);
    }
    FDonaDasChavesSemEscopo = dona == FEscopo;
    for (const ChaveInicial& inicial : ChavesIniciais()) {
        const std::string chave = ChaveDaEmpresa(inicial.chave, FEscopo);
        if (ExisteChave(chave)) continue;
        std::string valor;
        if (!FDonaDasChavesSemEscopo || !ValorDaChave(inicial.chave, valor))
            valor = inicial.valor ? inicial.valor : ShortDateLongTime(Now());
        InsereChaveOrbelo(chave, valor);
    }
}

bool TBaseDAO::ValorDaChave(const std::string& chave, std::string& valor) {
    db::TFDRavikQuery qr(*FIBDBase);
    qr.SQL.Add("SELECT VALOR FROM INTEGRACAOORBELO");
    qr.SQL.Add("WHERE CHAVE = :pChave");
    qr.ParamByName("pChave").SetString(chave);
    qr.Open();
    if (qr.IsEmpty()) return false;
    valor = qr.FieldByName("VALOR").AsString();
    return true;
}

bool TBaseDAO::ExisteChave(const std::string& chave) {
    try {
        db::TFDRavikQuery qr(*FIBDBase);
        qr.SQL.Add("SELECT CHAVE FROM INTEGRACAOORBELO");
        qr.SQL.Add("WHERE CHAVE = :pChave");
        qr.ParamByName("pChave").SetString(chave);
        qr.Open();
        return !qr.IsEmpty();
    } catch (const std::exception&) {
        return false;
    }
}

void TBaseDAO::InsereChaveOrbelo(const std::string& chave, const std::string& valor) {
    try {
        if (!FIBDBase->inTransaction()) FIBDBase->startTransaction();
        if (!ExisteChave(chave)) {
            FQrBase->Close();
            FQrBase->SQL.Clear();
            FQrBase->SQL.Add("INSERT INTO INTEGRACAOORBELO (CHAVE, VALOR)");
            FQrBase->SQL.Add("VALUES(" + QuotedStr(chave) + ", " + QuotedStr(valor) + ");");
            // The values are literals (times hold colons), not parameter markers.
            FQrBase->ParamCheck = false;
            FQrBase->ExecSQL();
            FQrBase->ParamCheck = true;
            if (FIBDBase->inTransaction()) {
                FIBDBase->commit();
                FIBDBase->startTransaction();
            }
        }
    } catch (const std::exception& e) {
        FQrBase->ParamCheck = true;
        throw Exception(std::string("TBaseDao.InsereChaveOrbelo(). ") + e.what());
    }
}

void TBaseDAO::acompanhaEmpresa() {
    const std::string escopo = HasDataModule1() ? EscopoDaEmpresa(DataModule1().Base) : std::string();
    if (escopo == FEscopo) return;
    // The company was chosen (or changed) after the connection opened: its own keys from now on.
    FEscopo = escopo;
    atualizaChavesDaEmpresa();
}

void TBaseDAO::AtualizaChaveRavikForcaVenda(const std::string& chave, const std::string& valor) {
    acompanhaEmpresa();
    if (!FEscopo.empty()) {
        atualizaUmaChave(ChaveDaEmpresa(chave, FEscopo), valor);
        if (!FDonaDasChavesSemEscopo) return;
    }
    atualizaUmaChave(chave, valor);
}

void TBaseDAO::atualizaUmaChave(const std::string& chave, const std::string& valor) {
    try {
        if (!FIBDBase->inTransaction()) FIBDBase->startTransaction();
        if (ExisteChave(chave)) {
            FQrBase->Close();
            FQrBase->SQL.Clear();
            FQrBase->SQL.Add("UPDATE INTEGRACAOORBELO");
            FQrBase->SQL.Add("SET VALOR = " + QuotedStr(valor));
            FQrBase->SQL.Add("WHERE CHAVE = " + QuotedStr(chave));
            FQrBase->ParamCheck = false;
            FQrBase->ExecSQL();
            FQrBase->ParamCheck = true;
            if (FIBDBase->inTransaction()) FIBDBase->commit();
        }
    } catch (const std::exception& e) {
        FQrBase->ParamCheck = true;
        try {
            if (FIBDBase->inTransaction()) FIBDBase->rollback();
        } catch (...) {
        }
        throw Exception(std::string("TBaseDao.InsereChaveOrbelo(). ") + e.what());
    }
}

void TBaseDAO::carregaLista(std::vector<std::string>& lista) {
    lista.clear();
    FQrBase->Close();
    FQrBase->SQL.Clear();
    FQrBase->SQL.Add("select sigla, basedados");
    FQrBase->SQL.Add("from bases");
    FQrBase->SQL.Add("where tipo = 0");
    FQrBase->Open();
    for (FQrBase->First(); !FQrBase->Eof(); FQrBase->Next()) {
        lista.push_back("(" + FQrBase->FieldByName("sigla").AsString() + ") - " +
                        FQrBase->FieldByName("basedados").AsString());
    }
    FQrBase->Close();
}

void TBaseDAO::carregaConfig(std::unique_ptr<TConfiguracoes>& configuracoes) {
    acompanhaEmpresa();
    FQrBase->Close();
    FQrBase->SQL.Clear();
    FQrBase->SQL.Add("select * ");
    FQrBase->SQL.Add("from integracaoorbelo");
    FQrBase->Open();
    if (!configuracoes) configuracoes = std::make_unique<TConfiguracoes>();
    if (FQrBase->IsEmpty()) {
        FQrBase->Close();
        return;
    }
    TConfiguracoes& cfg = *configuracoes;

    // The value of the first row whose key matches exactly (case-sensitive); "" when there is none. The
    // company whose state the plain keys hold reads those (what an operator or another tool set there
    // counts), any other company its own keys.
    auto valorDe = [this](const std::string& chave) -> std::string {
        const std::string propria = ChaveDaEmpresa(chave, FEscopo);
        const std::string nomes[2] = {FDonaDasChavesSemEscopo ? chave : propria,
                                      FDonaDasChavesSemEscopo ? propria : chave};
        for (const std::string& nome : nomes) {
            for (FQrBase->First(); !FQrBase->Eof(); FQrBase->Next()) {
                if (FQrBase->FieldByName("CHAVE").AsString() == nome)
                    return FQrBase->FieldByName("VALOR").AsString();
            }
        }
        return "";
    };

    const std::string inicio = valorDe("DataInicioSincronizacao");
    if (!inicio.empty()) cfg.DataInicioSincronizacao = StrToDate(inicio);
    for (const ChaveDataHora& c : kChavesDataHora) {
        const std::string valor = valorDe(c.chave);
        if (!valor.empty()) cfg.*c.campo = StrToDateTime(valor);
    }
    for (const ChaveInteira& c : kChavesInteiras) cfg.*c.campo = StrToInt(valorDe(c.chave));
    FQrBase->Close();
}

bool TBaseDAO::fecharConexao() {
    try {
        // Every write commits before it returns; what is left open holds reads only.
        if (FIBDBase->inTransaction()) FIBDBase->commit();
        FIBDBase->close();
    } catch (const std::exception&) {
        return false;
    }
    FConexaoIniciada = false;
    return true;
}

}  // namespace orbelo
