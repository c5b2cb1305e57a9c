/*
 * Builds the schedule that runs the program every N minutes and registers it with the machine's
 * scheduler. On Windows that is a Task Scheduler XML plus a batch file that loads it; under
 * systemd it is a service and timer unit pair; under cron it is crontab lines.
 * TAgendamento::Registra checks the interval and the folder, then picks the branch by the detected
 * scheduler kind. Each branch builds its text with the free functions here and does all file and
 * command work through TExecutorAgendamento. Consulta reads back whether the folder's schedule
 * exists, finding cron lines by the marker MarcaCron appends. RegistraAgendamento and
 * ConsultaAgendamento detect the scheduler and build both objects for a single call.
 */
#include "config/untTarefaAgendada.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <utility>
#include <system_error>

#include "core/Clock.h"
#include "core/Errors.h"
#include "core/Format.h"
#include "core/Text.h"
#include "platform/AtomicFile.h"

namespace orbelo {

namespace {

// Zero-padded to two digits, for the parts of the start timestamp: 7 gives "07".
std::string Dois(int n) {
    char texto[16];
    std::snprintf(texto, sizeof texto, "%02d", n);
    return texto;
}

// Each character of `trocas` replaced by its text; every other character kept.
std::string Escapa(const std::string& texto, std::initializer_list<std::pair<char, const char*>> trocas) {
    std::string out;
    for (char c : texto) {
        const char* troca = nullptr;
        // With no break, a character listed twice takes its last replacement; each list passed in
        // this file holds every character once.
        for (const auto& [de, para] : trocas)
            if (c == de) troca = para;
        if (troca)
            out += troca;
        else
            out += c;
    }
    return out;
}

// Element values of the task definition: the folder may hold characters that XML reserves.
std::string EscapaXml(const std::string& texto) {
    return Escapa(texto, {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}});
}

// Converts to UTF-16 little-endian with the FF FE byte order mark first, matching the encoding the
// XML declaration of the task names.
std::string Utf8ParaUtf16LE(const std::string& texto) {
    std::string out = "\xFF\xFE";
    const auto* p = reinterpret_cast<const unsigned char*>(texto.data());
    size_t i = 0;
    auto unidade = [&out](uint32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>((u >> 8) & 0xFF);
    };
    while (i < texto.size()) {
        // n is the byte count of the UTF-8 sequence starting at p + i; 0 marks bytes that do not
        // form a valid one.
        size_t n = Utf8SequenceLength(p + i, texto.size() - i);
        uint32_t cp;
        if (n == 0) {  // not UTF-8: taken as a Latin-1 byte
            cp = p[i];
            n = 1;
        } else if (n == 1) {
            cp = p[i];
        } else {
            // The leading byte keeps its low 7 - n bits: for n = 2 the mask is 0xFF >> 3 = 0x1F.
            // Each continuation byte then adds its low six bits.
            cp = p[i] & (0xFF >> (n + 1));
            for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Code points above 0xFFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
        // giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unidade(0xD800 + (cp >> 10));
            unidade(0xDC00 + (cp & 0x3FF));
        } else {
            unidade(cp);
        }
        i += n;
    }
    return out;
}

// "%" doubled: in a batch file it would start a variable, in a unit file a specifier.
std::string DobraPercentual(const std::string& texto) {
    return Escapa(texto, {{'%', "%%"}});
}

// One word of ExecStart: in double quotes, with C escapes, specifiers and variables kept literal.
std::string PalavraExecStart(const std::string& texto) {
    return "\"" + Escapa(texto, {{'\\', "\\\\"}, {'"', "\\\""}, {'%', "%%"}, {'$', "$$"}}) + "\"";
}

// A shell word in single quotes, for the crontab line; "%" is cron's line break and is escaped.
std::string PalavraShell(const std::string& texto) {
    // A single quote closes the word, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    return "'" + Escapa(texto, {{'\'', "'\\''"}, {'%', "\\%"}}) + "'";
}

// Trailing shell comment that tags a crontab line with this folder. RegistraCron and Consulta find
// the folder's lines by this exact suffix, so it must be built the same way on every save.
std::string MarcaCron(const std::string& pasta) {
    return std::string(" # ") + kNomeTarefa + " " + Escapa(pasta, {{'%', "\\%"}});
}

// Bytes below 0x20 and DEL are refused, since a line break in the folder would split a batch line,
// a unit file setting or the crontab line.
void RecusaQuebras(const std::string& pasta) {
    for (char c : pasta) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            throw Exception("A pasta do programa contém um caractere de controle; o agendamento não pode ser "
                            "criado. Instale o programa numa pasta de nome simples.");
    }
}

}  // namespace

