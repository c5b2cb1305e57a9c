// The customers flow against copies of the fixture databases and the store simulator: changed customers
// created and updated in the store, refusals and failures, the first run; store customers imported with
// their mapping, duplicates skipped, the filter time, the keys, paging, and a customer created in the
// store while a pass runs.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/Format.h"
#include "db/FbDatabase.h"
#include "db/untEscritasProprias.h"
#include "support/ProgramRun.h"
#include "support/SyncRun.h"
#include "support/ProgramRun.h"
#include "sync/untClientesEndPoint.h"
#include "sync/untClientesService.h"

namespace orbelo {
namespace {

using nlohmann::json;
using test::SqlCheck;
using test::SyncRun;

using test::RelogioQueAnda;

// ---- the mapping of the store's customer ------------------------------------------------------------

TEST(ClienteDaLojaTest, MembersMapOntoTheCustomerByTheirRules) {
    struct Caso {
        const char* nome;
        json loja;
        std::function<void(const TClientes&)> confere;
    };
    const std::vector<Caso> casos = {
        {"person",
         {{"type", "0"}, {"cpf", "39053344705"}, {"cnpj", ""}, {"name", "Ana Lúcia"}, {"company_name", ""}},
         [](const TClientes& c) {
             EXPECT_EQ(c.PessoaFisica, 1);
             EXPECT_EQ(c.Cpf, "390.533.447-05");
             EXPECT_EQ(c.Cgc, "");
             EXPECT_EQ(c.Nome, "Ana Lúcia");
             EXPECT_EQ(c.Razaosocial, "");
         }},
        {"company",
         {{"type", "1"},
          {"cnpj", "45.997.418/0001-53"},
          {"name", "Açúcar Ltda"},
          {"company_name", "Doces Açúcar"}},
         [](const TClientes& c) {
             EXPECT_EQ(c.PessoaFisica, 0);
             EXPECT_EQ(c.Cgc, "45.997.418/0001-53");
             EXPECT_EQ(c.Nome, "Açúcar Ltda");
             EXPECT_EQ(c.Razaosocial, "Doces Açúcar");
         }},
        {"other type", {{"type", "2"}}, [](const TClientes& c) { EXPECT_EQ(c.PessoaFisica, 0); }},
        {"ten-digit phone",
         {{"phone", "1134567890"}, {"cellphone", "11987654321"}},
         [](const TClientes& c) { EXPECT_EQ(c.Telefone, "011 3456-7890"); }},
        {"empty phone, cellphone",
         {{"phone", ""}, {"cellphone", "11987654321"}},
         [](const TClientes& c) { EXPECT_EQ(c.Telefone, "011 98765-4321"); }},
        {"no name, company name",
         {{"name", ""}, {"company_name", "Doces Açúcar"}},
         [](const TClientes& c) { EXPECT_EQ(c.Nome + "|" + c.Razaosocial, "Doces Açúcar|Doces Açúcar"); }},
        {"phone without digits, cellphone",
         {{"phone", "-"}, {"cellphone", "(11) 98765-4321"}},
         [](const TClientes& c) { EXPECT_EQ(c.Telefone, "011 98765-4321"); }},
        {"no phone member",
         {{"cellphone", "11987654321"}},
         [](const TClientes& c) { EXPECT_EQ(c.Telefone, ""); }},
        {"no birth date",
         {{"birth_date", "0000-00-00"}},
         [](const TClientes& c) { EXPECT_EQ(c.DataNasc, 0); }},
        {"dates",
         {{"birth_date", "1980-02-29"},
          {"created", "2026-12-13 09:15:00"},
          {"modified", "2026-12-13 09:20:05"}},
         [](const TClientes& c) {
             EXPECT_EQ(c.DataNasc, EncodeDate(1980, 2, 29));
             EXPECT_EQ(DataHoraLoja(c.DataCadastro), "2026-12-13 09:15:00");
             EXPECT_EQ(DataHoraLoja(c.DataUltimaAtualizacao), "2026-12-13 09:20:05");
         }},
        {"texts",
         {{"rg", "MG-1"},
          {"gender", "F"},
          {"email", "a@b.com"},
          {"state_inscription", "ISENTO"},
          {"address", "Rua São Bento"},
          {"zip_code", "01010-000"},
          {"number", "12"},
          {"complement", "ap 3"},
          {"neighborhood", "Sé"},
          {"city", "São Paulo"},
          {"state", "SP"},
          {"country", "Brasil"}},
         [](const TClientes& c) {
             EXPECT_EQ(c.Rg + c.Sexo + c.Email + c.InscricaoEstadual, "MG-1Fa@b.comISENTO");
             EXPECT_EQ(c.Endereco + "|" + c.Cep + "|" + c.Numeroendereco + "|" + c.Complementoendereco + "|" +
                           c.Bairro + "|" + c.Cidade + "|" + c.Estado + "|" + c.Pais,
                       "Rua São Bento|01010-000|12|ap 3|Sé|São Paulo|SP|Brasil");
         }},
        {"null members are absent",
         {{"name", "Bia"}, {"email", nullptr}, {"phone", nullptr}},
         [](const TClientes& c) {
             EXPECT_EQ(c.Email, "");
             EXPECT_EQ(c.Telefone, "");
             EXPECT_EQ(c.Nome, "Bia");
         }},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        TClientes c;
        PreencheClienteDaLoja(caso.loja, c);
        caso.confere(c);
    }
    TClientes c;
    EXPECT_THROW(PreencheClienteDaLoja(json{{"created", "13/12/2026"}}, c), EConvertError);
}

TEST(ClienteDaLojaTest, FilterTimeIsTheLaterTimePlusOneSecond) {
    const TDateTime integracao = EncodeDateTime(2020, 3, 7, 10, 0, 0);
    const TDateTime clientes = EncodeDateTime(2020, 3, 6, 9, 0, 0);
    EXPECT_EQ(FiltroDaLista(integracao, clientes), "2020-03-07 10:00:01");
    EXPECT_EQ(FiltroDaLista(clientes, integracao), "2020-03-07 10:00:01");
    EXPECT_EQ(FiltroDaLista(clientes, clientes), "2020-03-06 09:00:01");
    EXPECT_EQ(FiltroDaLista(0, 0), "1899-12-30 00:00:01");
    EXPECT_EQ(FiltroDaLista(EncodeDateTime(2020, 12, 31, 23, 59, 59), 0), "2021-01-01 00:00:00");
}

TEST(ClienteDaLojaTest, StoreTextsReadAsDatesAndAmounts) {
    EXPECT_EQ(LeDataHoraLoja("2020-03-07 14:05:09"), EncodeDateTime(2020, 3, 7, 14, 5, 9));
    EXPECT_EQ(LeDataHoraLoja("2020-03-07 14:05"), EncodeDateTime(2020, 3, 7, 14, 5, 0));
    EXPECT_EQ(LeDataHoraLoja("2020-03-07"), EncodeDate(2020, 3, 7));
    for (const char* ruim :
         {"", "0000-00-00", "2020-02-30", "07/03/2020", "2020-03-07T14:05:09", "2020-03-07 25:00:00"})
        EXPECT_THROW(LeDataHoraLoja(ruim), EConvertError) << ruim;

    EXPECT_EQ(LeValorLoja("10.50").raw(), 105000);
    EXPECT_EQ(LeValorLoja("1.25").raw(), 12500);
    EXPECT_EQ(LeValorLoja("3").raw(), 30000);
    EXPECT_EQ(LeValorLoja("0.123456").raw(), 1235);
    EXPECT_EQ(LeValorLoja("-2.00005").raw(), -20001);
    for (const char* ruim : {"", "abc", "10,50", "1.2.3", "."})
        EXPECT_THROW(LeValorLoja(ruim), EConvertError) << ruim;
}

// ---- customers out ------------------------------------------------------------------------------

class ClientesEnvioTest : public ::testing::Test {
protected:
    // The store knows José (store id 1) and Luíza (77).
    void SetUp() override { run.prepara(); }
    std::string idLoja(int idCliente) {
        SqlCheck erp(run.erpPath);
        return erp.scalar("select ID_INTEGRACAOTERCEIROS from CLIENTES where ID_CLIENTE = " +
                          std::to_string(idCliente));
    }
    std::vector<sim::ReceivedRequest> enviados() const {
        std::vector<sim::ReceivedRequest> r;
        for (const auto& req : run.sim.requests())
            if (req.path.rfind("/web_api/customers", 0) == 0) r.push_back(req);
        return r;
    }

