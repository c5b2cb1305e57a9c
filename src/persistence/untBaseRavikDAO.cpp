#include "persistence/untBaseRavikDAO.h"

#include <algorithm>
#include <set>

#include "core/Errors.h"
#include "core/Format.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "db/dm.h"
#include "db/untHorizonteContadores.h"
#include "db/untIdentidadeEmpresa.h"

namespace orbelo {

const char* const kTextoSondaCode = "select code from dados3 ";
const char* const kTextoCarimboLinhas =
    "UPDATE linhasproducao SET ultimaatualizacao = gen_id(gen_atualizacao, 0) \n"
    "where ultimaatualizacao is null";
const char* const kTextoLeMarcaCopia =
    "select VALOR from INTEGRACAOESTADO where CHAVE = 'UsarForcaVendaWebCopiadoAte'";
const char* const kTextoSeparaFormasPagamento =
    "update OPCAOPAGAMENTO set ID_FORMAPAGAMENTOLOJA = coalesce(ID_INTEGRACAOTERCEIROS, 0) "
    "where ID_FORMAPAGAMENTOLOJA is null";
const char* const kTextoGravaMarcaCopia =
    "update or insert into INTEGRACAOESTADO (CHAVE, VALOR) values ('UsarForcaVendaWebCopiadoAte', :pMarca) "
    "matching (CHAVE)";

const std::vector<ColunaRavik>& ColunasRavik() {
    static const std::vector<ColunaRavik> colunas = {
        {"usarforcavendaweb", "produtos", "alter table produtos add usarforcavendaweb integer default 0"},
        {"ULTIMAATUALIZACAO", "LINHASPRODUCAO", "ALTER TABLE LINHASPRODUCAO ADD ULTIMAATUALIZACAO INTEGER"},
        {"NOMEFORCAVENDAWEB", "LINHASPRODUCAO",
         "ALTER TABLE LINHASPRODUCAO ADD NOMEFORCAVENDAWEB VARCHAR(100)"},
        {"NOMEFORCAVENDAWEB", "FABRICANTES", "ALTER TABLE FABRICANTES ADD NOMEFORCAVENDAWEB VARCHAR(100)"},
        {"WHATSAPPFORCAVENDAWEB", "DADOS3", "ALTER TABLE DADOS3 ADD WHATSAPPFORCAVENDAWEB VARCHAR(20)"},
        {"ultimaAtualizacao", "TABELAMATRIZ", "alter table TABELAMATRIZ add ultimaAtualizacao integer;"},
        {"ultimaAtualizacao", "TABELALISTAMATRIZPRODUTO",
         "alter table TABELALISTAMATRIZPRODUTO add ultimaAtualizacao integer;"},
        {"ultimaAtualizacao", "TABELALISTAMATRIZPROMOCAO",
         "alter table TABELALISTAMATRIZPROMOCAO add ultimaAtualizacao integer;"},
        {"ultimaAtualizacao", "TABELADERIVADA", "alter table TABELADERIVADA add ultimaAtualizacao integer;"},
        {"ULTIMAATUALIZACAO", "CATEGORIA", "ALTER TABLE CATEGORIA ADD ULTIMAATUALIZACAO INTEGER"},
        {"ULTIMAATUALIZACAO", "MARCA", "ALTER TABLE MARCA ADD ULTIMAATUALIZACAO INTEGER"},
        {"DATAATUALIZACAO", "DADOS", "ALTER TABLE DADOS ADD DATAATUALIZACAO DATE"},
        {"id_integracaoterceiros", "notafiscal", "alter table notafiscal add id_integracaoterceiros integer"},
        // The store's invoice of each order that an invoice covers: one per sale of the invoice.
        {"id_integracaoterceiros", "vendas", "alter table vendas add id_integracaoterceiros integer"},
        // The store's modification time of each store order as last read in full: an order listed
        // again unchanged is not read again. A table of its own, so that keeping it moves no counter.
        {"ALTERACAOLOJA", "INTEGRACAOPEDIDOLOJA",
         "CREATE TABLE INTEGRACAOPEDIDOLOJA (ID_INTEGRACAOTERCEIROS INTEGER NOT NULL PRIMARY KEY, "
         "ALTERACAOLOJA VARCHAR(19))"},
        // And the store's status of that order as last read: a change made in the store (a cancellation
        // by the shopper or the payment provider) is reported once.
        {"STATUSLOJA", "INTEGRACAOPEDIDOLOJA", "ALTER TABLE INTEGRACAOPEDIDOLOJA ADD STATUSLOJA VARCHAR(60)"},
        // Counters that belong to this database's own state, such as the mark of the last web flag copy:
        // kept here, they go back with the database when it is restored from a backup, together with the
        // generator and the rows they describe, and they are written in the transaction of the change
        // they describe.
        {"VALOR", "INTEGRACAOESTADO",
         "CREATE TABLE INTEGRACAOESTADO (CHAVE VARCHAR(60) NOT NULL PRIMARY KEY, VALOR INTEGER)"},
        // The orders whose status the store did not have yet when they changed: each is sent on its own
        // once the status is there, while the status watermark moves on past it.
        {"ID_PEDIDOVENDA", "INTEGRACAOSTATUSAGUARDANDO",
         "CREATE TABLE INTEGRACAOSTATUSAGUARDANDO (ID_PEDIDOVENDA INTEGER NOT NULL PRIMARY KEY, CONTADOR INTEGER)"},
        // The store's payment method that a payment option stands for, apart from ID_INTEGRACAOTERCEIROS,
        // which holds the store's payment that the option was sent as. Rows that exist when the column is
        // added read null until kTextoSeparaFormasPagamento gives them their method; rows the ERP adds
        // later take the default: no method.
        {"ID_FORMAPAGAMENTOLOJA", "OPCAOPAGAMENTO",
         "ALTER TABLE OPCAOPAGAMENTO ADD ID_FORMAPAGAMENTOLOJA INTEGER DEFAULT 0"},
        // The company database's identity, which names its sync-state keys in the central database: one
        // row (ID 1), written the first time and never changed, so that it goes wherever the file goes.
        {"IDENTIDADE", "INTEGRACAOEMPRESA",
         "CREATE TABLE INTEGRACAOEMPRESA (ID INTEGER NOT NULL PRIMARY KEY, IDENTIDADE VARCHAR(32) NOT NULL)"},
    };
    return colunas;
}

std::string TextoCopiaUsarPalm(std::optional<int32_t> marca) {
    // Only products not yet enabled for the web: rewriting the others would stamp them with a new counter
    // on every run and send every web product to the store again.
    std::string texto =
        "update produtos set usarforcavendaweb = 1 where usarpalm = 1 and (usarforcavendaweb is null or "
        "usarforcavendaweb <> 1)";
    // A product marked for the sales force since the last copy was stamped by the ERP when it changed:
    // its counter is above the mark (or null, where no trigger stamps it), found through the counter's
    // index rather than by reading every product.
    if (marca)
        texto += " and (ultimaatualizacao > " + std::to_string(*marca) + " or ultimaatualizacao is null)";
    return texto;
}

const std::vector<CarimboRavik>& CarimbosRavik() {
    static const std::vector<CarimboRavik> carimbos = {
        {"update TABELAMATRIZ set ultimaAtualizacao = gen_id(gen_atualizacao, 0) where ultimaAtualizacao is "
         "null;",
         "T_ULTIMAATUALIZACAO_TMATRIZ"},
        {"update TABELALISTAMATRIZPRODUTO set ultimaAtualizacao = gen_id(gen_atualizacao, 0) where "
         "ultimaAtualizacao is null;",
         "T_ULTIMAATUALIZACAO_TLTAMATPROD"},
        {"update TABELALISTAMATRIZPROMOCAO set ultimaAtualizacao = gen_id(gen_atualizacao, 0) where "
         "ultimaAtualizacao is null;",
         "T_ULTIMAATUALIZACAO_TLTAMATPROM"},
        {"update TABELADERIVADA set ultimaAtualizacao = gen_id(gen_atualizacao, 0) where ultimaAtualizacao "
         "is null;",
         "T_ULTIMAATUALIZACAO_TDERIVADA"},
        // Categories and brands get a fresh counter each: the generator's current value may equal a
        // watermark their flows already reached, and such a row would never be selected.
        {"update CATEGORIA set ultimaAtualizacao = gen_id(gen_atualizacao, 1) where ultimaAtualizacao is "
         "null;",
         "T_ULTIMAATUALIZACAO_CATEGORIA"},
        {"update MARCA set ultimaAtualizacao = gen_id(gen_atualizacao, 1) where ultimaAtualizacao is null;",
         "T_ULTIMAATUALIZACAO_MARCA"},
    };
    return carimbos;
}

const std::vector<TriggerRavik>& TriggersRavik() {
    using F = FormaTrigger;
    static const std::vector<TriggerRavik> triggers = {
        {"T_ULTIMAATUALIZACAO_LINHASPROD", "linhasproducao", F::ContadorA, nullptr, nullptr, nullptr,
         nullptr},
        {"T_LINHASPRODUCAO_FV0", "LINHASPRODUCAO", F::Exclusao, nullptr, "id_linha", "FV_LINHASPRODUCAO",
         "end"},
        {"T_ULTIMAATUALIZACAO_TMATRIZ", "TABELAMATRIZ", F::ContadorB, "as", nullptr, nullptr, nullptr},
        {"T_ULTIMAATUALIZACAO_TLTAMATPROD", "TABELALISTAMATRIZPRODUTO", F::ContadorB, "AS", nullptr, nullptr,
         nullptr},
        {"T_ULTIMAATUALIZACAO_TLTAMATPROM", "TABELALISTAMATRIZPROMOCAO", F::ContadorB, "AS", nullptr, nullptr,
         nullptr},
        {"T_ULTIMAATUALIZACAO_TDERIVADA", "TABELADERIVADA", F::ContadorB, "AS", nullptr, nullptr, nullptr},
        {"T_TABELALISTAMATRIZPRODUTO_fvD", "TABELALISTAMATRIZPRODUTO", F::Exclusao, nullptr, "ID_lista",
         "TABELALISTAMATRIZPRODUTO", "end"},
        {"T_TABELALISTAMATRIZPROMOCAO_fvD", "TABELALISTAMATRIZPROMOCAO", F::Exclusao, nullptr,
         "ID_LISTAPROMOCAO", "TABELALISTAMATRIZPROMOCAO", "end;"},
        {"T_TABELAMATRIZ_fvD", "TABELAMATRIZ", F::Exclusao, nullptr, "ID_MATRIZ", "TABELAMATRIZ", "end;"},
        {"T_tabeladerivada_fvD", "tabeladerivada", F::Exclusao, nullptr, "ID_DERIVADA", "TABELADERIVADA",
         "end;"},
        // Categories and brands are read by counter too: without a trigger an update would never move it.
        {"T_ULTIMAATUALIZACAO_CATEGORIA", "CATEGORIA", F::ContadorB, "AS", nullptr, nullptr, nullptr},
        {"T_ULTIMAATUALIZACAO_MARCA", "MARCA", F::ContadorB, "AS", nullptr, nullptr, nullptr},
    };
    return triggers;
}

namespace {

std::string Junta(const std::vector<std::string>& linhas) {
    std::string texto;
    for (size_t i = 0; i < linhas.size(); ++i) {
        if (i) texto += '\n';
        texto += linhas[i];
    }
    return texto;
}

}  // namespace

std::string TextoTrigger(const TriggerRavik& t) {
    const std::string cabecalho = std::string("CREATE OR ALTER TRIGGER ") + t.nome + " FOR " + t.tabela;
    switch (t.forma) {
        case FormaTrigger::ContadorA:
            return Junta({
                cabecalho,
                "ACTIVE BEFORE INSERT OR UPDATE POSITION 0",
                "AS",
                "declare variable id_Gen integer;",
                "begin",
                "    id_Gen = gen_id(gen_atualizacao, 1);",
                "    new.ultimaatualizacao = id_Gen;",
                "end",
            });
        case FormaTrigger::ContadorB:
            return Junta({
                cabecalho,
                "ACTIVE BEFORE INSERT OR UPDATE POSITION 0",
                t.linhaAs,
                "begin",
                "    new.ultimaAtualizacao =  gen_id(gen_atualizacao, 1);",
                "end;",
            });
        case FormaTrigger::Exclusao:
            return Junta({
                cabecalho,
                "ACTIVE BEFORE DELETE POSITION 0",
                "AS",
                "declare variable id_Gen integer;",
                "declare variable usuario varchar(20);",
                "declare variable senha varchar(20);",
                "begin",
                "    for select FV_USUARIORAVIKFORCAVENDA, FV_SENHARAVIKFORCAVENDA",
                "        from DADOS3",
                "        into :usuario, :senha do",
                "    begin",
                "        if (usuario <> '' and senha <> '') then",
                "        begin",
                "            id_Gen = gen_id(g_integracaoexcluido, 1);",
                "",
                "            INSERT INTO INTEGRACAOEXCLUIDO (ID_INTEGRACAOEXCLUIDO, ID_OPERACAO, NAMETABLE)",
                std::string("            VALUES (:id_Gen, old.") + t.chave + ", \"" + t.nomeTabela + "\");",
                "        end",
                "    end",
                t.ultimaLinha,
            });
    }
    return {};
}

namespace {

// Names as the system tables hold them: upper case, in single quotes, separated by commas.
std::string ListaDeNomes(const std::set<std::string>& nomes) {
    std::string lista;
    for (const std::string& nome : nomes) lista += (lista.empty() ? "" : ", ") + QuotedStr(UpperCase(nome));
    return lista;
}

}  // namespace

std::string TextoColunasExistentes() {
    std::set<std::string> tabelas, campos;
    for (const ColunaRavik& c : ColunasRavik()) {
        tabelas.insert(UpperCase(c.tabela));
        campos.insert(UpperCase(c.campo));
    }
    return Junta({
        "SELECT trim(A.RDB$RELATION_NAME) TABELA, trim(A.RDB$FIELD_NAME) NOMECAMPO",
        "FROM RDB$RELATION_FIELDS A",
        "WHERE A.RDB$RELATION_NAME IN (" + ListaDeNomes(tabelas) + ") and",
        "      A.RDB$FIELD_NAME IN (" + ListaDeNomes(campos) + ")",
    });
}

std::string TextoTriggersExistentes() {
    std::set<std::string> nomes;
    for (const TriggerRavik& t : TriggersRavik()) nomes.insert(UpperCase(t.nome));
    // Type 17: BEFORE INSERT OR UPDATE.
    return Junta({
        "SELECT trim(T.RDB$TRIGGER_NAME) NOME,",
        "       case when coalesce(T.RDB$TRIGGER_INACTIVE, 0) = 0 and T.RDB$TRIGGER_TYPE = 17 and",
        "                 T.RDB$TRIGGER_SOURCE containing 'new.ultimaatualizacao' then 1 else 0 end CARIMBA",
        "FROM RDB$TRIGGERS T",
        "WHERE T.RDB$TRIGGER_NAME IN (" + ListaDeNomes(nomes) + ")",
    });
}

TBaseRavikDAO::TBaseRavikDAO()
    : FPropria(std::make_unique<db::Connection>()),
      FFBDBase(FPropria.get()),
      FQrBase(std::make_unique<db::TFDRavikQuery>(*FFBDBase)) {
    FQrBase->ParamCheck = false;
}

TBaseRavikDAO::TBaseRavikDAO(db::Connection& conexaoAberta)
    : FFBDBase(&conexaoAberta), FQrBase(std::make_unique<db::TFDRavikQuery>(*FFBDBase)) {
    FQrBase->ParamCheck = false;
    FConexaoIniciada = FFBDBase->connected();
}

TBaseRavikDAO::~TBaseRavikDAO() {
    try {
        if (FFBDBase->inTransaction()) FFBDBase->commit();
    } catch (...) {
    }
    try {
        FQrBase->Close();
    } catch (...) {
    }
    FQrBase.reset();
    try {
        if (FPropria) FPropria->close();
    } catch (...) {
    }
}

bool TBaseRavikDAO::iniciarConexaoBaseRavik(const std::string& caminhoBaseRavik) {
    db::ConnectionParams params;
    params.database = caminhoBaseRavik;
    params.dialect = 1;
    params.user = "SYSDBA";
    params.password = Settings::DbPassword();
    params.charset = Settings::DbCharset();
    try {
        if (!FPropria) throw Exception("a conexão é a do contexto");
        if (FFBDBase->connected()) FFBDBase->close();
        FFBDBase->open(params);
    } catch (const std::exception&) {
        throw Exception("Erro ao conectar ao baseRavik");
    }
    FConexaoIniciada = true;
    return true;
}

bool TBaseRavikDAO::fecharConexao() {
    try {
        if (FFBDBase->inTransaction()) FFBDBase->commit();
        if (FPropria) FPropria->close();
    } catch (const std::exception&) {
        return false;
    }
    FConexaoIniciada = false;
    return true;
}

void TBaseRavikDAO::iniciaSeInativa() {
    if (!FFBDBase->inTransaction()) FFBDBase->startTransaction();
}

void TBaseRavikDAO::confirmaSeAtiva() {
    if (FFBDBase->inTransaction()) FFBDBase->commit();
}

void TBaseRavikDAO::atualizaBaseRavik(const std::string& /*caminhoBaseRavik*/) {
    // The checks, and the data step when nothing is missing, share one transaction: every transaction
    // costs the database a write of its header page (a synchronous one where writes are forced).
    iniciaSeInativa();
    if (possuiCampoCode()) {
        confirmaSeAtiva();
        return;
    }
    leEsquema();
    const bool faltaColuna = std::any_of(ColunasRavik().begin(), ColunasRavik().end(),
                                         [this](const ColunaRavik& c) { return !existeCampo(c.campo, c.tabela); });
    const bool faltaTrigger = std::any_of(TriggersRavik().begin(), TriggersRavik().end(),
                                          [this](const TriggerRavik& t) { return !existeTrigger(t.nome); });
    try {
        // A failure of the column step is logged by the step and never fails the upgrade; what it added
        // is committed before the data step uses it.
        if (faltaColuna) {
            atualizaCampos();
            confirmaSeAtiva();
        }

        iniciaSeInativa();
        const bool dados = atualizaDados();
        confirmaSeAtiva();

        const bool generators = atualizaGenerators();

        bool triggers = true;
        if (faltaTrigger) {
            iniciaSeInativa();
            triggers = atualizaTriggers();
            confirmaSeAtiva();
        }

        if (!(dados && generators && triggers)) throw Exception("Erro ao atualizar Banco de dados.");
    } catch (const std::exception& e) {
        try {
            if (FFBDBase->inTransaction()) FFBDBase->rollback();
        } catch (...) {
        }
        throw Exception(std::string("TBaseRavikDAO.atualizaBaseRavik() ") + e.what());
    }
}

void TBaseRavikDAO::executa(db::TFDRavikQuery& qr, const std::string& texto) {
    qr.Close();
    qr.SQL.Clear();
    qr.SQL.SetText(texto);
    qr.ParamCheck = false;  // trigger bodies hold ":name" variables: the text goes unchanged
    FComandos.push_back(texto);
    qr.ExecSQL();
}

void TBaseRavikDAO::abre(db::TFDRavikQuery& qr, const std::string& texto) {
    qr.Close();
    qr.SQL.Clear();
    qr.SQL.SetText(texto);
    qr.ParamCheck = false;
    FComandos.push_back(texto);
    qr.Open();
}

void TBaseRavikDAO::leEsquema() {
    FColunas.clear();
    FTriggers.clear();
    // A read that fails counts as "nothing there": each addition is then attempted.
    try {
        abre(*FQrBase, TextoColunasExistentes());
        for (FQrBase->First(); !FQrBase->Eof(); FQrBase->Next())
            FColunas.emplace_back(FQrBase->Fields(0).AsString(), FQrBase->Fields(1).AsString());
    } catch (const std::exception&) {
    }
    try {
        abre(*FQrBase, TextoTriggersExistentes());
        for (FQrBase->First(); !FQrBase->Eof(); FQrBase->Next())
            FTriggers.emplace_back(FQrBase->Fields(0).AsString(), FQrBase->Fields(1).AsInteger() == 1);
    } catch (const std::exception&) {
    }
    FQrBase->Close();
}

bool TBaseRavikDAO::possuiCampoCode() {
    try {
        FQrBase->Close();
        FQrBase->SQL.Clear();
        FQrBase->SQL.SetText(kTextoSondaCode);
        FQrBase->ParamCheck = false;
        FComandos.push_back(kTextoSondaCode);
        FQrBase->Open();
        FQrBase->Close();
        return true;
    } catch (const std::exception&) {
        FQrBase->Close();
        return false;
    }
}

bool TBaseRavikDAO::existeCampo(const std::string& campo, const std::string& tabela) const {
    const std::pair<std::string, std::string> procurado{UpperCase(tabela), UpperCase(campo)};
    return std::find(FColunas.begin(), FColunas.end(), procurado) != FColunas.end();
}

bool TBaseRavikDAO::existeTrigger(const std::string& nome) const {
    const std::string procurado = UpperCase(nome);
    return std::any_of(FTriggers.begin(), FTriggers.end(), [&](const auto& t) { return t.first == procurado; });
}

bool TBaseRavikDAO::triggerCarimba(const std::string& nome) const {
    const std::string procurado = UpperCase(nome);
    return std::any_of(FTriggers.begin(), FTriggers.end(),
                       [&](const auto& t) { return t.first == procurado && t.second; });
}

bool TBaseRavikDAO::atualizaCampos() {
    try {
        db::TFDRavikQuery qr(*FFBDBase);
        std::vector<std::pair<std::string, std::string>> adicionadas;
        for (const ColunaRavik& coluna : ColunasRavik()) {
            if (existeCampo(coluna.campo, coluna.tabela)) continue;
            executa(qr, coluna.comando);
            adicionadas.emplace_back(UpperCase(coluna.tabela), UpperCase(coluna.campo));
        }
        confirmaSeAtiva();
        // Committed: the data step may use them.
        FColunas.insert(FColunas.end(), adicionadas.begin(), adicionadas.end());
        iniciaSeInativa();
        return true;
    } catch (const std::exception& e) {
        GravaLog(std::string("TBaseRavikDAO.atualizaCampos(): ") + e.what());
        return false;
    }
}

void TBaseRavikDAO::copiaUsarPalm(db::TFDRavikQuery& qr) {
    // The mark of the last copy; without one (a first run, or no table for it) every product is copied.
    std::optional<int32_t> marca;
    bool temTabela = true;
    try {
        abre(qr, kTextoLeMarcaCopia);
        if (!qr.IsEmpty() && !qr.Fields(0).IsNull()) marca = qr.Fields(0).AsInteger();
    } catch (const std::exception&) {
        temTabela = false;
    }
    qr.Close();
    // Every counter up to the horizon belongs to a committed row, which the copy below sees: the next copy
    // can start above it. A change still uncommitted lies above it and is copied by a later run.
    const int32_t horizonte = HorizonteDosContadores(*FFBDBase, HasDataModule1() ? DataModule1().Base : "");
    executa(qr, TextoCopiaUsarPalm(marca));
    const int32_t novaMarca = std::max(marca.value_or(0), horizonte);
    if (!temTabela || novaMarca <= 0 || novaMarca == marca) return;
    qr.Close();
    qr.SQL.Clear();
    qr.SQL.SetText(kTextoGravaMarcaCopia);
    qr.ParamCheck = true;
    qr.ParamByName("pMarca").SetInteger(novaMarca);
    FComandos.push_back(kTextoGravaMarcaCopia);
    qr.ExecSQL();
    qr.ClearParams();
}

bool TBaseRavikDAO::atualizaDados() {
    try {
        db::TFDRavikQuery qr(*FFBDBase);
        copiaUsarPalm(qr);
        // Once a trigger stamps every insert and update of a table, no row of it can be without a counter.
        for (const CarimboRavik& carimbo : CarimbosRavik())
            if (!triggerCarimba(carimbo.trigger)) executa(qr, carimbo.comando);
        // Payment options that existed before the store's payment method had a column of its own: the
        // store id they hold is the method that orders and payments name them by, as it always was. In
        // one statement, so a run killed before it or in it leaves the copy to the next run, and a copy
        // done changes nothing: options added later already hold 0.
        if (existeCampo("ID_FORMAPAGAMENTOLOJA", "OPCAOPAGAMENTO")) executa(qr, kTextoSeparaFormasPagamento);
        return true;
    } catch (const std::exception& e) {
        // The data step's failures are logged under the column step's name, as they always were.
        GravaLog(std::string("TBaseRavikDAO.atualizaCampos(): ") + e.what());
        return false;
    }
}

bool TBaseRavikDAO::atualizaGenerators() {
    try {
        // The generators belong to the company schema; nothing is created here.
        db::TFDRavikQuery qr(*FFBDBase);
        return true;
    } catch (const std::exception& e) {
        GravaLog(std::string("TBaseRavikDAO.atualizaGenerators(): ") + e.what());
        return false;
    }
}

bool TBaseRavikDAO::atualizaTriggers() {
    try {
        db::TFDRavikQuery qr(*FFBDBase);
        const auto& triggers = TriggersRavik();
        for (size_t i = 0; i < triggers.size(); ++i) {
            if (existeTrigger(triggers[i].nome)) continue;
            // Production lines without a counter get the current one before their trigger exists.
            if (i == 0) executa(qr, kTextoCarimboLinhas);
            executa(qr, TextoTrigger(triggers[i]));
            confirmaSeAtiva();
            iniciaSeInativa();
            // Rows written between the data step and the trigger's creation were not stamped: once the
            // trigger exists, no later run stamps them.
            for (const CarimboRavik& carimbo : CarimbosRavik()) {
                if (UpperCase(carimbo.trigger) != UpperCase(triggers[i].nome)) continue;
                executa(qr, carimbo.comando);
                confirmaSeAtiva();
                iniciaSeInativa();
            }
        }
        return true;
    } catch (const db::EDatabaseError& e) {
        try {
            if (FFBDBase->inTransaction()) FFBDBase->rollback();
        } catch (...) {
        }
        GravaLog(std::string("TBaseRavikDAO.atualizaTriggers(): ") + e.what());
        return false;
    } catch (const std::exception& e) {
        GravaLog(std::string("TBaseRavikDAO.atualizaTriggers(): ") + e.what());
        return false;
    }
}

void RegisterSchemaUpgrade() {
    TDataModule1::SetSchemaUpgrader([](TDataModule1& dm) {
        // The context's connection serves when it is open on the same database and idle: one attachment.
        if (dm.FDConnection.connected() && !dm.transacaoAtiva() && dm.FDConnection.params().database == dm.Base) {
            TBaseRavikDAO dao(dm.FDConnection);
            dao.atualizaBaseRavik(dm.Base);
            // The identity that names the company's sync-state keys, written the first time.
            IdentificaEmpresa();
            return;
        }
        TBaseRavikDAO dao;
        if (!dao.ConexaoIniciada() && dao.iniciarConexaoBaseRavik(dm.Base)) {
            dao.atualizaBaseRavik(dm.Base);
            IdentidadeLida() = {IdentidadeDaEmpresa(dao.Conexao()), dm.Base};
        }
    });
}

}  // namespace orbelo
