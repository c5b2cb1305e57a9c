#include "db/untBaseDao.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/Clock.h"
#include "core/Errors.h"
#include "core/Format.h"
#include "core/Settings.h"
#include "db/dm.h"
#include "db/untIdentidadeEmpresa.h"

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
    {"UltimaAlteracaoPagamentos", &TConfiguracoes::UltimaAlteracaoPagamentos},
};

// The initial value of a key ("" for the creation stamps and for names that are not keys).
std::string ValorInicial(const std::string& chave) {
    for (const TBaseDAO::ChaveInicial& inicial : TBaseDAO::ChavesIniciais())
        if (chave == inicial.chave) return inicial.valor ? inicial.valor : "";
    return "";
}

bool CarimboDeCriacao(const std::string& chave) {
    for (const TBaseDAO::ChaveInicial& inicial : TBaseDAO::ChavesIniciais())
        if (chave == inicial.chave) return inicial.valor == nullptr;
    return false;
}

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
        // The payments' import, which lists by the store's creation time: empty until its first import,
        // which starts from the start date chosen in the configuration.
        {"UltimaAlteracaoPagamentos", ""},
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
    tomaEscopo();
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

void TBaseDAO::tomaEscopo() {
    FEscopo.clear();
    FEscoposAntigos.clear();
    FIdentificada = false;
    if (!HasDataModule1()) return;
    const TDataModule1& dm = DataModule1();
    const EmpresaIdentificada& lida = IdentidadeLida();
    FBaseDoEscopo = dm.Base;
    FIdentidadeDoEscopo = lida.identidade;
    FBaseIdentificadaDoEscopo = lida.base;
    const std::string base = Trim(dm.Base);
    if (base.empty()) return;
    FEscoposAntigos.push_back(EscopoDaEmpresa(base));
    // A file opened in-process: also the spelling of its real path, which an earlier version may have been
    // given ("host:/path" names a server's file, which this machine cannot resolve).
    if (base.find(':') == std::string::npos) {
        std::error_code erro;
        const std::filesystem::path real = std::filesystem::weakly_canonical(base, erro);
        if (!erro && !real.empty()) {
            const std::string escopo = EscopoDaEmpresa(real.string());
            if (escopo != FEscoposAntigos.front()) FEscoposAntigos.push_back(escopo);
        }
    }
    if (!lida.identidade.empty() && Trim(lida.base) == base) {
        FEscopo = lida.identidade;
        FIdentificada = true;
    } else {
        FEscopo = FEscoposAntigos.front();
    }
}

void TBaseDAO::atualizaChavesDaEmpresa(Chaves& presentes) {
    FDonaDasChavesSemEscopo = false;
    if (FEscopo.empty()) return;
    const auto antiga = [this](const std::string& escopo) {
        return std::find(FEscoposAntigos.begin(), FEscoposAntigos.end(), escopo) != FEscoposAntigos.end();
    };
    const auto dona = presentes.find(kDonaDasChavesSemEscopo);
    if (!FIdentificada) {
        // Read only: what an earlier version kept for this path.
        FDonaDasChavesSemEscopo = dona != presentes.end() && antiga(dona->second);
        return;
    }
    const auto temChaves = [&presentes](const std::string& escopo) {
        return presentes.count(ChaveDaEmpresa("PrimeiraSincronizacaoRealizada", escopo)) > 0;
    };
    // Whether the plain keys hold a synchronisation (a cycle completed, or a watermark moved), and the
    // highest counter they reached.
    int64_t maiorMarca = 0;
    bool semEscopoSincronizadas = false;
    const auto semEscopo = [&presentes](const std::string& chave) {
        const auto valor = presentes.find(chave);
        return valor == presentes.end() ? std::string() : Trim(valor->second);
    };
    if (semEscopo("PrimeiraSincronizacaoRealizada") == "1") semEscopoSincronizadas = true;
    for (const ChaveDeContador& c : ChavesDeContador()) {
        int64_t marca = 0;
        if (TryStrToInt64(semEscopo(c.chave), marca) && marca > 0) {
            semEscopoSincronizadas = true;
            maiorMarca = std::max(maiorMarca, marca);
        }
    }

    std::string escopoAntigo;
    for (const std::string& escopo : FEscoposAntigos)
        if (escopoAntigo.empty() && escopo != FEscopo && temChaves(escopo)) escopoAntigo = escopo;
    bool notaDona = false;
    if (dona != presentes.end()) {
        FDonaDasChavesSemEscopo = dona->second == FEscopo || antiga(dona->second);
        notaDona = FDonaDasChavesSemEscopo && dona->second != FEscopo;
    } else if (!temChaves(FEscopo) && escopoAntigo.empty() &&
               (!semEscopoSincronizadas || EmpresaSincronizadaAte(maiorMarca))) {
        // A company at its first start takes the plain keys when they hold no synchronisation yet (there
        // is nothing in them to take from anyone), or when its own database shows that theirs is its
        // synchronisation. Noted before anything is taken from them: when another company notes itself
        // at the same moment, the first note counts.
        InsereChaveOrbelo(kDonaDasChavesSemEscopo, FEscopo, presentes);
        FDonaDasChavesSemEscopo = presentes[kDonaDasChavesSemEscopo] == FEscopo;
    }

    // The company's keys that are missing: from its keys under an earlier version's name, else from the
    // plain keys when they are its own, else the initial values.
    std::vector<std::pair<std::string, std::string>> novas;
    for (const ChaveInicial& inicial : ChavesIniciais()) {
        const std::string chave = ChaveDaEmpresa(inicial.chave, FEscopo);
        if (presentes.count(chave)) continue;
        const auto doCaminho =
            escopoAntigo.empty() ? presentes.end() : presentes.find(ChaveDaEmpresa(inicial.chave, escopoAntigo));
        const auto plana = presentes.find(inicial.chave);
        std::string valor;
        if (doCaminho != presentes.end())
            valor = doCaminho->second;
        else if (FDonaDasChavesSemEscopo && plana != presentes.end())
            valor = plana->second;
        else if (inicial.valor)
            valor = inicial.valor;
        else if (!semEscopoSincronizadas)
            valor = ShortDateLongTime(Now());
        // else: another company's synchronisation is on this central database, so this company's state may
        // have been somewhere else until now: its inbound stamps start empty (see carregaConfig).
        novas.emplace_back(chave, valor);
    }
    InsereChavesOrbelo(novas, presentes);
    // The note of the plain keys' company moves to its identity once its own keys are in place.
    if (notaDona) {
        FQrBase->Close();
        FQrBase->SQL.Clear();
        FQrBase->SQL.Add("UPDATE INTEGRACAOORBELO SET VALOR = :pValor WHERE CHAVE = :pChave");
        FQrBase->ParamByName("pValor").SetString(FEscopo);
        FQrBase->ParamByName("pChave").SetString(kDonaDasChavesSemEscopo);
        if (!FIBDBase->inTransaction()) FIBDBase->startTransaction();
        FQrBase->ExecSQL();
        FIBDBase->commit();
        FQrBase->Close();
        presentes[kDonaDasChavesSemEscopo] = FEscopo;
    }
}