    SyncRun run;
};

TEST_F(ClientesEnvioTest, NewCustomersAreCreatedWithTheirIdWrittenBackAndUpdatedAfterwards) {
    // First run: the four active customers in counter order (1023, 1024, 1025, 1027).
    TClientesService servico;
    EXPECT_TRUE(servico.doEnviar());
    const std::string token = "?access_token=" + DataModule1().Login->Authentication();
    auto r = enviados();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].method + " " + r[0].target, "POST /web_api/customers" + token);
    EXPECT_EQ(r[1].method + " " + r[1].target, "PUT /web_api/customers/1" + token);
    EXPECT_EQ(r[2].method + " " + r[2].target, "POST /web_api/customers" + token);
    EXPECT_EQ(r[3].method + " " + r[3].target, "PUT /web_api/customers/77" + token);
    const json maria = json::parse(r[0].body);
    EXPECT_EQ(maria["name"], "Maria da Conceição Araújo");
    EXPECT_EQ(maria["cpf"], "52998224725");
    EXPECT_EQ(maria["type"], "0");
    EXPECT_EQ(json::parse(r[2].body)["type"], "1");
    EXPECT_EQ(idLoja(1), "5001");
    EXPECT_EQ(idLoja(3), "5002");
    EXPECT_EQ(run.chave("UltimaAtualizacaoClientes"), "1027");
    EXPECT_NE(run.console().find("\"id\":\"5001\""), std::string::npos) << "the create answer on the console";
    EXPECT_NE(run.console().find("\"message\":\"Updated\""), std::string::npos) << "the update answer";
    EXPECT_NE(run.console().find("\rEnviando 4 Clientes de 4 (100%)..."), std::string::npos);