// Builds the Task Scheduler definition: a time trigger starting one minute after agora and
// repeating every minutos minutes, running the program from pasta. The text is returned as
// UTF-16LE bytes.
std::string TextoXmlTarefa(const std::string& pasta, int32_t minutos, TDateTime agora) {
    // Date and time of one instant, in whole seconds, so that a save at 23:59:30 starts at 00:00:30 of the
    // next day.
    const long long segundos = std::llround(static_cast<double>(agora) * 86400.0) + 60;
    // Floor division, so resto stays in 0..86399 even before day zero: segundos = -1 gives dia =
    // -1 and resto = 86399. For agora = 45000.75, segundos is 45000 * 86400 + 64800 + 60, so dia =
    // 45000 and resto = 64860, printed as 18:01:00.
    const long long dia = segundos >= 0 ? segundos / 86400 : -((-segundos + 86399) / 86400);
    const long long resto = segundos - dia * 86400;
    const CalendarDate d = DecodeDate(static_cast<double>(dia));
    const std::string inicioTexto = std::to_string(d.year) + "-" + Dois(d.month) + "-" + Dois(d.day) + "T" +
                                    Dois(static_cast<int>(resto / 3600)) + ":" +
                                    Dois(static_cast<int>(resto / 60 % 60)) + ":" + Dois(static_cast<int>(resto % 60));
    // Escaped once, then used for both Command and WorkingDirectory.
    const std::string p = EscapaXml(pasta);
    // Fixed lines of the definition; the four null entries are filled by the loop below, at the
    // 1-based positions their comments give.
    const char* linhas[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>",
        "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">",
        "  <RegistrationInfo>",
        "    <Author>SISTEMA</Author>",
        "    <Description>Faz a sincronização da base de dados utilizada no programa RavikTI para o "
        "IntegradorOrbelo</Description>",
        "    <URI>\\IntegracaoOrbelo</URI>",
        "  </RegistrationInfo>",
        "  <Triggers>",
        "    <TimeTrigger id=\"IntegradorOrbelo\">",
        "      <Repetition>",
        nullptr,  // 11: Interval
        "        <StopAtDurationEnd>false</StopAtDurationEnd>",
        "      </Repetition>",
        nullptr,  // 14: StartBoundary
        "      <Enabled>true</Enabled>",
        "    </TimeTrigger>",
        "  </Triggers>",
        "  <Principals>",
        "    <Principal id=\"Author\">",
        // The task runs as SYSTEM anyway: the registration passes /RU SYSTEM.
        "      <UserId>S-1-5-21-1000000000-1000000000-1000000000-1001</UserId>",
        "      <LogonType>S4U</LogonType>",
        "      <RunLevel>HighestAvailable</RunLevel>",
        "    </Principal>",
        "  </Principals>",
        "  <Settings>",
        "    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>",
        "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>",
        "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>",
        "    <AllowHardTerminate>false</AllowHardTerminate>",
        "    <StartWhenAvailable>true</StartWhenAvailable>",
        "    <RunOnlyIfNetworkAvailable>false</RunOnlyIfNetworkAvailable>",
        "    <IdleSettings>",
        "      <Duration>PT10M</Duration>",
        "      <WaitTimeout>PT1H</WaitTimeout>",
        "      <StopOnIdleEnd>true</StopOnIdleEnd>",
        "      <RestartOnIdle>false</RestartOnIdle>",
        "    </IdleSettings>",
        "    <AllowStartOnDemand>true</AllowStartOnDemand>",
        "    <Enabled>true</Enabled>",
        "    <Hidden>false</Hidden>",
        "    <RunOnlyIfIdle>false</RunOnlyIfIdle>",
        "    <WakeToRun>false</WakeToRun>",
        "    <ExecutionTimeLimit>PT2H</ExecutionTimeLimit>",
        "    <Priority>7</Priority>",
        "  </Settings>",
        "  <Actions Context=\"Author\">",
        "    <Exec>",
        nullptr,  // 48: Command
        nullptr,  // 49: WorkingDirectory
        "    </Exec>",
        "  </Actions>",
        "</Task>",
    };
    // Guards the positions: a line added or removed above would shift the switch cases onto the
    // wrong lines.
    static_assert(sizeof linhas / sizeof linhas[0] == 52);
    std::string texto;
    for (size_t i = 0; i < 52; ++i) {
        // Cases count from 1 to match the position comments in linhas.
        switch (i + 1) {
            case 11:
                // An ISO 8601 duration: 45 minutes gives PT45M.
                texto += "        <Interval>PT" + std::to_string(minutos) + "M</Interval>";
                break;
            case 14:
                texto += "      <StartBoundary>" + inicioTexto + "</StartBoundary>";
                break;
            case 48:
                // A Windows path joined with a backslash, ending in the fixed program file name.
                texto += "      <Command>" + p + "\\IntegracaoOrbelo.exe</Command>";
                break;
            case 49:
                texto += "      <WorkingDirectory>" + p + "</WorkingDirectory>";
                break;
            default:
                texto += linhas[i];
        }
        texto += "\r\n";
    }
    // Every line ends with CRLF, and one empty line closes the text.
    texto += "\r\n";
    // Converted last, so the whole text, XML escapes included, becomes UTF-16.
    return Utf8ParaUtf16LE(texto);
}