void TBaseDAO::InsereChavesOrbelo(const std::vector<std::pair<std::string, std::string>>& chaves,
                                  Chaves& presentes) {
    if (chaves.empty()) return;
    try {
        if (FIBDBase->inTransaction()) FIBDBase->commit();
        FIBDBase->startTransaction();
        try {
            for (const auto& [chave, valor] : chaves) {
                FQrBase->Close();
                FQrBase->SQL.Clear();
                FQrBase->SQL.Add("INSERT INTO INTEGRACAOORBELO (CHAVE, VALOR)");
                FQrBase->SQL.Add("VALUES(" + QuotedStr(chave) + ", " + QuotedStr(valor) + ");");
                FQrBase->ParamCheck = false;
                FQrBase->ExecSQL();
                FQrBase->ParamCheck = true;
            }
            FIBDBase->commit();
            for (const auto& [chave, valor] : chaves) presentes[chave] = valor;
            return;
        } catch (const std::exception&) {
            FQrBase->ParamCheck = true;
            if (FIBDBase->inTransaction()) FIBDBase->rollback();
        }
        // Another program (this company's window, or a run started by hand) inserted some of them since
        // the keys were read: the values that are there count, and the others go one by one.
        for (const auto& [chave, valor] : chaves) {
            std::string existente;
            if (ValorDaChave(chave, existente))
                presentes[chave] = existente;
            else
                InsereChaveOrbelo(chave, valor, presentes);
        }
        if (FIBDBase->inTransaction()) FIBDBase->commit();
    } catch (const std::exception& e) {
        FQrBase->ParamCheck = true;
        throw Exception(std::string("TBaseDao.InsereChaveOrbelo(). ") + e.what());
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
    if (HasDataModule1()) {
        const TDataModule1& dm = DataModule1();
        const EmpresaIdentificada& lida = IdentidadeLida();
        if (dm.Base == FBaseDoEscopo && lida.identidade == FIdentidadeDoEscopo && lida.base == FBaseIdentificadaDoEscopo)
            return;
    }
    const std::string escopo = FEscopo;
    const bool identificada = FIdentificada;
    tomaEscopo();
    if (escopo == FEscopo && identificada == FIdentificada) return;
    // The company was chosen (or changed, or identified) after the connection opened: its own keys from
    // now on.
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

    // The value of the first row whose key matches exactly (case-sensitive). The company whose state the
    // plain keys hold reads those (what an operator or another tool set there counts), any other company
    // its own keys (a company not identified yet: those an earlier version kept for its path); a key
    // that is missing reads as its initial value.
    std::vector<std::string> escopos = {FEscopo};
    if (!FIdentificada)
        for (const std::string& escopo : FEscoposAntigos)
            if (escopo != FEscopo) escopos.push_back(escopo);
    auto valorDe = [&](const std::string& chave) -> std::string {
        std::vector<std::string> nomes;
        if (FDonaDasChavesSemEscopo || FEscopo.empty()) nomes.push_back(chave);
        for (const std::string& escopo : escopos)
            if (!escopo.empty()) nomes.push_back(ChaveDaEmpresa(chave, escopo));
        for (const std::string& nome : nomes) {
            for (FQrBase->First(); !FQrBase->Eof(); FQrBase->Next()) {
                if (FQrBase->FieldByName("CHAVE").AsString() == nome)
                    return FQrBase->FieldByName("VALOR").AsString();
            }
        }
        return ValorInicial(chave);
    };

    const std::string inicio = valorDe("DataInicioSincronizacao");
    if (!inicio.empty()) cfg.DataInicioSincronizacao = StrToDate(inicio);
    for (const ChaveDataHora& c : kChavesDataHora) {
        const std::string valor = valorDe(c.chave);
        if (!valor.empty())
            cfg.*c.campo = StrToDateTime(valor);
        else if (CarimboDeCriacao(c.chave) && cfg.DataInicioSincronizacao != 0)
            // An inbound stamp not taken yet from the store: from the start date chosen in the window.
            cfg.*c.campo = cfg.DataInicioSincronizacao;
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
