/*
 * Holds the one process-wide run-time context, which the free functions at the end create, fetch
 * and destroy. The context owns the company connection FDConnection, a settings record that is
 * created on demand, and the central-database DAO. Settings come either from the central database
 * through BaseCentral(), which reopens whenever BaseCel names another file, or from the company
 * database over FDConnection, so conectaBD must run before carregaConfigCelSig. Transaction calls
 * on FDConnection throw when they are made in the wrong state, and key and code generation query
 * the company tables directly by name.
 */
#include "db/dm.h"
#include "db/untEscritasProprias.h"

#include <utility>

#include "core/Errors.h"
#include "core/Format.h"
#include "core/Settings.h"
#include "db/FDRavikQuery.h"
#include "db/untBaseDao.h"
#include "db/untConfiguracoesDao.h"

namespace orbelo {

namespace {

// A function-local static, so SetSchemaUpgrader and AtualizaBDRavik share one object however early
// either is called, without depending on static initialisation order.
TDataModule1::SchemaUpgrader& schemaUpgrader() {
    static TDataModule1::SchemaUpgrader upgrader;
    return upgrader;
}

// The single context slot: HasDataModule1 tests it, DataModule1 checks it before dereferencing,
// and Create/DestroyDataModule1 replace or empty it.
std::unique_ptr<TDataModule1>& globalContext() {
    static std::unique_ptr<TDataModule1> context;
    return context;
}

}  // namespace

TDataModule1::TDataModule1() = default;

TDataModule1::~TDataModule1() {
    // Dropping the DAO runs its destructor, which commits any open central transaction and closes
    // that connection while the context still exists.
    fechaBaseCentral();
}

TConfiguracoes& TDataModule1::Config() {
    if (!Configuracoes) Configuracoes = std::make_unique<TConfiguracoes>();
    return *Configuracoes;
}

void TDataModule1::conectaBD() {
    db::ConnectionParams params;
    params.database = Base;
    // Both client kinds use the one Firebird client; the older kind logs in with the lower-case name.
    params.user = VersaoBD == 2 ? "sysdba" : "SYSDBA";
    params.password = Settings::DbPassword();
    params.charset = Settings::DbCharset();
    params.dialect = 1;
    // An open connection is closed first, so a second call switches to whatever Base holds now.
    if (FDConnection.connected()) FDConnection.close();
    FDConnection.open(params);
}

void TDataModule1::AtualizaBDRavik() {
    auto& upgrader = schemaUpgrader();
    if (!upgrader) throw Exception("TDataModule1.AtualizaBDRavik: nenhuma atualização de banco registrada");
    upgrader(*this);
}

void TDataModule1::carregaConfigBaseCel() {
    Config();
    BaseCentral().carregaConfig(Configuracoes);
}

TBaseDAO& TDataModule1::BaseCentral() {
    if (!FBaseCentral) FBaseCentral = std::make_unique<TBaseDAO>();
    // Reconnects when no connection finished opening or when BaseCel now differs from the open
    // path; an unchanged path reuses the open connection.
    if (!FBaseCentral->ConexaoIniciada() || FBaseCentral->Caminho() != BaseCel) {
        try {
            FBaseCentral->iniciarConexaoBaseCel(BaseCel);
        } catch (...) {
            // The caller still receives the original exception, but the next call starts from a
            // fresh DAO.
            fechaBaseCentral();
            throw;
        }
    }
    return *FBaseCentral;
}

bool TDataModule1::BaseCentralAberta() const {
    return FBaseCentral && FBaseCentral->ConexaoIniciada();
}

void TDataModule1::fechaBaseCentral() {
    // The object goes with its connection: whatever a failure left in it is not carried over.
    FBaseCentral.reset();
}

void TDataModule1::carregaConfigCelSig() {
    Config();
    // The settings DAO reads through FDConnection, so conectaBD must already have opened it.
    TConfiguracoesDao configuracoesDao(FDConnection);
    configuracoesDao.carregaConfig(Configuracoes);
}

void TDataModule1::doLogarOrbeloCorp() {
    if (!Login) throw Exception("TDataModule1.doLogarOrbeloCorp: login não configurado");
    Login->doLogar();
}

void TDataModule1::iniciaTransacao() {
    if (transacaoAtiva()) throw Exception("Transacao já esta ativa");
    FDConnection.startTransaction();
}

void TDataModule1::confirmaTransacao() {
    if (!transacaoAtiva()) throw Exception("Transacao não esta ativa");
    FDConnection.commit();
}

void TDataModule1::cancelaTransacao() {
    if (!transacaoAtiva()) throw Exception("Transacao não esta ativa");
    FDConnection.rollback();
}

bool TDataModule1::transacaoAtiva() const {
    return FDConnection.inTransaction();
}

int32_t TDataModule1::ProximoID(const std::string& tabela, const std::string& id) {
    db::TFDRavikQuery qr(FDConnection);
    int64_t valor = 0;
    bool doGerador = false;
    try {
        qr.SQL.Clear();
        qr.SQL.Add("select gen_id(G_" + tabela + " ,1) as maximo from rdb$database");
        qr.Open();
        // No row from rdb$database yields 1 without entering the free-key check below.
        if (qr.IsEmpty()) return 1;
        valor = qr.FieldByName("maximo").AsLargeInt();
        doGerador = true;
    } catch (const std::exception&) {
        // No generator for this table: the largest key in use, plus one.
    }
    if (doGerador) {
        // A generator behind its table (a restored backup, rows inserted by hand) hands out keys that
        // rows already hold, and a new row would overwrite one of them: such a key is never returned.
        // The generator is moved past the largest key in use, and the key checked again.
        for (int tentativa = 0; tentativa < 10; ++tentativa) {
            db::TFDRavikQuery uso(FDConnection);
            uso.SQL.Add("select count(*) as ocupada, (select max(" + id + ") from " + tabela +
                        ") as maximo from " + tabela + " where " + id + " = " + std::to_string(valor));
            uso.Open();
            if (uso.FieldByName("ocupada").AsInteger() == 0) return static_cast<int32_t>(valor);
            // Example: generator at 41, rows up to 50, gen_id gave 42 and 42 is taken; max is 50,
            // so the generator advances by 50+1-42 = 9 to 51, and 51 is checked next round.
            const int64_t maior = uso.FieldByName("maximo").AsLargeInt();
            db::TFDRavikQuery avanca(FDConnection);
            avanca.SQL.Add("select gen_id(G_" + tabela + " ," + std::to_string(maior + 1 - valor) +
                           ") as maximo from rdb$database");
            avanca.Open();
            valor = avanca.FieldByName("maximo").AsLargeInt();
        }
        // Ten rounds that each land on a taken key end in this exception rather than returning a
        // duplicate.
        throw Exception("TDataModule1.ProximoID: nenhuma chave livre em " + tabela + "." + id);
    }
    // Reached only when the generator query threw, so the key falls back to the table's current
    // maximum.
    qr.Close();
    qr.SQL.Clear();
    qr.SQL.Add("select max(" + id + ") as maximo from " + tabela);
    qr.Open();
    if (qr.IsEmpty()) return 1;
    return qr.FieldByName("maximo").AsInteger() + 1;
}

std::string TDataModule1::ProximoCodigo(const std::string& tabela, const std::string& codigo) {
    try {
        db::TFDRavikQuery qr(FDConnection);
        qr.SQL.Clear();
        qr.SQL.Add("select " + codigo + " from " + tabela);
        qr.Open();
        if (qr.IsEmpty()) return "1";

        // Codes that are not whole numbers ("A15", "3.5", "12-3") are not in the numbering.
        int64_t maximo = 0;
        // Example: codes "7", "A15", "12" and "3.5" give maximo 12 and the result "13"; negative
        // numbers never beat the starting 0, so "-4" alone gives "1".
        for (qr.First(); !qr.Eof(); qr.Next()) {
            int64_t valor = 0;
            const std::string texto = Trim(qr.Fields(0).AsString());
            if (!ContemLetra(texto) && !ContemPonto(texto) && TryStrToInt64(texto, valor) && valor > maximo)
                maximo = valor;
        }
        return std::to_string(maximo + 1);
    } catch (const std::exception&) {
        return "";
    }
}

std::string TDataModule1::getUserAgent() const {
    // With VersaoProg 9 and contract "X" this builds "RavikForcaVendaWeb;v9;X"; with no settings
    // record or an empty contract the suffix is omitted.
    std::string agent = "RavikForcaVendaWeb;v" + std::to_string(VersaoProg);
    if (Configuracoes && !Configuracoes->ContratoRavikForcaVenda.empty())
        agent += ";" + Configuracoes->ContratoRavikForcaVenda;
    return agent;
}

std::string TDataModule1::Desincripta(const std::string& InString, int32_t StartKey, int32_t MultKey,
                                      int32_t AddKey) {
    // The byte counter is 8 bits wide: only the first (length mod 256) bytes are processed.
    const size_t count = InString.size() % 256;
    // Unsigned arithmetic wraps exactly like 32-bit two's complement.
    uint32_t key = static_cast<uint32_t>(StartKey);
    const uint32_t mult = static_cast<uint32_t>(MultKey);
    const uint32_t add = static_cast<uint32_t>(AddKey);
    std::string result;
    result.reserve(count);
    // Each output byte is the input byte XORed with the key's low byte, and the key then advances
    // using the input byte, so every result byte depends on all earlier input bytes in order.
    for (size_t i = 0; i < count; ++i) {
        const auto c = static_cast<uint8_t>(InString[i]);
        result.push_back(static_cast<char>(c ^ (key & 0xFFu)));
        key = (key + c) * mult + add;
    }
    return result;
}

void TDataModule1::SetSchemaUpgrader(SchemaUpgrader upgrader) {
    // Replaces any earlier upgrader; registering an empty function makes AtualizaBDRavik throw.
    schemaUpgrader() = std::move(upgrader);
}

TDataModule1& DataModule1() {
    auto& context = globalContext();
    if (!context) throw Exception("O contexto de execução (TDataModule1) não foi criado");
    return *context;
}

bool HasDataModule1() {
    return static_cast<bool>(globalContext());
}

TDataModule1& CreateDataModule1() {
    auto& context = globalContext();
    // The old context is destroyed before the new one is built, so its central connection closes
    // first and two contexts never exist at once.
    context.reset();
    context = std::make_unique<TDataModule1>();
    return *context;
}

void DestroyDataModule1() {
    globalContext().reset();
}

}  // namespace orbelo
