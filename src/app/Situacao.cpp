/*
 * Builds the "--status" report while only reading: the settings file's [Config] and [Acesso]
 * sections, brief reads of the central and company databases, the program's journal of creates,
 * the run lock's note and the scheduled task. Each database part sits in its own try, so one
 * source that cannot be read prints "não foi possível ler" and the report goes on. The exit code
 * comes only from the settings file's last-cycle time and interval: 0 when the last cycle is
 * within three intervals, 1 otherwise or when no settings file exists.
 */
#include "app/Situacao.h"

#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/untTarefaAgendada.h"
#include "core/Clock.h"
#include "core/Format.h"
#include "core/ProgramFolder.h"
#include "core/Settings.h"
#include "core/Version.h"
#include "core/untConfigFile.h"
#include "db/FDRavikQuery.h"
#include "db/FbDatabase.h"
#include "db/untBaseDao.h"
#include "db/untEstadoPrograma.h"
#include "db/untIdsLojaPendentes.h"
#include "db/untIdentidadeEmpresa.h"
#include "platform/LockProbe.h"

namespace orbelo {

namespace {

// The file is read whole, in binary mode, so the run lock's note comes back with its bytes as they
// are.
std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A text date of the settings file, or nothing when it is empty or unreadable.
bool LeDataHora(const std::string& texto, TDateTime& valor) {
    // Blank text returns false without parsing, and so does text that cannot be parsed; in both
    // cases `valor` is left as it was.
    if (Trim(texto).empty()) return false;
    try {
        valor = StrToDateTime(Trim(texto));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string Duracao(double minutos) {
    // The result is always rounded down: 119.9 gives "119 min", 150 gives "2 h", and 4500 (over
    // two days) gives "3 dias".
    if (minutos < 120) return std::to_string(static_cast<long long>(std::floor(minutos))) + " min";
    if (minutos < 2880) return std::to_string(static_cast<long long>(std::floor(minutos / 60))) + " h";
    return std::to_string(static_cast<long long>(std::floor(minutos / 1440))) + " dias";
}

// The first line of an error message (database errors span several).
std::string PrimeiraLinha(const std::string& texto) {
    // When the text has no newline, find gives npos and substr keeps the whole text.
    return Trim(texto.substr(0, texto.find('\n')));
}

db::ConnectionParams Parametros(const std::string& caminho, const std::string& usuario) {
    db::ConnectionParams params;
    params.database = caminho;
    params.user = usuario;
    // The password and the character set come from Settings, the same source the synchronisation
    // uses.
    params.password = Settings::DbPassword();
    params.charset = Settings::DbCharset();
    params.dialect = 1;
    params.lockTimeoutSeconds = 5;
    return params;
}

std::string Escalar(db::Connection& conexao, const std::string& sql) {
    db::TFDRavikQuery q(conexao);
    q.ParamCheck = false;
    q.SQL.SetText(sql);
    q.Open();
    // Gives the first column of the first row, or "" when the query returns no row.
    return q.Eof() ? std::string() : q.Fields(0).AsString();
}

// The identity of the company database (its sync-state keys' scope); "" when it has none or cannot be read.
std::string IdentidadeDaBase(const std::string& base, int32_t versaoBD) {
    try {
        db::Connection conexao;
        // The user name is "sysdba" in lower case when VersaoBD is 2 and "SYSDBA" otherwise; 784
        // makes the same choice.
        conexao.open(Parametros(base, versaoBD == 2 ? "sysdba" : "SYSDBA"));
        return LeIdentidadeEmpresa(conexao);
    } catch (const std::exception&) {
        return "";
    }
}

void EstadoCentral(std::ostream& out, const std::string& baseCel, const std::string& base,
                   const std::string& identidade) {
    out << "Banco central: " << baseCel << "\n";
    db::Connection conexao;
    conexao.open(Parametros(baseCel, "SYSDBA"));
    // A count of "0" in the system table means INTEGRACAOORBELO is missing, so no key can be read.
    if (Escalar(conexao, "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'INTEGRACAOORBELO'") == "0") {
        out << "  a tabela INTEGRACAOORBELO ainda não existe (nenhum ciclo nem configuração salva)\n";
        return;
    }
    db::TFDRavikQuery q(conexao);
    q.ParamCheck = false;
    const std::string escopoDoCaminho = TBaseDAO::EscopoDaEmpresa(base);
    // Reads the recorded owner of the keys that carry no scope.
    q.SQL.SetText("select VALOR from INTEGRACAOORBELO where CHAVE = " + QuotedStr(TBaseDAO::kDonaDasChavesSemEscopo));
    q.Open();
    const std::string dona = q.Eof() ? std::string() : Trim(q.Fields(0).AsString());
    // The company's own key (named after its identity, else after its path by an earlier version), else
    // the plain one when that is the company's.
    std::vector<std::string> escopos;
    if (!identidade.empty()) escopos.push_back(identidade);
    escopos.push_back(escopoDoCaminho);
    // The plain keys count only when their recorded owner is this company, whether by identity or
    // by path scope.
    const bool donaDasPlanas = !dona.empty() && (dona == identidade || dona == escopoDoCaminho);
    for (const TBaseDAO::ChaveInicial& chave : TBaseDAO::ChavesIniciais()) {
        std::string valor = "(ausente)";
        std::vector<std::string> nomes;
        // Names are tried in order: identity-scoped, then path-scoped, then plain when owned, and
        // the first one present wins. With an empty identity only the path-scoped name and, if
        // owned, the plain name are tried.
        for (const std::string& escopo : escopos) nomes.push_back(TBaseDAO::ChaveDaEmpresa(chave.chave, escopo));
        if (donaDasPlanas) nomes.push_back(chave.chave);
        for (const std::string& nome : nomes) {
            q.Close();
            q.SQL.SetText("select VALOR from INTEGRACAOORBELO where CHAVE = " + QuotedStr(nome));
            q.Open();
            if (q.Eof()) continue;
            valor = q.Fields(0).AsString();
            break;
        }
        // This key is shown as "sim" only when its value is exactly "1"; "(ausente)" and any other
        // value show "não".
        if (std::string(chave.chave) == "PrimeiraSincronizacaoRealizada")
            out << "  Primeira sincronização realizada: " << (valor == "1" ? "sim" : "não") << "\n";
        else
            out << "  " << chave.chave << " = " << valor << "\n";
    }
}

void EstadoEmpresa(std::ostream& out, const std::string& base, int32_t versaoBD) {
    out << "Banco da empresa: " << base << "\n";
    db::Connection conexao;
    conexao.open(Parametros(base, versaoBD == 2 ? "sysdba" : "SYSDBA"));
    out << "  Erros de validação registrados nas últimas 24 horas: "
        << Escalar(conexao, "select count(*) from ERROVALIDACAO where DATA >= " + DataSQL(Now() - 1.0, true)) << "\n";
    out << "  Exclusões pendentes de envio à loja: " << Escalar(conexao, "select count(*) from INTEGRACAOEXCLUIDO")
        << "\n";
}

// The creates that the program's journal holds unsettled for the company database: set aside for the
// operator, or of unknown outcome still to be looked up; and store ids not yet written into the ERP.
void CriacoesPendentes(std::ostream& out, const std::string& base) {
    size_t ids = 0;
    std::vector<TIdLojaPendente> incertas;
    // A folder where the program never kept a note (nor an earlier version its journal) has nothing
    // pending: the state database is not created just to say so.
    const bool semNotas = !std::filesystem::exists(InProgramFolder(TEstadoPrograma::kArquivo)) &&
                          !std::filesystem::exists(InProgramFolder("IntegracaoOrbelo.idsloja"));
    // With no state file and no older journal, an empty list stands in and daBase is not called.
    for (auto& e : semNotas ? std::vector<TIdLojaPendente>{} : TIdsLojaPendentes::daBase(base)) {
        // A positive idLoja is a store id received but not yet written into the ERP. Any other
        // value is an unresolved create.
        if (e.idLoja > 0)
            ++ids;
        else
            incertas.push_back(std::move(e));
    }
    out << "Criações na loja não resolvidas (a loja pode ter o registro): " << incertas.size() << "\n";
    for (const auto& e : incertas) {
        const std::string registro = e.tabela + " " + std::to_string(e.chave);
        // The store order number is shown only when alvo is positive. kCriacaoSeparada selects the
        // set-aside advice; any other unresolved value gets the uncertain-outcome text.
        out << "  " << registro << (e.alvo > 0 ? " (pedido " + std::to_string(e.alvo) + " da loja)" : std::string())
            << " (desde " << ShortDateLongTime(e.quando) << "): "
            << (e.idLoja == kCriacaoSeparada
                    ? "separado; grave o id da loja em " + TIdsLojaPendentes::ondeGravar(e.tabela, e.alvo) +
                          " ou execute IntegracaoOrbelo --liberar " + registro
                    : std::string("criação de resultado incerto: a próxima execução procura o registro na loja "
                                  "ou o separa"))
            << "\n";
    }
    // This line is printed only when at least one id is waiting.
    if (ids > 0) out << "Ids da loja aguardando gravação no ERP: " << ids << "\n";
}

}  // namespace

int RelatorioSituacao(std::ostream& out) {
    const std::string pasta = ProgramFolder();
    out << "IntegracaoOrbelo " << kVersaoProg << " em " << pasta << "\n";
    IniFile ini(SettingsFilePath());
    // Without a settings file nothing else is read, and the report ends as SEM CICLO with code 1.
    if (!ini.exists()) {
        out << "Arquivo de configurações " << kSettingsFileName << " não encontrado: o programa ainda não foi "
            << "configurado nem executado nesta pasta.\n";
        out << "Situação: SEM CICLO\n";
        return 1;
    }
    // Defaults when a key is missing: an interval of 1 minute and VersaoBD 2.
    const int32_t tempo = ini.ReadInteger("Config", "Tempo", 1);
    const std::string base = Trim(ini.ReadString("Config", "Base"));
    const std::string baseCel = Trim(ini.ReadString("Config", "BaseCel"));
    const int32_t versaoBD = ini.ReadInteger("Config", "VersaoBD", 2);

    TDateTime ultimo = 0;
    const bool houveCiclo = LeDataHora(ini.ReadString("Config", "DataUltimaAtualizacao"), ultimo);
    // Days times 1440 give minutes: a last cycle half a day ago gives 720.
    const double minutosDesde = houveCiclo ? (Now() - ultimo) * 1440.0 : 0;
    out << "Último ciclo concluído: "
        << (houveCiclo ? ShortDateLongTime(ultimo) + " (há " + Duracao(std::max(0.0, minutosDesde)) + ")" : "nenhum")
        << "; intervalo: " << tempo << " min\n";

    for (const auto& [chave, nome] : {std::pair{"date_expiration_access_token", "Token de acesso válido até: "},
                                      std::pair{"date_expiration_refresh_token", "Token de renovação válido até: "}}) {
        const std::string valor = Trim(ini.ReadString("Acesso", chave));
        out << nome << (valor.empty() ? "(nenhum)" : valor) << "\n";
    }

    // Each database is opened only for the moment of its few reads.
    if (baseCel.empty()) {
        out << "Banco central: não configurado\n";
    } else {
        try {
            // The company identity is read only when a company database is configured.
            EstadoCentral(out, baseCel, base, base.empty() ? std::string() : IdentidadeDaBase(base, versaoBD));
        } catch (const std::exception& e) {
            out << "  não foi possível ler: " << PrimeiraLinha(e.what()) << "\n";
        }
    }
    if (base.empty()) {
        out << "Banco da empresa: não configurado\n";
    } else {
        try {
            EstadoEmpresa(out, base, versaoBD);
        } catch (const std::exception& e) {
            out << "  não foi possível ler: " << PrimeiraLinha(e.what()) << "\n";
        }
        try {
            CriacoesPendentes(out, base);
        } catch (const std::exception& e) {
            // A failure here names the program's state file, since that journal is what could not
            // be read.
            out << "  não foi possível ler " << TEstadoPrograma::kArquivo << ": " << PrimeiraLinha(e.what()) << "\n";
        }
    }

    // The lock that a synchronisation holds while it runs, looked at without taking it.
    const std::string trava = InProgramFolder(kArquivoTrava);
    // The lock is only checked here and never taken, so the report does not get in the way of a
    // running cycle.
    if (platform::FileLockHeld(trava)) {
        // Its note: "<process id> dd/mm/yyyy hh:mm:ss".
        std::string nota;
        try {
            nota = Trim(ReadFileText(trava));
        } catch (const std::exception&) {
        }
        const size_t espaco = nota.find(' ');
        // A note without a space, including an empty one, prints only "sim".
        out << "Ciclo em andamento: sim"
            << (espaco == std::string::npos ? "" : ", desde " + nota.substr(espaco + 1) + " (processo " + nota.substr(0, espaco) + ")")
            << "\n";
    } else {
        out << "Ciclo em andamento: não\n";
    }

    const TAgendamento::Situacao agendamento = ConsultaAgendamento(pasta);
    out << "Agendamento: " << (agendamento.registrado ? "registrado" : "não encontrado")
        << (agendamento.descricao.empty() ? "" : ", " + agendamento.descricao)
        << (agendamento.registrado ? "" : " (salve a configuração com IntegracaoOrbelo -c)") << "\n";

    // With an interval of 5, a last cycle 14 minutes ago is within 15 and gives OK with code 0,
    // while 16 minutes gives ATRASADO with code 1. An interval of 0 or less counts as 1, so the
    // limit is 3 minutes. With no cycle at all the report is always ATRASADO.
    const bool emDia = houveCiclo && minutosDesde <= 3.0 * std::max<int32_t>(tempo, 1);
    if (emDia)
        out << "Situação: OK\n";
    else
        out << "Situação: ATRASADO: nenhum ciclo concluído nos últimos " << 3 * std::max<int32_t>(tempo, 1)
            << " min (três intervalos); veja o log.txt\n";
    return emDia ? 0 : 1;
}

}  // namespace orbelo