// Batch script that deletes any task of the same name, then creates it from the XML in pasta as
// SYSTEM. Afterwards it deletes the XML and the script itself. Percent signs are doubled, and the
// text is converted to the code page the caller gives.
std::string TextoBatTarefa(const std::string& pasta, const std::string& codePage) {
    const std::string p = DobraPercentual(pasta);
    std::string texto;
    // Deleting first lets a second save replace the task instead of colliding with the existing
    // one.
    texto += "schtasks.exe /delete /tn \"IntegracaoOrbelo\" /f\r\n";
    texto += "schtasks.exe /create /RU SYSTEM /TN \"IntegracaoOrbelo\" /XML \"" + p + "\\" + kArquivoXmlTarefa +
             "\" \r\n";
    texto += "del \"" + p + "\\" + kArquivoXmlTarefa + "\"\r\n";
    // The script removes its own file as its last step before exit.
    texto += "del \"" + p + "\\" + kArquivoBatTarefa + "\"\r\n";
    texto += "exit\r\n";
    return Utf8ToCodePage(texto, codePage);
}

// Example: "/opt/orbelo app/" gives kNomeTarefa followed by "-opt-orbelo\x20app".
std::string NomeUnidadeSystemd(const std::string& pasta) {
    // The folder as systemd escapes a path: no leading or trailing "/", "/" becomes "-", and every byte
    // but letters, digits, ":", "_" and a "." that does not lead becomes "\xNN".
    size_t inicio = pasta.find_first_not_of('/');
    size_t fim = pasta.find_last_not_of('/');
    // fim - inicio + 1 spans from the first to the last non-slash character; a folder of only
    // slashes leaves caminho empty.
    std::string caminho = inicio == std::string::npos ? "" : pasta.substr(inicio, fim - inicio + 1);
    std::string escapado;
    static const char* hex = "0123456789abcdef";
    for (size_t i = 0; i < caminho.size(); ++i) {
        const auto c = static_cast<unsigned char>(caminho[i]);
        if (c == '/') {
            // A run of slashes gives a single dash: "a//b" becomes "a-b".
            if (i > 0 && caminho[i - 1] == '/') continue;
            escapado += '-';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
                   c == '_' || (c == '.' && i > 0)) {
            escapado += static_cast<char>(c);
        } else {
            // Every other byte, including the UTF-8 bytes of accented letters, becomes two
            // lowercase hex digits. "-" is 0x2D, so "my-app" becomes "my\x2dapp".
            escapado += "\\x";
            escapado += hex[c >> 4];
            escapado += hex[c & 0xF];
        }
    }
    // An empty path, from "/" or "", becomes "-", so the name always has a part after the dash.
    if (escapado.empty()) escapado = "-";
    return std::string(kNomeTarefa) + "-" + escapado;
}