    // Maria changes in the ERP: the next run updates her at her new store id.
    {
        SqlCheck erp(run.erpPath);
        erp.exec({"update CLIENTES set EMAIL = 'maria.araujo@exemplo.com.br' where ID_CLIENTE = 1"});
    }
    DataModule1().carregaConfigBaseCel();
    run.sim.clearRequests();
    TClientesService proxima;
    EXPECT_TRUE(proxima.doEnviar());
    // Only Maria: the other new customer's counter was moved only by its store id written back.
    r = enviados();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].method + " " + r[0].target, "PUT /web_api/customers/5001" + token);
    EXPECT_EQ(run.sim.record("customers", 5001).value()["email"], "maria.araujo@exemplo.com.br");
    EXPECT_EQ(run.sim.records("customers").size(), 4u);
}

TEST_F(ClientesEnvioTest, ARefusedCustomerIsRecordedWithTheStoresCausesAndThePassGoesOn) {
    // Another store customer already holds Maria's CPF: the store refuses her with status 422.
    run.sim.addRecord("customers", {{"name", "Outra Maria"}, {"cpf", "52998224725"}});
    TClientesService servico;
    EXPECT_FALSE(servico.doEnviar());
    EXPECT_EQ(enviados().size(), 4u) << "the customers after the refused one go in the same pass";
    EXPECT_EQ(run.chave("UltimaAtualizacaoClientes"), "1027");
    EXPECT_EQ(idLoja(1), "<null>");
    SqlCheck erp(run.erpPath);
    const auto erros = erp.rows("select TABELA, ID_TABELA, IDENTIFICACAO, MENSAGEM from ERROVALIDACAO");
    ASSERT_EQ(erros.size(), 1u);
    EXPECT_EQ(erros[0][0], "CLIENTES");
    EXPECT_EQ(erros[0][1], "1");
    EXPECT_EQ(erros[0][2], "Cliente: Maria da Conceição Araújo");
    // The causes as JSON text, as the ERP's text rendering stores it (without double quotes).
    EXPECT_EQ(erros[0][3].rfind("{Customer:{cpf:[", 0), 0u) << erros[0][3];
    EXPECT_NE(run.console().find("\nMaria da Conceição Araújo\n"), std::string::npos) << run.console();
}

TEST_F(ClientesEnvioTest, AnotherFailureKeepsTheCounterOfTheLastCustomerSent) {
    run.sim.serverErrorOnce("PUT", "/web_api/customers/1");
    TClientesService servico;
    const std::string mensagem = SyncRun::mensagemDe([&] { servico.doEnviar(); });
    EXPECT_EQ(mensagem.rfind("(UltimaAtualizacaoClientes: 1023: TComunicacao.put: Error 500: ", 0), 0u)
        << mensagem;
    EXPECT_EQ(run.chave("UltimaAtualizacaoClientes"), "1023");
    EXPECT_EQ(idLoja(1), "5001");
}

TEST_F(ClientesEnvioTest, AFirstRunWithoutActiveCustomersReportsTheFirstRunMessageAndGoesOn) {
    {
        SqlCheck erp(run.erpPath);
        erp.exec({"update CLIENTES set INATIVO = 1"});
    }
    TClientesService servico;
    EXPECT_FALSE(servico.doEnviar());
    EXPECT_EQ(
        DataModule1().Resumo.entradasDoLog(),
        std::vector<std::string>{"TClientesBaseDAO.carregaListaObj(). Não foi encontrados clientes para o "
                                 "Ravik Força Venda Web."});
    EXPECT_TRUE(enviados().empty());

    // With a watermark, no changed customer is simply nothing to send.
    DataModule1().Config().UltimaAtualizacaoClientes = 1027;
    EXPECT_TRUE(servico.doEnviar());
    EXPECT_EQ(run.chave("UltimaAtualizacaoClientes"), "0");
}

// ---- customers in -------------------------------------------------------------------------------

class ClientesImportacaoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The customers the store already had (José and Luíza) were created long before.
        json estado = run.sim.state();
        for (auto& c : estado["customers"]) c["created"] = c["modified"] = "2019-01-01 08:00:00";
        run.sim.loadState(estado);
        run.prepara();
        // The last import read everything up to 13/12/2026 10:00:00.
        config().UltimaAlteracaoClientes = EncodeDateTime(2026, 12, 13, 9, 0, 0);
        config().UltimaAlteracaoIntegracao = EncodeDateTime(2026, 12, 13, 10, 0, 0);
    }
    TConfiguracoes& config() { return DataModule1().Config(); }
    json cliente(const std::string& nome, const std::string& criado, json membros = json::object()) {
        membros["name"] = nome;
        membros["created"] = criado;
        if (!membros.contains("modified")) membros["modified"] = criado;
        return run.sim.addRecord("customers", membros);
    }
    std::vector<std::string> filtros() const {
        std::vector<std::string> r;
        for (const auto& req : run.sim.requests())
            if (req.path == "/web_api/customers") r.push_back(req.param("created"));
        return r;
    }
    std::vector<std::vector<std::string>> importados() {
        SqlCheck erp(run.erpPath);
        return erp.rows(
            "select ID_INTEGRACAOTERCEIROS, NOME from CLIENTES where ID_CLIENTE > 5 order by ID_CLIENTE");
    }
    bool importa() {
        TClientesService servico;
        return servico.doGetClientes();
    }
    // The next run: the sync state as the central database holds it.
    void proximaExecucao() {
        DataModule1().carregaConfigBaseCel();
        run.sim.clearRequests();
    }

    SyncRun run;
};

TEST_F(ClientesImportacaoTest, StoreCustomersAreImportedWithTheirMapping) {
    cliente("Ana Lúcia Gonçalves", "2026-12-13 11:00:00",
            {{"type", "0"},
             {"cpf", "86288366757"},
             {"cnpj", ""},
             {"company_name", ""},
             {"phone", "1134567890"},
             {"birth_date", "0000-00-00"},
             {"email", "ana@exemplo.com.br"},
             {"rg", "12.345.678-X"},
             {"address", "Rua São Bento"},
             {"number", "12"},
             {"complement", "ap 3"},
             {"neighborhood", "Sé"},
             {"city", "São Paulo"},
             {"state", "SP"},
             {"zip_code", "01010-000"},
             {"country", "Brasil"},
             {"modified", "2026-12-13 11:30:00"}});
    cliente("Açúcar & Cia Ltda", "2026-12-13 12:00:00",
            {{"type", "1"},
             {"cnpj", "45997418000153"},
             {"company_name", "Doceria Açúcar"},
             {"phone", ""},
             {"cellphone", "11987654321"},
             {"birth_date", "1980-02-29"},
             {"state_inscription", "110.042.490.114"}});
    EXPECT_TRUE(importa());

    SqlCheck erp(run.erpPath);
    const auto linhas = erp.rows(
        "select ID_CLIENTE, CODIGO, NOME, RAZAOSOCIAL, PESSOAFISICA, CPF, CGC, TELEFONE, DATANASC, "
        "DATACADASTRO, "
        "DATAULTIMAATUALIZACAO, EMAIL, ENDERECO, NUMEROENDERECO, COMPLEMENTOENDERECO, BAIRRO, CIDADE, "
        "ESTADO, CEP, "
        "PAIS, INSCRICAOESTADUAL, ID_INTEGRACAOTERCEIROS from CLIENTES where ID_CLIENTE > 5 order by "
        "ID_CLIENTE");
    ASSERT_EQ(linhas.size(), 2u) << run.console();
    EXPECT_EQ(linhas[0], (std::vector<std::string>{"6",
                                                   "6",
                                                   "Ana Lúcia Gonçalves",
                                                   "<null>",
                                                   "1",
                                                   "862.883.667-57",
                                                   "<null>",
                                                   "011 3456-7890",
                                                   "<null>",
                                                   "13/12/2026",
                                                   "13/12/2026",
                                                   "ana@exemplo.com.br",
                                                   "Rua São Bento",
                                                   "12",
                                                   "ap 3",
                                                   "Sé",
                                                   "São Paulo",
                                                   "SP",
                                                   "01010-000",
                                                   "Brasil",
                                                   "<null>",
                                                   "5001"}));
    EXPECT_EQ(linhas[1], (std::vector<std::string>{"7",
                                                   "7",
                                                   "Açúcar & Cia Ltda",
                                                   "Doceria Açúcar",
                                                   "0",
                                                   "<null>",
                                                   "45.997.418/0001-53",
                                                   "011 98765-4321",
                                                   "29/02/1980",
                                                   "13/12/2026",
                                                   "13/12/2026",
                                                   "<null>",
                                                   "<null>",
                                                   "<null>",
                                                   "<null>",
                                                   "<null>",
                                                   "<null>",
                                                   "<null>",
                                                   "<null>",
                                                   "<null>",
                                                   "110.042.490.114",
                                                   "5002"}));

    // The list, then each customer from its own address.
    const std::string token = DataModule1().Login->Authentication();
    const auto r = run.sim.requests();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].target, "/web_api/customers?access_token=" + token + "&created=2026-12-13%2010:00:01");
    EXPECT_EQ(r[1].target, "/web_api/customers/5001?access_token=" + token);
    EXPECT_EQ(r[2].target, "/web_api/customers/5002?access_token=" + token);

    const std::string console = run.console();
    for (const char* linha : {"jsArr.Size: 2\n", "Cliente: 0\n", "End point Clientes: 5001\n", "Cliente: 1\n",
                              "End point Clientes: 5002\n", "clientesOrbeloCorpList: 2\n",
                              "Service Clientes: 5001\nTClientes", "\rEnviando 2 Clientes de 2 (100%)..."})
        EXPECT_NE(console.find(linha), std::string::npos) << linha;

    // Keys: the first customer's modification time, then everything up to the second before the last
    // customer's own creation time.
    EXPECT_EQ(run.chave("UltimaAlteracaoClientes"), "13/12/2026 11:30:00");
    EXPECT_EQ(run.chave("UltimaAlteracaoIntegracao"), "13/12/2026 11:59:59");
    EXPECT_FALSE(DataModule1().transacaoAtiva());
}

