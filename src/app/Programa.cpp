#include "app/Programa.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include <unistd.h>

#include "api/untLoginEndPoint.h"
#include "app/RunModes.h"
#include "app/Situacao.h"
#include "app/untPrincipal.h"
#include "core/Clock.h"
#include "core/Console.h"
#include "core/Errors.h"
#include "core/Format.h"
#include "core/Log.h"
#include "core/ProgramFolder.h"
#include "core/Version.h"
#include "core/untConfigFile.h"
#include "db/FbDatabase.h"
#include "db/dm.h"
#include "persistence/untBaseRavikDAO.h"
#include "platform/ExecutablePath.h"
#include "platform/RunLock.h"
#include "platform/Shortcut.h"
#include "platform/TlsLibraries.h"

namespace orbelo {

namespace {

constexpr const char* kInstallFolderName = "IntegracaoOrbelo";
constexpr const char* kLogFileName = "log.txt";
// The scheduled task's own limit for one run: a run held longer than this is worth a log entry.
constexpr double kRunLongDays = 2.0 / 24.0;

// Held from the start of a synchronisation until the process has closed its databases.
std::optional<platform::RunLock> gRunLock;

// Takes the program folder's run lock. False when another run holds it: that run goes on, this one
// leaves with a console line (and a log entry when the other has been running for over two hours).
bool TakeRunLock() {
    const TDateTime now = Now();
    std::string held;
    gRunLock = platform::RunLock::tryAcquire(InProgramFolder(kArquivoTrava),
                                             std::to_string(::getpid()) + " " + ShortDateLongTime(now) + "\n",
                                             &held);
    if (gRunLock) return true;
    // The note is "<process id> dd/mm/yyyy hh:mm:ss"; a run that has just started may not have written it.
    TDateTime since = 0;
    const size_t blank = held.find(' ');
    if (blank != std::string::npos) {
        try {
            since = StrToDateTime(Trim(held.substr(blank + 1)));
        } catch (const std::exception&) {
            since = 0;
        }
    }
    const std::string desde = since > 0 ? " desde " + ShortDateLongTime(since) : "";
    StatusLine("Outra sincronização está em andamento nesta pasta" + desde + "; esta termina sem sincronizar. ");
    if (since > 0 && now - since > kRunLongDays) {
        GravaLog("Outra sincronização está em andamento nesta pasta" + desde +
                 ", há mais de duas horas; esta termina sem sincronizar.");
    }
    return false;
}

// The log writer appends to an existing file; a first run starts it empty.
void CreateLogFileIfMissing() {
    const std::string path = InProgramFolder(kLogFileName);
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return;
    std::ofstream create(path, std::ios::binary | std::ios::app);
}

// The outer handler's entry. When even the log cannot be written, standard error is the last place
// where the failure can be seen.
void LogOuterError(const std::string& entry) {
    try {
        GravaLog(entry);
    } catch (const std::exception& e) {
        std::cerr << "IntegracaoOrbelo: " << entry << " (" << e.what() << ")" << std::endl;
    }
}

// Steps that run under the outer handler.
void Run(int argc, char** argv, ConfigurationWindow window) {
    const std::string folder = ProgramFolder();
    std::filesystem::current_path(folder);
    platform::LoadTlsLibraries(folder);

    // The run-time context with its store login, and the cycle driver: both live for the whole run.
    TDataModule1& dm = CreateDataModule1();
    dm.Login = std::make_unique<TLoginEndPoint>();
    TPrincipal principal;
    ProgramContext context{dm, principal};
    const ConfigFileValues config = TConfigFile::CarregaConfigFile();
    dm.Base = config.Base;
    dm.BaseCel = config.BaseCel;
    dm.VersaoBD = config.VersaoBD;
    dm.Tempo = config.Tempo;

    if (!PastaInstalacaoValida()) {
        GravaLog(
            "O executável IntegracaoOrbelo.exe não está na pasta IntegracaoOrbelo, será interrompida a "
            "sua execução.");
        throw EAbort();
    }

    // Only the first argument counts, and only exactly "-c" selects configuration mode.
    if (argc > 1 && std::string(argv[1]) == "-c") {
        ConfigurationMode(window, std::vector<std::string>(argv + 1, argv + argc));
        return;
    }

    if (argc > 1 && std::string(argv[1]) == "--liberar") {
        if (!TakeRunLock()) return;
        LiberaCriacao(context, std::vector<std::string>(argv + 2, argv + argc));
        return;
    }

    if (!TakeRunLock()) return;
    CriaAtalho(folder);
    if (Trim(dm.Base).empty()) {
        throw Exception(
            "Banco de dados não configurado no arquivo IntegracaoOrbelo.ini. Execute o programa usando o "
            "atalho");
    }
    SynchronisationSteps(context);
}

}  // namespace

bool PastaInstalacaoValida() {
    try {
        return platform::LastComponent(ProgramFolder()) == kInstallFolderName;
    } catch (...) {
        return false;
    }
}

void CriaAtalho(const std::string& folder) {
    if (!platform::WriteConfigShortcut(folder)) {
        throw Exception("Não foi possível criar o atalho " + platform::ShortcutFileName());
    }
}

std::string UsageText() {
    std::string text;
    text += "IntegracaoOrbelo " + std::to_string(kVersaoProg) +
            ": sincronização entre o banco de dados do ERP e a loja virtual.\n";
    text += "\n";
    text += "Uso:\n";
    text +=
        "  IntegracaoOrbelo             executa um ciclo de sincronização (o que a tarefa agendada faz)\n";
    text += "  IntegracaoOrbelo -c          abre a janela de configuração\n";
    text += "  IntegracaoOrbelo --status    resume o estado da sincronização (código de saída 0: em dia;\n";
    text += "                               1: nenhum ciclo concluído nos últimos três intervalos)\n";
    text += "  IntegracaoOrbelo --liberar TABELA CHAVE\n";
    text += "                               libera um registro separado por uma criação de resultado\n";
    text += "                               incerto (veja --status), para que a próxima execução o crie\n";
    text += "                               na loja; use só depois de conferir que a loja não o tem\n";
    text += "  IntegracaoOrbelo --help      mostra este texto\n";
    text += "  IntegracaoOrbelo --version   mostra a versão\n";
    text += "\n";
    text += "O programa só roda numa pasta chamada IntegracaoOrbelo. Nela ficam:\n";
    text += "  IntegracaoOrbeloConfig o mesmo programa com a janela de configuração, que o -c abre\n";
    text += "  IntegracaoOrbelo.ini   configurações: [Config] Base, BaseCel, Tempo, VersaoBD;\n";
    text += "                         [Acesso] os tokens da loja\n";
    text += "  log.txt                erros de início e atualizações do banco de dados\n";
    text += "  " + platform::ShortcutFileName() + "   atalho da configuração\n";
    text += "\n";
    text += "Configurações fora do arquivo (variável de ambiente, ou chave da seção [Integracao]\n";
    text += "do IntegracaoOrbelo.ini; a variável prevalece):\n";
    text += "  ORBELO_STORE_URL        StoreUrl        endereço da loja (esquema, servidor e porta)\n";
    text += "  ORBELO_CONSUMER_KEY     ConsumerKey     chave da aplicação na loja\n";
    text += "  ORBELO_CONSUMER_SECRET  ConsumerSecret  segredo da aplicação na loja\n";
    text += "  ORBELO_DB_PASSWORD      DbPassword      senha do usuário SYSDBA dos dois bancos\n";
    text += "  ORBELO_SCRAMBLER_KEYS   ScramblerKeys   chaves do ERP: \"inicial,multiplicador,soma\"\n";
    text += "  ORBELO_DB_CHARSET       DbCharset       página de código do ERP (padrão WIN1252)\n";
    return text;
}

int RunProgram(int argc, char** argv, ConfigurationWindow window) {
    const std::string first = argc > 1 && argv[1] ? argv[1] : "";
    if (first == "--help" || first == "--version") {
        console() << (first == "--help" ? UsageText()
                                        : "IntegracaoOrbelo " + std::to_string(kVersaoProg) + "\n")
                  << std::flush;
        return 0;
    }

    if (first == "--status") {
        // A report that reads only: no log file, no settings file, no schedule is created.
        int code = 1;
        try {
            SetProgramFolder(platform::ParentFolder(platform::ExecutablePath(argc > 0 ? argv[0] : nullptr)));
            code = RelatorioSituacao(console());
        } catch (const std::exception& e) {
            console() << "Erro: " << e.what() << "\n";
        }
        console() << std::flush;
        db::ShutdownClient();
        return code;
    }

    try {
        SetProgramFolder(platform::ParentFolder(platform::ExecutablePath(argc > 0 ? argv[0] : nullptr)));
        CreateLogFileIfMissing();
    } catch (const std::exception& e) {
        // Without a program folder there is no log to write to.
        std::cerr << "IntegracaoOrbelo: " << e.what() << std::endl;
        return 0;
    }

    RegisterSchemaUpgrade();
    try {
        Run(argc, argv, window);
    } catch (const std::exception& e) {
        LogOuterError(DescribeForLog(e));
    } catch (...) {
        LogOuterError("Exception: erro desconhecido. unknown");
    }
    // Closes the company database and lets the embedded engine shut down cleanly.
    DestroyDataModule1();
    db::ShutdownClient();
    gRunLock.reset();
    return 0;
}

}  // namespace orbelo