// Oneshot service that runs one synchronisation cycle in the folder; the timer from
// TextoTimerSystemd starts it. Percent signs are doubled so systemd keeps them literal.
std::string TextoServicoSystemd(const std::string& pasta) {
    std::string texto;
    texto += "[Unit]\n";
    texto += "Description=IntegracaoOrbelo: um ciclo de sincronização em " + DobraPercentual(pasta) + "\n";
    texto += "\n";
    texto += "[Service]\n";
    texto += "Type=oneshot\n";
    texto += "WorkingDirectory=" + DobraPercentual(pasta) + "\n";
    // The program path is a single quoted word, so spaces in the folder do not split it into
    // several arguments.
    texto += "ExecStart=" + PalavraExecStart(pasta + "/IntegracaoOrbelo") + "\n";
    // A run that has not ended after two hours is stopped; runs go at a lower priority.
    texto += "TimeoutStartSec=2h\n";
    texto += "Nice=10\n";
    texto += "IOSchedulingClass=best-effort\n";
    texto += "IOSchedulingPriority=7\n";
    return texto;
}

std::string TextoTimerSystemd(const std::string& pasta, int32_t minutos) {
    // The first start 60 seconds after the timer starts (after saving, and after each boot, which
    // catches up the starts missed while the machine was off), then every N minutes after the last
    // start. A start that falls due while a run is still going does not start a second one.
    std::string texto;
    texto += "[Unit]\n";
    texto += "Description=IntegracaoOrbelo: sincronização a cada " + std::to_string(minutos) + " minutos em " +
             DobraPercentual(pasta) + "\n";
    texto += "\n";
    texto += "[Timer]\n";
    texto += "OnActiveSec=60s\n";
    texto += "OnUnitActiveSec=" + std::to_string(minutos) + "min\n";
    texto += "AccuracySec=1s\n";
    // Names the service written next to this timer; both take their name from NomeUnidadeSystemd,
    // whose length RegistraSystemd checks.
    texto += "Unit=" + NomeUnidadeSystemd(pasta) + ".service\n";
    texto += "\n";
    texto += "[Install]\n";
    // The install target that systemctl enable hooks the timer into.
    texto += "WantedBy=timers.target\n";
    return texto;
}

// Crontab lines for every start of the day; intervals outside 1 to 1440 minutes raise an Exception
// naming the allowed range.
std::string LinhaCron(const std::string& pasta, int32_t minutos) {
    if (minutos < 1 || minutos > 1440)
        throw Exception("O cron não repete um intervalo de " + std::to_string(minutos) +
                        " minutos: use de 1 a 1440 minutos (um dia).");
    // Cron counts from the full hour, so "*/45" would start at :00 and :45 of every hour (gaps of 45 and
    // 15 minutes). The starts are listed instead: every multiple of the interval counted from midnight,
    // minutes grouped by the hours that share them (45 minutes: 0:00, 0:45, 1:30, 2:15, 3:00 and so on).
    // An interval that does not divide the day (7, 50, 100 minutes) starts again at midnight, so the
    // last gap of each day is shorter.
    struct Grupo {
        std::vector<int> minutos;
        std::vector<int> horas;
    };
    std::vector<Grupo> grupos;
    // Visits each minute of the day once: minute m of hour h is a start when h * 60 + m is a
    // multiple of the interval.
    for (int hora = 0; hora < 24; ++hora) {
        std::vector<int> daHora;
        for (int minuto = 0; minuto < 60; ++minuto)
            if ((hora * 60 + minuto) % minutos == 0) daHora.push_back(minuto);
        // Hours with no start are left out. At 100 minutes, hour 2 (minutes 120 to 179) holds
        // none, since the starts around it are 1:40 and 3:20.
        if (daHora.empty()) continue;
        // Hours whose start minutes match exactly share one line. At 45 minutes, {0,45} covers
        // hours 0,3,...,21, {30} covers 1,4,...,22 and {15} covers 2,5,...,23, giving three lines.
        auto grupo = std::find_if(grupos.begin(), grupos.end(), [&](const Grupo& g) { return g.minutos == daHora; });
        if (grupo == grupos.end()) grupos.push_back({daHora, {hora}});
        else grupo->horas.push_back(hora);
    }
    const auto lista = [](const std::vector<int>& valores, size_t todos) {
        // A field holding every value becomes "*": at 15 minutes all 24 hours share 0,15,30,45,
        // giving the single line "0,15,30,45 * * * *" followed by the command.
        if (valores.size() == todos) return std::string("*");
        std::string texto;
        for (int v : valores) texto += (texto.empty() ? "" : ",") + std::to_string(v);
        return texto;
    };
    // A run that has not ended after two hours is stopped; runs go at a lower priority. The program's
    // console goes nowhere (cron would mail it): what counts is in the log and the databases.
    const std::string comando = " cd " + PalavraShell(pasta) +
                                " && exec nice -n 10 timeout 2h ./IntegracaoOrbelo >/dev/null 2>&1" + MarcaCron(pasta);
    std::string linhas;
    for (const Grupo& g : grupos)
        linhas += (linhas.empty() ? "" : "\n") + lista(g.minutos, 60) + " " + lista(g.horas, 24) + " * * *" + comando;
    return linhas;
}

