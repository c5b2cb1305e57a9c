// The store configuration flow against copies of the fixture databases and the store simulator: what
// is pushed and when, the body with the unscrambled password, the missing values, and the store's
// refusals and failures.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "db/FDRavikQuery.h"
#include "db/FbDatabase.h"
#include "support/SyncRun.h"
#include "sync/untConfigService.h"

namespace orbelo {
namespace {

using test::SqlCheck;
using test::SyncRun;

// The number written into DADOS3 and expected back in the pushed body.
constexpr const char* kWhatsApp = "+55 11 98765-4321";
// The text form of a zero watermark, the TDateTime epoch, as it reads once a write has turned the
// initial "0" into text.
constexpr const char* kMarcaInicial = "30/12/1899 00:00:00";

// The ERP's scrambler, the inverse of the unscrambler: what the ERP stores for a password.
std::string Embaralha(const std::string& texto, uint32_t chave, uint32_t mult, uint32_t soma) {
    // Each byte is XORed with the low byte of the key, and the key then advances using the
    // scrambled byte, wrapping modulo 2^32 as uint32_t. With key 1234 the first byte is XORed with
    // 210 (1234 & 0xFF).
    std::string saida;
    for (unsigned char c : texto) {
        const auto e = static_cast<unsigned char>(c ^ (chave & 0xFFu));
        saida.push_back(static_cast<char>(e));
        chave = (chave + e) * mult + soma;
    }
    return saida;
}

void GravaSenha(SqlCheck& erp, const std::string& bytes) {
    db::TFDRavikQuery q(erp.connection());
    // Unlike SqlCheck::exec, parameter checking stays on here, so :p is bound and the raw
    // scrambled bytes reach the column without any text conversion.
    q.SQL.Add("update DADOS set SENHASMTP = :p");
    q.ParamByName("p").SetBytes(bytes);
    q.ExecSQL();
}

class ConfigFlowTest : public ::testing::Test {
protected:
    // A configuration row changed on 07/03/2020 14:05:09, with a WhatsApp number.
    TDataModule1& preparaComConfiguracao() {
        return run.prepara([](SqlCheck& erp) {
            erp.exec({"update DADOS set DATAATUALIZACAO = '2020-03-07 14:05:09'",
                      std::string("update DADOS3 set WHATSAPPFORCAVENDAWEB = '") + kWhatsApp + "'"});
        });
    }
    bool envia() {
        TConfigService servico;
        return servico.doEnviarDados();
    }
    // Rereads the watermark from the sync-state table, as the next run would, so the in-memory
    // value matches what the last push wrote.
    void recarregaMarca() { DataModule1().carregaConfigBaseCel(); }
    void mudaData(const std::string& quando) {
        SqlCheck erp(run.erpPath);
        erp.exec({"update DADOS set DATAATUALIZACAO = '" + quando + "'"});
    }
    std::vector<std::vector<std::string>> errosValidacao() {
        SqlCheck erp(run.erpPath);
        return erp.rows("select TABELA, ID_TABELA, IDENTIFICACAO, MENSAGEM from ERROVALIDACAO");
    }

