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

}  // namespace

const std::vector<TBaseDAO::ChaveDeContador>& TBaseDAO::ChavesDeContador() {
    static const std::vector<ChaveDeContador> chaves = {
        {"UltimaAtualizacaoProdutos", &TConfiguracoes::UltimaAtualizacaoProdutos},
        {"UltimaAtualizacaoFabricantes", &TConfiguracoes::UltimaAtualizacaoFabricantes},
        {"UltimaAtualizacaoClientes", &TConfiguracoes::UltimaAtualizacaoClientes},
        {"UltimaAtualizacaoOpcaoPagamento", &TConfiguracoes::UltimaAtualizacaoOpcaoPagamento},
        {"UltimaAtualizacaoPedidoVenda", &TConfiguracoes::UltimaAtualizacaoPedidoVenda},
        {"UltimaAtualizacaoStatusPedido", &TConfiguracoes::UltimaAtualizacaoStatusPedido},
        {"UltimaAtualizacaoNotaFiscal", &TConfiguracoes::UltimaAtualizacaoNotaFiscal},
        {"UltimaAtualizacaoMarcas", &TConfiguracoes::UltimaAtualizacaoMarcas},
    };
    return chaves;
}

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
        // Empty until the inbound flow first reads the store: it then starts from the start date chosen
        // in the configuration window or from the store's own clock, never from this machine's.
        {"UltimaAlteracaoPedidoVendas", ""},
        {"UltimaAtualizacaoNotaFiscal", "0"},
        {"DataUltimaAtualizacaoConfiguracao", "0"},
        {"UltimaAtualizacaoMarcas", "0"},
        {"UltimaAlteracaoOpcaoPagamento", nullptr},
        {"UltimaAlteracaoClientes", ""},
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
    FQrAtualiza.reset();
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
    FConexaoIniciada = false;
    FCaminho.clear();
    try {
        FQrAtualiza.reset();
        if (FIBDBase->connected()) FIBDBase->close();
        FIBDBase->open(params);
    } catch (const std::exception&) {
        throw Exception("Erro ao conectar ao baseCel");
    }
    if (FIBDBase->inTransaction()) FIBDBase->commit();
    atualizaBasesCel();
    FConexaoIniciada = true;
    FCaminho = caminhoBaseCel;
    return true;
}