// Maria (CPF) and the bakery (CNPJ) are in the ERP without a store id: the shoppers with their documents
// are linked to them, nothing else of them changed. José's CPF belongs to a customer already linked to
// store customer 1: a shopper with it is a conflict, recorded and neither imported nor linked.
TEST_F(ClientesImportacaoTest, AShopperWithTheDocumentOfAnErpCustomerIsLinkedToItNeverImportedTwice) {
    cliente("Maria C. Araújo", "2026-12-13 11:00:00", {{"type", "0"}, {"cpf", "529.982.247-25"}});
    cliente("Padaria S. João", "2026-12-13 11:00:01", {{"type", "1"}, {"cnpj", "11222333000181"}});
    // A person is known by the CPF alone: the CNPJ of a company the ERP has does not count.
    cliente("Pedro Souza", "2026-12-13 11:00:02",
            {{"type", "0"}, {"cpf", "111.222.333-96"}, {"cnpj", "11222333000181"}});
    // Known by its store id (Luíza, 77), although the CPF is new to the ERP.
    json estado = run.sim.state();
    for (auto& c : estado["customers"]) {
        if (c["id"] != 77) continue;
        c["created"] = c["modified"] = "2026-12-13 11:00:03";
        c["cpf"] = "987.654.321-00";
    }
    run.sim.loadState(estado);
    cliente("J. A. D'Ávila", "2026-12-13 11:00:04", {{"type", "0"}, {"cpf", "11144477735"}});
    const char* kDados =
        "select ID_CLIENTE, CODIGO, NOME, RAZAOSOCIAL, CPF, CGC, TELEFONE, EMAIL, DATANASC, ENDERECO, CIDADE "
        "from CLIENTES where ID_CLIENTE <= 5 order by ID_CLIENTE";
    const auto antes = [&] { return SqlCheck(run.erpPath).rows(kDados); }();

    EXPECT_TRUE(importa());
    EXPECT_EQ(importados(), (std::vector<std::vector<std::string>>{{"5003", "Pedro Souza"}}));
    SqlCheck erp(run.erpPath);
    EXPECT_EQ(erp.rows(kDados), antes) << "an existing customer is never updated";
    EXPECT_EQ(erp.rows("select ID_CLIENTE, ID_INTEGRACAOTERCEIROS from CLIENTES where ID_CLIENTE in (1, 2, 3, 5) "
                       "order by 1"),
              (std::vector<std::vector<std::string>>{{"1", "5001"}, {"2", "1"}, {"3", "5002"}, {"5", "77"}}));
    const auto erros = erp.rows("select TABELA, ID_TABELA, IDENTIFICACAO, MENSAGEM from ERROVALIDACAO");
    ASSERT_EQ(erros.size(), 1u);
    EXPECT_EQ(erros[0][0], "CLIENTES");
    EXPECT_EQ(erros[0][1], "5004");
    EXPECT_EQ(erros[0][2], "Cliente da loja: 5004");
    EXPECT_EQ(erros[0][3],
              "O CPF 111.444.777-35 já é do cliente 2 do ERP, ligado ao cliente 1 da loja: este cliente da loja "
              "não foi importado nem ligado.");

    // The links are the import's own writes: the customers go back to the store only when the ERP
    // changes them.
    const std::string contador = erp.scalar("select ULTIMAATUALIZACAO from CLIENTES where ID_CLIENTE = 1");
    EXPECT_TRUE(EscritasProprias().contem(std::stoi(contador)));
    // The one known by its store id is recognised from the list: its detail is not asked for.
    for (const auto& req : run.sim.requests()) EXPECT_NE(req.path, "/web_api/customers/77");
    EXPECT_NE(run.console().find("Cliente 77 da loja já está no ERP: ignorado.\n"), std::string::npos);
}