    SyncRun run;
};

TEST_F(ConfigFlowTest, PushedOncePerChangeOfItsDateTimeToTheSecond) {
    run.prepara();
    // After the upgrade the row has no date yet: nothing to send.
    EXPECT_TRUE(envia());
    EXPECT_TRUE(run.pedidos().empty());

    // Only the date is changed here; the WhatsApp number is set next because the test started from
    // the plain prepara().
    mudaData("2020-03-07 14:05:09");
    SqlCheck(run.erpPath)
        .exec({std::string("update DADOS3 set WHATSAPPFORCAVENDAWEB = '") + kWhatsApp + "'"});
    EXPECT_TRUE(envia());
    ASSERT_EQ(run.pedidos(), std::vector<std::string>{"POST /web_api/config/"});
    EXPECT_EQ(run.chave(kChaveConfiguracao), "07/03/2020 14:05:09");
    EXPECT_EQ(run.chave("DataUltimaSincronizacao"), "13/12/2026 14:05:33");
    EXPECT_NE(run.console().find(R"("message":"OK")"), std::string::npos) << run.console();

    // The next runs: unchanged, then changed within the same second, then changed a minute later.
    recarregaMarca();
    run.sim.clearRequests();
    EXPECT_TRUE(envia());
    // Milliseconds within the same second as the watermark: compared to the second, this counts as
    // unchanged.
    mudaData("2020-03-07 14:05:09.7000");
    EXPECT_TRUE(envia());
    EXPECT_TRUE(run.pedidos().empty());
    EXPECT_EQ(run.chave(kChaveConfiguracao), "07/03/2020 14:05:09");

    mudaData("2020-03-07 14:06:10");
    EXPECT_TRUE(envia());
    EXPECT_EQ(run.pedidos(), std::vector<std::string>{"POST /web_api/config/"});
    EXPECT_EQ(run.chave(kChaveConfiguracao), "07/03/2020 14:06:10");
    // No transaction is left open after the pushes.
    EXPECT_FALSE(DataModule1().transacaoAtiva());
}

TEST_F(ConfigFlowTest, BodyCarriesTheUnscrambledPasswordDecimalPlacesWhatsAppAndContract) {
    preparaComConfiguracao();
    ASSERT_TRUE(envia());
    const auto pedidos = run.sim.requests();
    ASSERT_EQ(pedidos.size(), 1u);
    // Members in this order, the token only in the Authorization header.
    EXPECT_EQ(pedidos[0].body,
              R"({"id_dado":1,"usuariosmtp":"loja@serraazul.com.br","senhasmtp":"smtpazul@100","precisao":2,)"
              R"("whatsappforcavendaweb":"+55 11 98765-4321","dataatualizacao":"2020-03-07T14:05:09.000Z",)"
              R"("contrato":"C123"})");
    EXPECT_EQ(pedidos[0].target, "/web_api/config/");
    // The bearer value must be the login token currently held, and only the header carries it.
    EXPECT_EQ(pedidos[0].header("Authorization"), "Bearer " + DataModule1().Login->Authentication());
    // The store keeps the unscrambled fixture password.
    EXPECT_EQ(run.sim.config()["senhasmtp"], test::fixture::kSmtpPassword);
}

TEST_F(ConfigFlowTest, PasswordIsReadInTheErpCodePageAndNeedsTheScramblerKeys) {
    TDataModule1& dm = preparaComConfiguracao();
    {
        SqlCheck erp(run.erpPath);
        // "senhaçã" in WIN1252, scrambled with the fixture's keys.
        GravaSenha(erp, Embaralha("senha\xE7\xE3", 1234, 5678, 9012));
    }
    TDadosDAO dao;
    // The bytes are read back in the ERP's WIN1252 code page and unscrambled into this text.
    EXPECT_EQ(dao.GetSenhaSmtp(), "senhaçã");
    EXPECT_EQ(dao.GetUserSmtp(), test::fixture::kSmtpUser);
    EXPECT_EQ(TDados2DAO().carregaCasasDecimais(), 2);
    EXPECT_EQ(TDados3DAO().GetWhatsApp(), kWhatsApp);

    // Without the keys no password can be read: the setting is named rather than the password
    // reported missing.
    unsetenv("ORBELO_SCRAMBLER_KEYS");
    // Thrown as an error, not returned as false, and with no request sent.
    const std::string erro = SyncRun::mensagemDe([&] { envia(); });
    EXPECT_NE(erro.find("ORBELO_SCRAMBLER_KEYS"), std::string::npos) << erro;
    EXPECT_NE(erro.find("ScramblerKeys"), std::string::npos) << erro;
    EXPECT_TRUE(run.pedidos().empty());
    EXPECT_FALSE(dm.transacaoAtiva());
}

TEST_F(ConfigFlowTest, AMissingValueHoldsBackTheStepWithOneNoticeNamingIt) {
    struct Caso {
        std::vector<std::string> comandos;
        const char* faltam;
    };
    const Caso casos[] = {
        {{"update DADOS set USUARIOSMTP = null"},
         "Não há UsuarioSmtp vinculado no RavikTi para venda no Orbelo. "},
        {{"update DADOS set USUARIOSMTP = ''"},
         "Não há UsuarioSmtp vinculado no RavikTi para venda no Orbelo. "},
        {{"update DADOS set SENHASMTP = null"},
         "Não há SenhaSmtp vinculada no RavikTi para venda no Orbelo. "},
        {{"update DADOS3 set WHATSAPPFORCAVENDAWEB = null"},
         "Não há WhatsApp vinculada no RavikTi para venda no Orbelo. "},
        {{"update DADOS set SENHASMTP = null", "update DADOS3 set WHATSAPPFORCAVENDAWEB = null"},
         "Não há SenhaSmtp vinculada no RavikTi para venda no Orbelo. "
         "Não há WhatsApp vinculada no RavikTi para venda no Orbelo. "},
    };
    preparaComConfiguracao();
    SqlCheck erp(run.erpPath);
    // Each case first restores complete user, password and WhatsApp values, so only that case's
    // commands take values away.
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.faltam);
        erp.exec({"update DADOS set USUARIOSMTP = 'loja@serraazul.com.br'",
                  std::string("update DADOS3 set WHATSAPPFORCAVENDAWEB = '") + kWhatsApp + "'"});
        GravaSenha(erp, Embaralha(test::fixture::kSmtpPassword, 1234, 5678, 9012));
        for (const auto& comando : caso.comandos) erp.exec({comando});
        // Cleared so that only this case's single notice is compared.
        DataModule1().Resumo.limpa();
        EXPECT_FALSE(envia());
        EXPECT_EQ(
            DataModule1().Resumo.entradasDoLog(),
            std::vector<std::string>{std::string(caso.faltam) +
                                     "A configuração da loja não foi enviada; as outras etapas seguem."});
        EXPECT_TRUE(run.pedidos().empty());
        // "0" is the watermark still unwritten, so the same settings are considered again on the
        // next run.
        EXPECT_EQ(run.chave(kChaveConfiguracao), "0") << "tried again on the next run";
        EXPECT_FALSE(DataModule1().transacaoAtiva());
    }
}