void TBaseDAO::atualizaBasesCel() {
    try {
        // The check and the read of the keys share one transaction.
        if (!FIBDBase->inTransaction()) FIBDBase->startTransaction();
        if (!ExisteTabela("INTEGRACAOORBELO")) {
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
        Chaves presentes = chavesPresentes();
        for (const ChaveInicial& inicial : ChavesIniciais()) {
            if (presentes.count(inicial.chave)) continue;
            // Creation stamps take the clock at the moment of each insert.
            const std::string valor = inicial.valor ? inicial.valor : ShortDateLongTime(Now());
            InsereChaveOrbelo(inicial.chave, valor, presentes);
        }
        atualizaChavesDaEmpresa(presentes);
        if (FIBDBase->inTransaction()) FIBDBase->commit();
    } catch (const std::exception& e) {
        FQrBase->Close();
        throw Exception(std::string("TBaseDAO.atualizaBasesCel() ") + e.what());
    }
    FQrBase->Close();
}

bool TBaseDAO::ExisteTabela(const std::string& nome) {
    try {
        // The name upper-cased here and no name read back: converting the system tables' text (or upper()
        // in the statement) would make the engine load its Unicode library for this database, which
        // costs more than the rest of the check.
        db::TFDRavikQuery qr(*FIBDBase);
        qr.SQL.Add("SELECT first(1) 1");
        qr.SQL.Add("FROM RDB$RELATION_FIELDS A");
        qr.SQL.Add("WHERE A.RDB$RELATION_NAME = " + QuotedStr(UpperCase(Trim(nome))));
        qr.Open();
        return !qr.IsEmpty();
    } catch (const std::exception&) {
        return false;
    }
}

TBaseDAO::Chaves TBaseDAO::chavesPresentes() {
    Chaves presentes;
    db::TFDRavikQuery qr(*FIBDBase);
    qr.SQL.Add("SELECT CHAVE, VALOR FROM INTEGRACAOORBELO");
    qr.Open();
    for (qr.First(); !qr.Eof(); qr.Next())
        presentes.emplace(qr.Fields(0).AsString(), qr.Fields(1).AsString());
    return presentes;
}

void TBaseDAO::atualizaChavesDaEmpresa(Chaves& presentes) {
    FDonaDasChavesSemEscopo = false;
    if (FEscopo.empty()) return;
    if (!presentes.count(kDonaDasChavesSemEscopo)) InsereChaveOrbelo(kDonaDasChavesSemEscopo, FEscopo, presentes);
    FDonaDasChavesSemEscopo = presentes[kDonaDasChavesSemEscopo] == FEscopo;
    for (const ChaveInicial& inicial : ChavesIniciais()) {
        const std::string chave = ChaveDaEmpresa(inicial.chave, FEscopo);
        if (presentes.count(chave)) continue;
        const auto semEscopo = presentes.find(inicial.chave);
        const std::string valor = FDonaDasChavesSemEscopo && semEscopo != presentes.end() ? semEscopo->second
                                  : inicial.valor                                         ? inicial.valor
                                                                  : ShortDateLongTime(Now());
        InsereChaveOrbelo(chave, valor, presentes);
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

void TBaseDAO::InsereChaveOrbelo(const std::string& chave, const std::string& valor, Chaves& presentes) {
    try {
        if (!FIBDBase->inTransaction()) FIBDBase->startTransaction();
        try {
            FQrBase->Close();
            FQrBase->SQL.Clear();
            FQrBase->SQL.Add("INSERT INTO INTEGRACAOORBELO (CHAVE, VALOR)");
            FQrBase->SQL.Add("VALUES(" + QuotedStr(chave) + ", " + QuotedStr(valor) + ");");
            // The values are literals (times hold colons), not parameter markers.
            FQrBase->ParamCheck = false;
            FQrBase->ExecSQL();
            FQrBase->ParamCheck = true;
            presentes[chave] = valor;
        } catch (const std::exception&) {
            FQrBase->ParamCheck = true;
            // Another program (the agent of another company) inserted it since the keys were read: the
            // table's unique key refused this one, and the value that is there counts.
            std::string existente;
            if (!ValorDaChave(chave, existente)) throw;
            presentes[chave] = existente;
        }
        // Each key is committed by itself: the keys inserted before a failure stay.
        if (FIBDBase->inTransaction()) FIBDBase->commit();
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
    Chaves presentes = chavesPresentes();
    atualizaChavesDaEmpresa(presentes);
    if (FIBDBase->inTransaction()) FIBDBase->commit();
}

void TBaseDAO::AtualizaChaveRavikForcaVenda(const std::string& chave, const std::string& valor) {
    AtualizaChavesRavikForcaVenda({{chave, valor}});
}

void TBaseDAO::AtualizaChavesRavikForcaVenda(const std::vector<std::pair<std::string, std::string>>& chaves) {
    acompanhaEmpresa();
    try {
        if (!FIBDBase->inTransaction()) FIBDBase->startTransaction();
        if (!FQrAtualiza) {
            FQrAtualiza = std::make_unique<db::TFDRavikQuery>(*FIBDBase);
            FQrAtualiza->KeepPrepared = true;
            FQrAtualiza->SQL.Add("UPDATE INTEGRACAOORBELO SET VALOR = :pValor WHERE CHAVE = :pChave");
        }
        // A key that the table lacks matches no row: nothing is written for it.
        const auto atualiza = [this](const std::string& chave, const std::string& valor) {
            FQrAtualiza->ParamByName("pValor").SetString(valor);
            FQrAtualiza->ParamByName("pChave").SetString(chave);
            FQrAtualiza->ExecSQL();
        };
        for (const auto& [chave, valor] : chaves) {
            if (!FEscopo.empty()) atualiza(ChaveDaEmpresa(chave, FEscopo), valor);
            if (FEscopo.empty() || FDonaDasChavesSemEscopo) atualiza(chave, valor);
        }
        FIBDBase->commit();
    } catch (const std::exception& e) {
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
    // Integers are read without an empty check: an empty value does not convert.
    cfg.PrimeiraSincronizacaoRealizada = StrToInt(valorDe("PrimeiraSincronizacaoRealizada"));
    for (const ChaveDeContador& c : ChavesDeContador()) cfg.*c.campo = StrToInt(valorDe(c.chave));
    FQrBase->Close();
}

bool TBaseDAO::fecharConexao() {
    try {
        // Every write commits before it returns; what is left open holds reads only.
        if (FIBDBase->inTransaction()) FIBDBase->commit();
        FQrAtualiza.reset();
        FIBDBase->close();
    } catch (const std::exception&) {
        return false;
    }
    FConexaoIniciada = false;
    FCaminho.clear();
    return true;
}

}  // namespace orbelo