TEST_F(ClientesImportacaoTest, APassWithNothingNewWritesOnlyItsWatermark) {
    config().UltimaAlteracaoIntegracao = EncodeDateTime(2020, 3, 7, 10, 0, 0);
    config().UltimaAlteracaoClientes = EncodeDateTime(2020, 3, 6, 9, 0, 0);
    const std::string clientesAntes = run.chave("UltimaAlteracaoClientes");
    EXPECT_TRUE(importa());
    EXPECT_EQ(filtros(), (std::vector<std::string>{"2020-03-07 10:00:01"}));
    EXPECT_EQ(run.chave("UltimaAlteracaoClientes"), clientesAntes);
    // Nothing listed: the watermark stays where it was (this machine's clock plays no part).
    EXPECT_EQ(run.chave("UltimaAlteracaoIntegracao"), "07/03/2020 10:00:00");
    EXPECT_NE(run.console().find("clientesOrbeloCorpList: 0\n"), std::string::npos);

    // Equal times: the customers' own time plus one second.
    config().UltimaAlteracaoIntegracao = config().UltimaAlteracaoClientes =
        EncodeDateTime(2020, 3, 6, 9, 0, 0);
    run.sim.clearRequests();
    EXPECT_TRUE(importa());
    EXPECT_EQ(filtros(), (std::vector<std::string>{"2020-03-06 09:00:01"}));
}

TEST_F(ClientesImportacaoTest, PagesContinueFromTheLastListedSecondAndPageThroughASecondLongerThanAPage) {
    // Pages of two; three customers share one second, across a page boundary. Page numbers are not among
    // the store's published requests: this store offers them (the simulator's paging extra).
    run.sim.setPageSize(2);
    run.sim.setExtras({false, true, false, false});
    cliente("Cliente A", "2026-12-13 11:00:00", {{"cpf", "11111111111"}, {"type", "0"}});
    cliente("Cliente B", "2026-12-13 11:00:05", {{"cpf", "22222222222"}, {"type", "0"}});
    cliente("Cliente C", "2026-12-13 11:00:05", {{"cpf", "33333333333"}, {"type", "0"}});
    cliente("Cliente D", "2026-12-13 11:00:05", {{"cpf", "44444444444"}, {"type", "0"}});
    cliente("Cliente E", "2026-12-13 11:00:09", {{"cpf", "55555555555"}, {"type", "0"}});
    EXPECT_TRUE(importa());
    // The second page starts at B's own second, so C is not skipped; that page lies within its filter's
    // second, so the next one is the same filter's second page.
    std::vector<std::string> pedidos;
    for (const auto& req : run.sim.requests())
        if (req.path == "/web_api/customers")
            pedidos.push_back(req.param("created") + " p" + (req.param("page").empty() ? "1" : req.param("page")));
    EXPECT_EQ(pedidos, (std::vector<std::string>{"2026-12-13 10:00:01 p1", "2026-12-13 11:00:05 p1",
                                                 "2026-12-13 11:00:05 p2"}));
    EXPECT_EQ(importados(),
              (std::vector<std::vector<std::string>>{{"5001", "Cliente A"},
                                                     {"5002", "Cliente B"},
                                                     {"5003", "Cliente C"},
                                                     {"5004", "Cliente D"},
                                                     {"5005", "Cliente E"}}))
        << "B listed twice, imported once";
    // The store's own time of the last customer, less one second: that second is read again next time.
    EXPECT_EQ(run.chave("UltimaAlteracaoIntegracao"), "13/12/2026 11:00:08");

    // A store that does not give the page asked for: what it gave is imported, one log entry names the
    // second, and the import goes on past it (the step never stops on it).
    proximaExecucao();
    cliente("Cliente F", "2026-12-13 11:00:20", {{"cpf", "66666666666"}, {"type", "0"}});
    cliente("Cliente G", "2026-12-13 11:00:20", {{"cpf", "77777777777"}, {"type", "0"}});
    cliente("Cliente H", "2026-12-13 11:00:20", {{"cpf", "88888888888"}, {"type", "0"}});
    run.sim.failNth("GET", "/web_api/customers", 3, 200,
                    R"({"Customers": [], "paging": {"total": 3, "page": 1, "offset": 0, "limit": 2}})");
    test::WriteFile(run.pasta / "log.txt", "");
    EXPECT_TRUE(importa());
    EXPECT_EQ(test::LogMessages(run.pasta / "log.txt"),
              std::vector<std::string>{
                  "A loja não pagina a lista Customers (não devolveu a página 2 pedida): os registros do horário "
                  "2026-12-13 11:00:20 além dos que ela devolveu podem não ter sido lidos; a sincronização segue a "
                  "partir do segundo seguinte. Confira na loja os registros desse horário."});
    EXPECT_EQ(run.chave("UltimaAlteracaoIntegracao"), "13/12/2026 11:00:20");
    EXPECT_EQ(importados().size(), 7u) << "F and G, which the store gave";
}