platform::CommandResult TExecutorAgendamento::executa(const std::vector<std::string>& argv,
                                                      const std::string& entrada) {
    // Runs the command with a 60-second limit, the same figure FalhaDoComando reports on a
    // timeout.
    return platform::RunCommand(argv, entrada, 60);
}

void TExecutorAgendamento::gravaArquivo(const std::string& caminho, const std::string& conteudo, unsigned modo) {
    std::filesystem::path pasta = std::filesystem::path(caminho).parent_path();
    std::error_code ec;
    // Errors creating the folders are discarded here; a system_error from the atomic write below
    // becomes an EInOutError naming the path and the system's message.
    if (!pasta.empty()) std::filesystem::create_directories(pasta, ec);
    try {
        platform::ReplaceFileAtomically(caminho, conteudo, modo);
    } catch (const std::system_error& e) {
        throw EInOutError("Não foi possível gravar " + caminho + ": " + e.code().message());
    }
}

void TExecutorAgendamento::removeArquivo(const std::string& caminho) {
    std::error_code ec;
    // Errors, a missing file included, are discarded.
    std::filesystem::remove(caminho, ec);
}

bool TExecutorAgendamento::existeArquivo(const std::string& caminho) {
    std::error_code ec;
    // An error while checking the path reads as false.
    return std::filesystem::exists(caminho, ec);
}

bool TExecutorAgendamento::executaBatOculto(const std::string& caminho, int segundos) {
    // Passes FAoEsperar, the callback given to RegistraAgendamento, on to the wait.
    // RegistraWindows treats false as the script not finishing in time.
    return platform::RunHiddenBatchAndWait(caminho, segundos, FAoEsperar);
}

namespace {

// Throws an Exception naming the command line and why it failed: not started, timed out, or its
// exit code. It adds the trimmed output in parentheses when there is any, then the advice
// oQueFazer.
[[noreturn]] void FalhaDoComando(const std::vector<std::string>& argv, const platform::CommandResult& r,
                                 const std::string& oQueFazer) {
    std::string comando;
    for (const std::string& a : argv) comando += (comando.empty() ? "" : " ") + a;
    std::string motivo;
    if (!r.started)
        motivo = "não foi possível executá-lo";
    else if (r.timedOut)
        motivo = "não terminou em 60 segundos";
    else
        motivo = "terminou com o código " + std::to_string(r.exitCode);
    const std::string saida = Trim(r.output);
    throw Exception("Não foi possível registrar o agendamento: \"" + comando + "\" " + motivo +
                    (saida.empty() ? "" : " (" + saida + ")") + ". " + oQueFazer);
}

}  // namespace

void TAgendamento::executaOuFalha(const std::vector<std::string>& argv, const std::string& entrada,
                                  const std::string& oQueFazer) {
    // Runs one command and throws through FalhaDoComando when the result is not ok, so later steps
    // never run after a failed one.
    const platform::CommandResult r = FExecutor.executa(argv, entrada);
    if (!r.ok()) FalhaDoComando(argv, r, oQueFazer);
}

std::string TAgendamento::Registra(const std::string& pasta, int32_t minutos) {
    // Zero or negative intervals stop here for every scheduler; LinhaCron adds the upper limit of
    // 1440 for cron.
    if (minutos < 1) throw Exception("Defina um tempo maior que zero.");
    // Control characters in the folder are refused before any file is written or command run.
    RecusaQuebras(pasta);
    switch (FAmbiente.kind) {
        case platform::SchedulerKind::WindowsTask:
            return RegistraWindows(pasta, minutos);
        case platform::SchedulerKind::SystemdSystem:
        case platform::SchedulerKind::SystemdUser:
            return RegistraSystemd(pasta, minutos);
        case platform::SchedulerKind::Cron:
            return RegistraCron(pasta, minutos);
        case platform::SchedulerKind::None:
            break;
    }
    // Reached only for None, when no scheduler was detected; the message tells the operator how to
    // schedule by hand.
    throw Exception(
        "Não foi possível registrar o agendamento: nenhum agendador encontrado (nem systemd em execução, nem "
        "o comando crontab). Instale o cron (apt-get install cron) e salve de novo, ou agende o programa "
        "sem argumentos, na pasta " + pasta + ", com o agendador desta máquina.");
}