TEST_F(ConfigFlowTest, ValidationRefusalIsRecordedAndReturnsFalse) {
    preparaComConfiguracao();
    size_t linhas = 0;
    for (int status : {400, 412, 422}) {
        SCOPED_TRACE(status);
        // Zeroing the in-memory watermark makes the same settings count as changed, so each status
        // gets its own push.
        DataModule1().Config().DataUltimaAtualizacaoConfiguracao = 0;
        const std::string corpo = R"({"msg":"SMTP recusado )" + std::to_string(status) + R"("})";
        // Only the first matching POST fails, answering with this status and body.
        run.sim.failNth("POST", "/web_api/config/?", 1, status, corpo);
        EXPECT_FALSE(envia());
        // The watermark passes the refused settings.
        EXPECT_EQ(run.chave(kChaveConfiguracao), "07/03/2020 14:05:09");
        const auto erros = errosValidacao();
        // One ERROVALIDACAO row is added per refused push and none is removed, so the count grows
        // by one for each status.
        ASSERT_EQ(erros.size(), ++linhas);
        // The store's answer is the message; the text literal of the insert drops its double quotes.
        const std::string mensagem = "{msg:SMTP recusado " + std::to_string(status) + "}";
        EXPECT_EQ(erros.back(),
                  (std::vector<std::string>{"DADOS", "1", "Erro no envio dos dados Smtp ", mensagem}));
    }
    EXPECT_FALSE(DataModule1().transacaoAtiva());

    // Unchanged, they are neither sent nor recorded again; changed in the ERP, they go again.
    recarregaMarca();
    run.sim.clearRequests();
    // The unchanged settings return true with no request and no new error row.
    EXPECT_TRUE(envia());
    EXPECT_TRUE(run.sim.requests().empty());
    EXPECT_EQ(errosValidacao().size(), linhas);
    mudaData("2020-03-08 09:00:00");
    EXPECT_TRUE(envia());
    // The later ERP date is pushed and becomes the watermark.
    EXPECT_EQ(run.chave(kChaveConfiguracao), "08/03/2020 09:00:00");
}