TEST_F(ClientesImportacaoTest, ACustomerCreatedInTheStoreDuringAPassIsImportedByTheNextRun) {
    cliente("Cliente A", "2026-12-13 11:00:00", {{"cpf", "11111111111"}, {"type", "0"}});
    RelogioQueAnda relogio(SyncRun::Agora());
    ScopedClock guarda(relogio);
    bool criado = false;
    relogio.aoLer = [&](TDateTime agora) {
        // The first reading of the clock after the store answered the list.
        if (criado || filtros().empty()) return;
        cliente("Cliente B", DataHoraLoja(agora), {{"cpf", "22222222222"}, {"type", "0"}});
        criado = true;
    };
    EXPECT_TRUE(importa());
    ASSERT_TRUE(criado);
    EXPECT_EQ(importados().size(), 1u);

    proximaExecucao();
    EXPECT_TRUE(importa());
    EXPECT_EQ(importados(),
              (std::vector<std::vector<std::string>>{{"5001", "Cliente A"}, {"5002", "Cliente B"}}));
}

TEST_F(ClientesImportacaoTest, ACustomerTheErpCannotHoldIsSetAsideAndTheOthersComeIn) {
    cliente("Cliente A", "2026-12-13 11:00:00", {{"cpf", "11111111111"}, {"type", "0"}});
    // A state that does not fit ESTADO's two characters, and a birth date that does not read.
    cliente("Cliente B", "2026-12-13 11:00:01",
            {{"cpf", "22222222222"}, {"type", "0"}, {"state", "São Paulo"}});
    cliente("Cliente C", "2026-12-13 11:00:02",
            {{"cpf", "33333333333"}, {"type", "0"}, {"birth_date", "31/02/1990"}});
    cliente("Cliente D", "2026-12-13 11:00:03", {{"cpf", "44444444444"}, {"type", "0"}});
    // Free texts longer than their columns are cut, not refused.
    std::string longo;
    for (int i = 0; i < 60; ++i) longo += "Conceição ";
    cliente(longo, "2026-12-13 11:00:04",
            {{"cpf", "55555555555"}, {"type", "0"}, {"city", longo}, {"address", longo}, {"neighborhood", longo}});

    EXPECT_TRUE(importa());

    SqlCheck erp(run.erpPath);
    const auto cortado = erp.rows(
        "select ID_INTEGRACAOTERCEIROS, NOME, CIDADE, ENDERECO, BAIRRO from CLIENTES where ID_CLIENTE > 5 "
        "and ID_INTEGRACAOTERCEIROS = 5005");
    ASSERT_EQ(cortado.size(), 1u);
    for (size_t i = 1; i < cortado[0].size(); ++i) {
        EXPECT_FALSE(cortado[0][i].empty());
        EXPECT_LT(cortado[0][i].size(), longo.size());
        EXPECT_EQ(longo.rfind(cortado[0][i], 0), 0u) << cortado[0][i];
    }
    EXPECT_EQ(erp.scalar("select char_length(NOME) - f.RDB$CHARACTER_LENGTH from CLIENTES, RDB$RELATION_FIELDS rf "
                         "join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                         "where rf.RDB$RELATION_NAME = 'CLIENTES' and rf.RDB$FIELD_NAME = 'NOME' "
                         "and ID_INTEGRACAOTERCEIROS = 5005"),
              "0")
        << "cut to the column's length";
    erp.exec({"delete from CLIENTES where ID_INTEGRACAOTERCEIROS = 5005"});
    EXPECT_EQ(importados(),
              (std::vector<std::vector<std::string>>{{"5001", "Cliente A"}, {"5004", "Cliente D"}}));
    const auto erros =
        erp.rows("select TABELA, ID_TABELA, IDENTIFICACAO, MENSAGEM from ERROVALIDACAO order by 1, 2");
    ASSERT_EQ(erros.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(erros[0].begin(), erros[0].begin() + 3),
              (std::vector<std::string>{"CLIENTES", "5002", "Cliente da loja: 5002"}));
    EXPECT_EQ(erros[0][3].rfind("TClientesBaseDAO.salvar(obj: TClientes): ", 0), 0u) << erros[0][3];
    EXPECT_EQ(std::vector<std::string>(erros[1].begin(), erros[1].begin() + 3),
              (std::vector<std::string>{"CLIENTES", "5003", "Cliente da loja: 5003"}));
    EXPECT_NE(erros[1][3].find("31/02/1990"), std::string::npos) << erros[1][3];
    EXPECT_EQ(DataModule1().Resumo.totalIgnorados(), 2);
    EXPECT_FALSE(DataModule1().transacaoAtiva());
    EXPECT_EQ(run.chave("UltimaAlteracaoIntegracao"), "13/12/2026 11:00:03")
        << "the pass's watermark passes them";

    // The next run neither lists them again nor records them again.
    proximaExecucao();
    EXPECT_TRUE(importa());
    EXPECT_EQ(erp.scalar("select count(*) from ERROVALIDACAO"), "2");
}