std::string TAgendamento::RegistraWindows(const std::string& pasta, int32_t minutos) {
    const std::string xml = pasta + "\\" + kArquivoXmlTarefa;
    const std::string bat = pasta + "\\" + kArquivoBatTarefa;
    // The start time is taken now, so the trigger's first run falls one minute after saving.
    FExecutor.gravaArquivo(xml, TextoXmlTarefa(pasta, minutos, Now()), 0644);
    FExecutor.gravaArquivo(bat, TextoBatTarefa(pasta, platform::AnsiCodePage()), 0644);
    // On success the batch has already deleted both files; on timeout they are removed here before
    // the error is raised.
    if (!FExecutor.executaBatOculto(bat, 60)) {
        FExecutor.removeArquivo(bat);
        FExecutor.removeArquivo(xml);
        throw Exception("Não foi possível registrar o agendamento: o registro da tarefa \"IntegracaoOrbelo\" "
                        "não terminou em 60 segundos. Salve de novo como administrador.");
    }
    // An empty note, so the window has nothing more to tell the operator.
    return "";
}

std::string TAgendamento::RegistraSystemd(const std::string& pasta, int32_t minutos) {
    const bool usuario = FAmbiente.kind == platform::SchedulerKind::SystemdUser;
    const std::string nome = NomeUnidadeSystemd(pasta);
    // nome plus ".service", eight characters and the longer of the two suffixes, must fit in 255
    // characters.
    if (nome.size() + 8 > 255)
        throw Exception("Não foi possível registrar o agendamento: o caminho da pasta do programa é longo "
                        "demais para um nome de unidade do systemd. Instale o programa numa pasta mais curta.");
    FExecutor.gravaArquivo(FAmbiente.unitFolder + "/" + nome + ".service", TextoServicoSystemd(pasta), 0644);
    FExecutor.gravaArquivo(FAmbiente.unitFolder + "/" + nome + ".timer", TextoTimerSystemd(pasta, minutos),
                           0644);
    std::vector<std::string> systemctl = {"systemctl"};
    if (usuario) systemctl.push_back("--user");
    const std::string oQueFazer =
        usuario ? "Verifique se o systemd do usuário está ativo nesta sessão (systemctl --user status), ou "
                  "salve como root para criar o agendamento do sistema."
                : "Verifique o systemd com \"systemctl status " + nome + ".timer\" e \"journalctl -xe\".";
    // daemon-reload makes systemd read the rewritten units, enable hooks the timer into its
    // install target, and restart starts it again with the new interval and a fresh 60-second
    // first start. Each step runs only when the previous one succeeded.
    for (const auto& passo : std::vector<std::vector<std::string>>{
             {"daemon-reload"}, {"enable", nome + ".timer"}, {"restart", nome + ".timer"}}) {
        std::vector<std::string> argv = systemctl;
        argv.insert(argv.end(), passo.begin(), passo.end());
        executaOuFalha(argv, "", oQueFazer);
    }
    // A user unit without lingering runs only while that user is logged in, so the operator gets
    // the loginctl command as a note instead of an error.
    if (usuario && !FAmbiente.userLingers) {
        return "O agendamento foi criado como serviço do usuário " + FAmbiente.userName +
               ", que o systemd só executa enquanto esse usuário está conectado. Para que a sincronização rode "
               "também sem ninguém conectado, um administrador deve executar: loginctl enable-linger " +
               FAmbiente.userName;
    }
    return "";
}