TEST_F(ConfigFlowTest, OtherRefusalsAndFailuresAreRaisedAfterRewritingTheWatermarkInForce) {
    struct Caso {
        int status;
        const char* inicio;
    };
    const Caso casos[] = {
        {500, "(DataUltimaAtualizacaoConfiguracao: 30/12/1899 00:00:00: TComunicacao.post: "},
    };
    preparaComConfiguracao();
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.status);
        run.sim.failNth("POST", "/web_api/config/?", 1, caso.status);
        const std::string erro = SyncRun::mensagemDe([&] { envia(); });
        // The message must start with this prefix, which names the watermark and its value in
        // force before the failed post.
        EXPECT_EQ(erro.rfind(caso.inicio, 0), 0u) << erro;
        // The old watermark, now in its text form, and the stamp of the write.
        EXPECT_EQ(run.chave(kChaveConfiguracao), kMarcaInicial);
        EXPECT_EQ(run.chave("DataUltimaSincronizacao"), "13/12/2026 14:05:33");
    }
    // A server error adds no validation row; only the refusals of the previous test do.
    EXPECT_TRUE(errosValidacao().empty());

    // The store unreachable: a transport failure, handled the same way.
    run.sim.stop();
    const std::string erro = SyncRun::mensagemDe([&] { envia(); });
    EXPECT_EQ(erro.rfind("(DataUltimaAtualizacaoConfiguracao: 30/12/1899 00:00:00: ", 0), 0u) << erro;
}

TEST_F(ConfigFlowTest, PushedButTheKeyCannotBeWrittenReportsTheNewWatermark) {
    TDataModule1& dm = preparaComConfiguracao();
    // The push still succeeds, but the sync-state database cannot be opened, so writing the key
    // fails afterwards.
    dm.BaseCel = (run.pasta / "NAO-EXISTE.FDB").string();
    const std::string erro = SyncRun::mensagemDe([&] { envia(); });
    // Unlike the failures above, the message carries the new watermark of the settings just
    // pushed, since the store already holds them.
    EXPECT_EQ(erro, "(DataUltimaAtualizacaoConfiguracao: 07/03/2020 14:05:09: Erro ao conectar ao baseCel");
    EXPECT_EQ(run.pedidos().size(), 1u);
}

TEST_F(ConfigFlowTest, RefusedTokenIsRenewedAndTheSamePostRepeated) {
    TDataModule1& dm = preparaComConfiguracao();
    const std::string antigo = dm.Login->Authentication();
    // Only the first config POST is answered as unauthorized.
    run.sim.unauthorizedOnce("POST", "/web_api/config/?");
    EXPECT_TRUE(envia());
    const auto pedidos = run.sim.requests();
    // Filtered on the config path, so any login request made to renew the token is left out of
    // this comparison.
    ASSERT_EQ(run.pedidos("/web_api/config"),
              (std::vector<std::string>{"POST /web_api/config/", "POST /web_api/config/"}));
    const auto& primeiro = pedidos.front();
    const auto& ultimo = pedidos.back();
    EXPECT_EQ(primeiro.header("Authorization"), "Bearer " + antigo);
    EXPECT_NE(dm.Login->Authentication(), antigo);
    EXPECT_EQ(ultimo.header("Authorization"), "Bearer " + dm.Login->Authentication());
    // The repeated POST carries the same body as the refused one; only the token differs.
    EXPECT_EQ(ultimo.body, primeiro.body);
    EXPECT_EQ(ultimo.target, "/web_api/config/");
    EXPECT_EQ(run.chave(kChaveConfiguracao), "07/03/2020 14:05:09");
}

}  // namespace
}  // namespace orbelo