// A customer set aside is read again by its id on each later run: imported once it can be; given up on
// (one log entry, one row) when the store no longer has it, or when it is still refused 30 days on.
TEST_F(ClientesImportacaoTest, ACustomerSetAsideIsTriedAgainByItsIdUntilItComesInOrIsGivenUp) {
    const auto estado = [&](long long id, const std::string& uf) {
        json st = run.sim.state();
        for (auto& c : st["customers"])
            if (c["id"] == id) c["state"] = uf;
        run.sim.loadState(st);
    };
    const long long corrigido = cliente("Corrigido", "2026-12-13 11:00:00",
                                        {{"cpf", "11111111111"}, {"type", "0"}, {"state", "Sao Paulo"}})["id"];
    const long long apagado = cliente("Apagado", "2026-12-13 11:00:01",
                                      {{"cpf", "22222222222"}, {"type", "0"}, {"state", "Sao Paulo"}})["id"];
    const long long teimoso = cliente("Teimoso", "2026-12-13 11:00:02",
                                      {{"cpf", "33333333333"}, {"type", "0"}, {"state", "Sao Paulo"}})["id"];
    EXPECT_TRUE(importa());
    SqlCheck erp(run.erpPath);
    EXPECT_EQ(erp.scalar("select count(*) from ERROVALIDACAO"), "3");

    // The shopper corrects the state; another customer is deleted in the store.
    estado(corrigido, "SP");
    json st = run.sim.state();
    auto& lista = st["customers"];
    for (auto it = lista.begin(); it != lista.end(); ++it)
        if ((*it)["id"] == apagado) {
            lista.erase(it);
            break;
        }
    run.sim.loadState(st);
    proximaExecucao();
    DataModule1().Resumo.limpa();
    EXPECT_TRUE(importa());
    EXPECT_EQ(importados(), (std::vector<std::vector<std::string>>{{std::to_string(corrigido), "Corrigido"}}));
    const std::string fim = "O cliente " + std::to_string(apagado) + " da loja não está mais na loja (a loja "
                            "respondeu 404 ao pedir o cliente " + std::to_string(apagado) +
                            ") e não será mais tentado.";
    EXPECT_EQ(erp.rows("select ID_TABELA, IDENTIFICACAO, MENSAGEM from ERROVALIDACAO where ID_ERROVALIDACAO > 3"),
              (std::vector<std::vector<std::string>>{
                  {std::to_string(apagado), "Cliente da loja não importado: " + std::to_string(apagado), fim}}));
    EXPECT_EQ(test::LogMessages(run.pasta / "log.txt"), std::vector<std::string>{fim});
    EXPECT_TRUE(DataModule1().Resumo.vazio()) << "nothing new set aside";

    // 30 days on, the one still refused has its last attempt and is given up on; then nothing is read.
    run.relogio.advanceSeconds(31 * 86400.0);
    proximaExecucao();
    EXPECT_TRUE(importa());
    const auto ultimo = erp.rows("select IDENTIFICACAO, MENSAGEM from ERROVALIDACAO where ID_ERROVALIDACAO > 4");
    ASSERT_EQ(ultimo.size(), 1u);
    EXPECT_EQ(ultimo[0][0], "Cliente da loja não importado: " + std::to_string(teimoso));
    EXPECT_EQ(ultimo[0][1].rfind("O cliente " + std::to_string(teimoso) +
                                     " da loja não pôde ser importado em 30 dias de tentativas e não será mais "
                                     "tentado; se for o caso, cadastre-o no ERP à mão (um pedido dele na loja faz "
                                     "com que seja lido de novo). Último motivo: TClientesBaseDAO.salvar",
                                 0),
              0u)
        << ultimo[0][1];
    // Listed again (the newest customer's second is always listed again), it is not recorded again.
    proximaExecucao();
    EXPECT_TRUE(importa());
    EXPECT_EQ(erp.scalar("select count(*) from ERROVALIDACAO"), "5");

    EXPECT_EQ(erp.scalar("select count(*) from CLIENTES where ID_INTEGRACAOTERCEIROS = " + std::to_string(corrigido)),
              "1");
}

TEST_F(ClientesImportacaoTest, AnAnswerThatIsNotAListEndsTheStep) {
    // A store answer that is not a customer list.
    run.sim.failNth("GET", "/web_api/customers", 1, 200, "0");
    EXPECT_EQ(
        SyncRun::mensagemDe([&] { importa(); }),
        "TClientesService.doGetClientes: TClientesEndPoint.doGetClientesOrbelo: a lista de clientes da loja "
        "não é um objeto JSON (é um número)");
}

}  // namespace
}  // namespace orbelo