std::string TAgendamento::RegistraCron(const std::string& pasta, int32_t minutos) {
    const std::string linha = LinhaCron(pasta, minutos);
    const std::string oQueFazer = "Verifique se este usuário pode usar o cron (/etc/cron.allow, /etc/cron.deny).";
    // Reads the current table so that lines of other programs and other folders survive the
    // rewrite.
    const platform::CommandResult atual = FExecutor.executa({"crontab", "-l"}, "");
    std::string tabela;
    if (atual.ok()) {
        tabela = atual.output;
    } else if (!(atual.started && !atual.timedOut && atual.exitCode == 1 &&
                 atual.output.find("no crontab") != std::string::npos)) {
        // Exit code 1 with "no crontab" in the output means the user has no table yet, which is
        // taken as empty. Any other failure stops before the table is touched.
        FalhaDoComando({"crontab", "-l"}, atual, oQueFazer);
    }
    // Keeps every line but the one of this program folder, which the new one replaces.
    const std::string marca = MarcaCron(pasta);
    std::string nova;
    size_t inicio = 0;
    while (inicio < tabela.size()) {
        size_t fim = tabela.find('\n', inicio);
        if (fim == std::string::npos) fim = tabela.size();
        const std::string l = tabela.substr(inicio, fim - inicio);
        // Lines ending with this folder's marker are dropped, which removes every line of an
        // earlier save, however many groups it had.
        const bool destaPasta = l.size() >= marca.size() && l.compare(l.size() - marca.size(), marca.size(), marca) == 0;
        if (!destaPasta) nova += l + "\n";
        inicio = fim + 1;
    }
    nova += linha + "\n";
    // crontab - replaces the whole table with what it reads on standard input.
    executaOuFalha({"crontab", "-"}, nova, oQueFazer);
    return "";
}

// Reports whether this folder's schedule exists and a description to find it. Fields stay as
// Situacao's defaults when nothing is found or no scheduler was detected.
TAgendamento::Situacao TAgendamento::Consulta(const std::string& pasta) {
    Situacao consulta;
    switch (FAmbiente.kind) {
        case platform::SchedulerKind::SystemdSystem:
        case platform::SchedulerKind::SystemdUser: {
            const std::string timer = NomeUnidadeSystemd(pasta) + ".timer";
            // No timer file means no schedule for this folder, and systemctl is not asked.
            if (!FExecutor.existeArquivo(FAmbiente.unitFolder + "/" + timer)) break;
            std::vector<std::string> argv = {"systemctl"};
            if (FAmbiente.kind == platform::SchedulerKind::SystemdUser) argv.push_back("--user");
            argv.insert(argv.end(), {"is-active", timer});
            const std::string estado = Trim(FExecutor.executa(argv, "").output);
            // Only the exact state "active" counts; any other state is shown in the description
            // while registrado stays unset.
            consulta.registrado = estado == "active";
            consulta.descricao = "systemd, " + FAmbiente.unitFolder + "/" + timer + " (" +
                                 (estado.empty() ? "estado desconhecido" : estado) + ")";
            break;
        }
        case platform::SchedulerKind::Cron: {
            const platform::CommandResult atual = FExecutor.executa({"crontab", "-l"}, "");
            // A failing crontab -l, a missing table included, reports nothing found.
            if (!atual.ok()) break;
            // Every line of this program folder (an interval that does not divide the hour takes several).
            const std::string marca = MarcaCron(pasta);
            std::string linhas;
            size_t inicio = 0;
            while (inicio < atual.output.size()) {
                size_t fim = atual.output.find('\n', inicio);
                if (fim == std::string::npos) fim = atual.output.size();
                const std::string l = atual.output.substr(inicio, fim - inicio);
                if (l.size() >= marca.size() && l.compare(l.size() - marca.size(), marca.size(), marca) == 0)
                    linhas += (linhas.empty() ? "" : "; ") + l;
                inicio = fim + 1;
            }
            if (linhas.empty()) break;
            consulta.registrado = true;
            consulta.descricao = "cron, " + linhas;
            break;
        }
        case platform::SchedulerKind::WindowsTask:
            // No query is made on Windows: the description only gives the task name and the
            // command to check it.
            consulta.descricao = "tarefa \"IntegracaoOrbelo\" (verifique com schtasks /query /tn IntegracaoOrbelo)";
            break;
        case platform::SchedulerKind::None:
            break;
    }
    return consulta;
}

TAgendamento::Situacao ConsultaAgendamento(const std::string& pasta) {
    TExecutorAgendamento executor;
    // The executor lives only for this call, and the scheduler is detected again on each call.
    return TAgendamento(platform::DetectScheduler(), executor).Consulta(pasta);
}

std::string RegistraAgendamento(const std::string& pasta, int32_t minutos, std::function<void()> aoEsperar) {
    // aoEsperar goes to the executor, which passes it to the hidden batch run of the Windows
    // branch.
    TExecutorAgendamento executor(std::move(aoEsperar));
    TAgendamento agendamento(platform::DetectScheduler(), executor);
    return agendamento.Registra(pasta, minutos);
}

}  // namespace orbelo
