// The schedule: the Windows task definition and batch file to the byte, the systemd units and the
// crontab line to the character, and what a registration runs on each kind of system.
#include <gtest/gtest.h>

#include <algorithm>
#include <iconv.h>

#include <map>
#include <string>
#include <vector>

#include "config/untTarefaAgendada.h"
#include "core/Clock.h"
#include "core/Errors.h"
#include "support/TempDir.h"

namespace orbelo {
namespace {

// UTF-16LE bytes back to UTF-8, by iconv: an implementation independent of the one under test.
std::string Utf16ParaUtf8(const std::string& bytes) {
    iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
    std::string in = bytes;
    // Converting UTF-16 to UTF-8 takes at most 3 output bytes per 2-byte unit, or 4 per 4-byte
    // surrogate pair, so twice the input plus some slack is always enough room for a single iconv
    // call.
    std::string out(bytes.size() * 2 + 16, '\0');
    char* ip = in.data();
    size_t il = in.size();
    char* op = out.data();
    size_t ol = out.size();
    // iconv moves ip and op forward and lowers il and ol as it converts. A return of -1 means an
    // invalid or incomplete sequence, and the expectation turns that into a test failure rather
    // than a silently short result.
    EXPECT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1));
    iconv_close(cd);
    // ol now holds the unused tail of the buffer, so cutting it off leaves exactly the converted
    // bytes.
    out.resize(out.size() - ol);
    return out;
}

const char* kPastaWindows = "C:\\Program Files\\Ravik TI\\IntegracaoOrbelo";

// Gives the whole definition as it should read after decoding: CRLF at every line end, a final
// empty line, and a Command and WorkingDirectory that match kPastaWindows. Only the repetition
// interval and the start boundary change between cases.
std::string XmlEsperado(const std::string& intervalo, const std::string& inicio) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n") +
           "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
           "  <RegistrationInfo>\r\n"
           "    <Author>SISTEMA</Author>\r\n"
           "    <Description>Faz a sincronização da base de dados utilizada no programa RavikTI para o "
           "IntegradorOrbelo</Description>\r\n"
           "    <URI>\\IntegracaoOrbelo</URI>\r\n"
           "  </RegistrationInfo>\r\n"
           "  <Triggers>\r\n"
           "    <TimeTrigger id=\"IntegradorOrbelo\">\r\n"
           "      <Repetition>\r\n"
           "        <Interval>" + intervalo + "</Interval>\r\n"
           "        <StopAtDurationEnd>false</StopAtDurationEnd>\r\n"
           "      </Repetition>\r\n"
           "      <StartBoundary>" + inicio + "</StartBoundary>\r\n"
           "      <Enabled>true</Enabled>\r\n"
           "    </TimeTrigger>\r\n"
           "  </Triggers>\r\n"
           "  <Principals>\r\n"
           "    <Principal id=\"Author\">\r\n"
           "      <UserId>S-1-5-21-1000000000-1000000000-1000000000-1001</UserId>\r\n"
           "      <LogonType>S4U</LogonType>\r\n"
           "      <RunLevel>HighestAvailable</RunLevel>\r\n"
           "    </Principal>\r\n"
           "  </Principals>\r\n"
           "  <Settings>\r\n"
           "    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\r\n"
           "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\r\n"
           "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\r\n"
           "    <AllowHardTerminate>false</AllowHardTerminate>\r\n"
           "    <StartWhenAvailable>true</StartWhenAvailable>\r\n"
           "    <RunOnlyIfNetworkAvailable>false</RunOnlyIfNetworkAvailable>\r\n"
           "    <IdleSettings>\r\n"
           "      <Duration>PT10M</Duration>\r\n"
           "      <WaitTimeout>PT1H</WaitTimeout>\r\n"
           "      <StopOnIdleEnd>true</StopOnIdleEnd>\r\n"
           "      <RestartOnIdle>false</RestartOnIdle>\r\n"
           "    </IdleSettings>\r\n"
           "    <AllowStartOnDemand>true</AllowStartOnDemand>\r\n"
           "    <Enabled>true</Enabled>\r\n"
           "    <Hidden>false</Hidden>\r\n"
           "    <RunOnlyIfIdle>false</RunOnlyIfIdle>\r\n"
           "    <WakeToRun>false</WakeToRun>\r\n"
           "    <ExecutionTimeLimit>PT2H</ExecutionTimeLimit>\r\n"
           "    <Priority>7</Priority>\r\n"
           "  </Settings>\r\n"
           "  <Actions Context=\"Author\">\r\n"
           "    <Exec>\r\n"
           "      <Command>C:\\Program Files\\Ravik TI\\IntegracaoOrbelo\\IntegracaoOrbelo.exe</Command>\r\n"
           "      <WorkingDirectory>C:\\Program Files\\Ravik TI\\IntegracaoOrbelo</WorkingDirectory>\r\n"
           "    </Exec>\r\n"
           "  </Actions>\r\n"
           "</Task>\r\n"
           "\r\n";
}

// For each case the bytes must open with the little-endian byte order mark, decode to XmlEsperado,
// and have a length that matches two bytes per UTF-16 unit.
TEST(TarefaWindowsTest, DefinitionIsUtf16WithBomCrLfAndFiftyTwoLinesAndAnEmptyOne) {
    struct Case {
        int minutos;
        TDateTime agora;
        const char* intervalo;
        const char* inicio;
    } cases[] = {
        {15, EncodeDateTime(2026, 3, 9, 14, 5, 9), "PT15M", "2026-03-09T14:06:09"},
        // 60 seconds ahead crosses midnight, and the year.
        {5, EncodeDateTime(2026, 12, 31, 23, 59, 30), "PT5M", "2027-01-01T00:00:30"},
        {1440, EncodeDateTime(2024, 2, 28, 23, 59, 0), "PT1440M", "2024-02-29T00:00:00"},
    };
    // The start boundary is agora plus 60 seconds. 14:05:09 gives 14:06:09. 2026-12-31 23:59:30
    // gives 2027-01-01 00:00:30. 2024-02-28 23:59:00 gives 2024-02-29 because 2024 is a leap year.
    // The interval always stays in minutes, so 1440 becomes PT1440M and is not turned into hours
    // or days.
    for (const Case& c : cases) {
        const std::string bytes = TextoXmlTarefa(kPastaWindows, c.minutos, c.agora);
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
        const std::string texto = Utf16ParaUtf8(bytes.substr(2));
        // The accented letters are two UTF-8 bytes each but one unit each in UTF-16. So the UTF-8
        // length minus 2 is the number of units, each unit is two bytes, and the leading 2 is the
        // byte order mark.
        EXPECT_EQ(texto, XmlEsperado(c.intervalo, c.inicio)) << c.inicio;
        // "ç" and "ã" take one UTF-16 unit each: the byte count follows from the text.
        EXPECT_EQ(bytes.size(), 2 + 2 * (texto.size() - 2));
    }
}

// The folder reaches the Command element with & written as &amp; and the angle brackets written as
// &lt; and &gt;. Left raw, the definition would not be well-formed XML.
TEST(TarefaWindowsTest, FolderCharactersThatXmlReservesAreEscaped) {
    // substr(2) drops the byte order mark before decoding. The date only fixes the start boundary,
    // which this test does not check.
    const std::string texto =
        Utf16ParaUtf8(TextoXmlTarefa("C:\\P&D <1>\\IntegracaoOrbelo", 15, EncodeDate(2026, 1, 1)).substr(2));
    EXPECT_NE(texto.find("<Command>C:\\P&amp;D &lt;1&gt;\\IntegracaoOrbelo\\IntegracaoOrbelo.exe</Command>"),
              std::string::npos);
}

// The expected batch file deletes any task with the same name, creates the task from the XML, then
// deletes the XML and the batch file itself. Lines end in CRLF, the /XML argument is followed by a
// trailing blank, and each accented letter of the folder is one byte, not a UTF-8 pair.
TEST(TarefaWindowsTest, BatchFileInTheAnsiCodePage) {
    EXPECT_EQ(TextoBatTarefa("C:\\Program Files\\Ravik TI\\Integração\\IntegracaoOrbelo"),
              "schtasks.exe /delete /tn \"IntegracaoOrbelo\" /f\r\n"
              "schtasks.exe /create /RU SYSTEM /TN \"IntegracaoOrbelo\" /XML \"C:\\Program Files\\Ravik "
              "TI\\Integra\xE7\xE3o\\IntegracaoOrbelo\\AgendadorIntegracaoOrbelo.xml\" \r\n"
              "del \"C:\\Program Files\\Ravik TI\\Integra\xE7\xE3o\\IntegracaoOrbelo\\AgendadorIntegracaoOrbelo.xml\"\r\n"
              "del \"C:\\Program Files\\Ravik TI\\Integra\xE7\xE3o\\IntegracaoOrbelo\\AgendadorIntegracaoOrbelo.bat\"\r\n"
              "exit\r\n");
    // "%" would start a variable inside the batch file.
    EXPECT_NE(TextoBatTarefa("C:\\100%\\IntegracaoOrbelo").find("del \"C:\\100%%\\IntegracaoOrbelo\\"),
              std::string::npos);
}

// The unit name is IntegracaoOrbelo, a hyphen, then the path with its leading slash dropped, the
// other slashes turned into hyphens and the blank written as \x20. ExecStart quotes the path
// because it has a blank; WorkingDirectory takes it bare.
TEST(AgendamentoLinuxTest, SystemdUnitsForAFolderWithBlanks) {
    const std::string pasta = "/srv/Loja Azul/IntegracaoOrbelo";
    EXPECT_EQ(NomeUnidadeSystemd(pasta), "IntegracaoOrbelo-srv-Loja\\x20Azul-IntegracaoOrbelo");
    EXPECT_EQ(TextoServicoSystemd(pasta),
              "[Unit]\n"
              "Description=IntegracaoOrbelo: um ciclo de sincronização em /srv/Loja Azul/IntegracaoOrbelo\n"
              "\n"
              "[Service]\n"
              "Type=oneshot\n"
              "WorkingDirectory=/srv/Loja Azul/IntegracaoOrbelo\n"
              "ExecStart=\"/srv/Loja Azul/IntegracaoOrbelo/IntegracaoOrbelo\"\n"
              "TimeoutStartSec=2h\n"
              "Nice=10\n"
              "IOSchedulingClass=best-effort\n"
              "IOSchedulingPriority=7\n");
    // The timer first fires 60 s after it becomes active, then 15 minutes after each activation of
    // the service. Unit= names the service explicitly, and WantedBy=timers.target is what enable
    // hooks into.
    EXPECT_EQ(TextoTimerSystemd(pasta, 15),
              "[Unit]\n"
              "Description=IntegracaoOrbelo: sincronização a cada 15 minutos em /srv/Loja Azul/IntegracaoOrbelo\n"
              "\n"
              "[Timer]\n"
              "OnActiveSec=60s\n"
              "OnUnitActiveSec=15min\n"
              "AccuracySec=1s\n"
              "Unit=IntegracaoOrbelo-srv-Loja\\x20Azul-IntegracaoOrbelo.service\n"
              "\n"
              "[Install]\n"
              "WantedBy=timers.target\n");
}

// A trailing slash is ignored. A hyphen inside a folder name becomes \x2d, since the hyphen stands
// for the separator. Each byte of a multibyte UTF-8 letter is written as \xNN in lower case. A dot
// is escaped only at the very start of the escaped path, as in ".oculta"; ".local" keeps its dot.
TEST(AgendamentoLinuxTest, UnitNamesAndExecStartEscapeWhatSystemdWouldRead) {
    struct Case {
        const char* pasta;
        const char* nome;
    } cases[] = {
        {"/opt/IntegracaoOrbelo", "IntegracaoOrbelo-opt-IntegracaoOrbelo"},
        {"/opt/empresa-2/IntegracaoOrbelo/", "IntegracaoOrbelo-opt-empresa\\x2d2-IntegracaoOrbelo"},
        {"/home/ana/.local/Açaí/IntegracaoOrbelo", "IntegracaoOrbelo-home-ana-.local-A\\xc3\\xa7a\\xc3\\xad-IntegracaoOrbelo"},
        {"/.oculta/IntegracaoOrbelo", "IntegracaoOrbelo-\\x2eoculta-IntegracaoOrbelo"},
    };
    for (const Case& c : cases) EXPECT_EQ(NomeUnidadeSystemd(c.pasta), c.nome) << c.pasta;
    // Both keys double %. Only ExecStart, being a quoted command line, also escapes the double
    // quote and the backslash and doubles $ so that $HOME is not expanded. WorkingDirectory keeps
    // the quotes, the $ and the single backslash as they are.
    const std::string servico = TextoServicoSystemd("/srv/100% \"x\" $HOME\\IntegracaoOrbelo");
    EXPECT_NE(servico.find("ExecStart=\"/srv/100%% \\\"x\\\" $$HOME\\\\IntegracaoOrbelo/IntegracaoOrbelo\"\n"),
              std::string::npos)
        << servico;
    EXPECT_NE(servico.find("WorkingDirectory=/srv/100%% \"x\" $HOME\\IntegracaoOrbelo\n"), std::string::npos);
}

// The line has the schedule fields, a cd into the single-quoted folder, a niced run bounded by a
// 2-hour timeout with all output discarded, and a trailing marker naming the folder. That marker
// is what lets registration and lookup find this folder's lines among others.
TEST(AgendamentoLinuxTest, CronLineForAFolderWithBlanks) {
    EXPECT_EQ(LinhaCron("/srv/Loja Azul/IntegracaoOrbelo", 15),
              "0,15,30,45 * * * * cd '/srv/Loja Azul/IntegracaoOrbelo' && exec nice -n 10 timeout 2h "
              "./IntegracaoOrbelo >/dev/null 2>&1 # IntegracaoOrbelo /srv/Loja Azul/IntegracaoOrbelo");
    // Intervals that divide 60 need one minute list with every hour, and multiples of 60 need
    // minute 0 and an hour list. 45 and 90 repeat only every 180 minutes, the common multiple with
    // 60, so there is one line per minute offset in that cycle: 45 gives minutes 0 and 45 at hour
    // 0, 30 at hour 1, and 15 at hour 2, each stepping by three hours.
    struct Case {
        int minutos;
        const char* quando;  // the schedule fields of each line, "|" between lines
    } cases[] = {
        {1, "* * * * *"},
        {20, "0,20,40 * * * *"},
        {60, "0 * * * *"},
        {180, "0 0,3,6,9,12,15,18,21 * * *"},
        {1440, "0 0 * * *"},
        // 45 minutes: 0:00, 0:45, 1:30, 2:15, 3:00 and so on, every day.
        {45, "0,45 0,3,6,9,12,15,18,21 * * *|30 1,4,7,10,13,16,19,22 * * *|15 2,5,8,11,14,17,20,23 * * *"},
        {90, "0 0,3,6,9,12,15,18,21 * * *|30 1,4,7,10,13,16,19,22 * * *"},
    };
    // Splits the output on newlines. Each line must hold the cd and end in the marker, and its
    // first five fields are joined with "|" to compare against quando.
    for (const Case& c : cases) {
        const std::string linhas = LinhaCron("/opt/IntegracaoOrbelo", c.minutos);
        std::string quando;
        size_t inicio = 0;
        // Using <= lets the last line, which has no newline after it, be read. It also means
        // LinhaCron must not end its output with a newline; if it did, an empty last line would
        // reach the marker check.
        while (inicio <= linhas.size()) {
            size_t fim = linhas.find('\n', inicio);
            if (fim == std::string::npos) fim = linhas.size();
            const std::string l = linhas.substr(inicio, fim - inicio);
            EXPECT_NE(l.find(" cd '/opt/IntegracaoOrbelo' && exec "), std::string::npos) << l;
            const std::string marca = " # IntegracaoOrbelo /opt/IntegracaoOrbelo";
            EXPECT_EQ(l.substr(l.size() - marca.size()), marca) << l;
            size_t campo = 0;
            // Each find skips past the next blank. After five of them campo is one past the fifth
            // blank, so substr(0, campo - 1) is the five schedule fields, for example "0,20,40 * *
            // * *".
            for (int i = 0; i < 5; ++i) campo = l.find(' ', campo) + 1;
            quando += (quando.empty() ? "" : "|") + l.substr(0, campo - 1);
            inicio = fim + 1;
        }
        EXPECT_EQ(quando, c.quando) << c.minutos;
    }
    // With 1 and 1440 accepted above, these cases bound the valid interval to 1 through 1440
    // minutes.
    for (int minutos : {0, 1441, 1500}) EXPECT_THROW(LinhaCron("/opt/IntegracaoOrbelo", minutos), Exception) << minutos;
    // A quote ends the shell word, "%" is cron's line break.
    EXPECT_EQ(LinhaCron("/srv/d'Ávila 100%/IntegracaoOrbelo", 20),
              "0,20,40 * * * * cd '/srv/d'\\''Ávila 100\\%/IntegracaoOrbelo' && exec nice -n 10 timeout 2h "
              "./IntegracaoOrbelo >/dev/null 2>&1 # IntegracaoOrbelo /srv/d'Ávila 100\\%/IntegracaoOrbelo");
}

// Whatever the interval, the starts that the lines give over a day are its multiples from midnight: even
// gaps, except a shorter last one where the interval does not divide the day.
TEST(AgendamentoLinuxTest, CronStartsAtEvenGapsWhateverTheInterval) {
    const auto lista = [](const std::string& campo, int todos) {
        std::vector<int> valores;
        if (campo == "*") {
            for (int i = 0; i < todos; ++i) valores.push_back(i);
            return valores;
        }
        size_t inicio = 0;
        while (inicio < campo.size()) {
            size_t fim = campo.find(',', inicio);
            if (fim == std::string::npos) fim = campo.size();
            valores.push_back(std::stoi(campo.substr(inicio, fim - inicio)));
            inicio = fim + 1;
        }
        return valores;
    };
    // The mix covers divisors of 60 (1, 15), values below an hour that do not divide it (7, 45,
    // 50, 59), values over an hour (61, 90, 100, 1000), and values that do divide the day (720,
    // 1440).
    for (int minutos : {1, 7, 15, 45, 50, 59, 61, 90, 100, 720, 1000, 1440}) {
        std::vector<int> inicios;
        const std::string linhas = LinhaCron("/opt/IntegracaoOrbelo", minutos);
        size_t inicio = 0;
        while (inicio < linhas.size()) {
            size_t fim = linhas.find('\n', inicio);
            if (fim == std::string::npos) fim = linhas.size();
            const std::string l = linhas.substr(inicio, fim - inicio);
            const size_t a = l.find(' ');
            const size_t b = l.find(' ', a + 1);
            // The hours are the second field and the minutes the first. Each hour-minute pair
            // gives a start as minutes since midnight, h*60+m.
            for (int h : lista(l.substr(a + 1, b - a - 1), 24))
                for (int m : lista(l.substr(0, a), 60)) inicios.push_back(h * 60 + m);
            inicio = fim + 1;
        }
        std::sort(inicios.begin(), inicios.end());
        ASSERT_FALSE(inicios.empty()) << minutos;
        EXPECT_EQ(inicios.front(), 0) << minutos;
        for (size_t i = 1; i < inicios.size(); ++i) EXPECT_EQ(inicios[i] - inicios[i - 1], minutos) << minutos;
        // This is the gap from the last start to the next midnight. For 100 the starts run 0 to
        // 1400, leaving 40, which is 1440 % 100. For 7 the last start is 1435, leaving 5. For 1440
        // there is only 0, leaving 1440.
        const int ultimo = 1440 - inicios.back();
        EXPECT_EQ(ultimo, 1440 % minutos == 0 ? minutos : 1440 % minutos) << minutos;
    }
}

// Records what a registration would write and run; answers from a script.
class ExecutorGravador : public TExecutorAgendamento {
public:
    // argv is joined with blanks into one string that both goes into the log and keys respostas.
    // Any command without a scripted answer reports that it started and exited with 0.
    platform::CommandResult executa(const std::vector<std::string>& argv, const std::string& entrada) override {
        std::string linha;
        for (const auto& a : argv) linha += (linha.empty() ? "" : " ") + a;
        comandos.push_back(linha);
        entradas.push_back(entrada);
        auto it = respostas.find(linha);
        if (it != respostas.end()) return it->second;
        platform::CommandResult ok;
        ok.started = true;
        ok.exitCode = 0;
        return ok;
    }
    // Files live only in these maps, keyed by path. existeArquivo answers from the same map, so a
    // file exists only after gravaArquivo wrote it. removeArquivo just records the path and leaves
    // the map entry in place.
    void gravaArquivo(const std::string& caminho, const std::string& conteudo, unsigned modo) override {
        arquivos[caminho] = conteudo;
        modos[caminho] = modo;
    }
    void removeArquivo(const std::string& caminho) override { removidos.push_back(caminho); }
    bool existeArquivo(const std::string& caminho) override { return arquivos.count(caminho) > 0; }
    // The time bound is ignored; batTermina alone decides whether the batch file counts as
    // finished.
    bool executaBatOculto(const std::string& caminho, int segundos) override {
        bats.push_back(caminho);
        return batTermina;
    }

    // comandos and entradas grow together, so entradas[i] is the standard input that was given to
    // comandos[i].
    std::vector<std::string> comandos, entradas, removidos, bats;
    std::map<std::string, std::string> arquivos;
    std::map<std::string, unsigned> modos;
    std::map<std::string, platform::CommandResult> respostas;
    bool batTermina = true;
};

platform::CommandResult Resposta(int codigo, const std::string& saida) {
    platform::CommandResult r;
    r.started = true;
    r.exitCode = codigo;
    r.output = saida;
    return r;
}

// The unit folder is the system one only for SystemdSystem and the per-user one for every other
// kind. permanente sets whether the user lingers.
platform::SchedulerEnvironment Ambiente(platform::SchedulerKind tipo, bool permanente = false) {
    platform::SchedulerEnvironment a;
    a.kind = tipo;
    a.unitFolder = tipo == platform::SchedulerKind::SystemdSystem ? "/etc/systemd/system" : "/home/ana/.config/systemd/user";
    a.userName = "ana";
    a.userLingers = permanente;
    return a;
}

// The system scheduler uses plain systemctl and the user one uses --user. Files come first, then
// daemon-reload, enable and restart, in that order. A note telling the user to run loginctl
// enable-linger is returned only for a user scheduler whose user does not linger.
TEST(AgendamentoTest, SystemdWritesBothUnitsReloadsEnablesAndRestartsTheTimer) {
    const std::string pasta = "/opt/IntegracaoOrbelo";
    const std::string nome = "IntegracaoOrbelo-opt-IntegracaoOrbelo";
    struct Case {
        platform::SchedulerKind tipo;
        bool permanente;
        const char* systemctl;
        bool nota;
    } cases[] = {
        {platform::SchedulerKind::SystemdSystem, false, "systemctl", false},
        {platform::SchedulerKind::SystemdUser, false, "systemctl --user", true},
        {platform::SchedulerKind::SystemdUser, true, "systemctl --user", false},
    };
    for (const Case& c : cases) {
        ExecutorGravador executor;
        const auto ambiente = Ambiente(c.tipo, c.permanente);
        // The registration runs on a temporary TAgendamento; everything it did is read back from
        // executor.
        const std::string nota = TAgendamento(ambiente, executor).Registra(pasta, 15);
        EXPECT_EQ(executor.arquivos[ambiente.unitFolder + "/" + nome + ".service"], TextoServicoSystemd(pasta));
        EXPECT_EQ(executor.arquivos[ambiente.unitFolder + "/" + nome + ".timer"], TextoTimerSystemd(pasta, 15));
        EXPECT_EQ(executor.modos[ambiente.unitFolder + "/" + nome + ".timer"], 0644u);
        const std::string s = c.systemctl;
        EXPECT_EQ(executor.comandos, (std::vector<std::string>{s + " daemon-reload", s + " enable " + nome + ".timer",
                                                               s + " restart " + nome + ".timer"}));
        if (c.nota)
            EXPECT_NE(nota.find("loginctl enable-linger ana"), std::string::npos) << nota;
        else
            EXPECT_EQ(nota, "");
    }
}

TEST(AgendamentoTest, ARefusalOrNoSchedulerIsAnErrorThatSaysWhatToDo) {
    {
        ExecutorGravador executor;
        // Only the enable command is scripted to fail. The error message must quote that command,
        // its exit code and its output without the trailing newline, followed by the advice.
        executor.respostas["systemctl --user enable IntegracaoOrbelo-opt-IntegracaoOrbelo.timer"] =
            Resposta(1, "Failed to connect to bus: No medium found\n");
        try {
            TAgendamento(Ambiente(platform::SchedulerKind::SystemdUser), executor).Registra("/opt/IntegracaoOrbelo", 15);
            FAIL() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Não foi possível registrar o agendamento: \"systemctl --user enable "
                      "IntegracaoOrbelo-opt-IntegracaoOrbelo.timer\" terminou com o código 1 (Failed to connect to "
                      "bus: No medium found). Verifique se o systemd do usuário está ativo nesta sessão (systemctl "
                      "--user status), ou salve como root para criar o agendamento do sistema.");
        }
        // The two commands are daemon-reload and the refused enable; restart is never run.
        EXPECT_EQ(executor.comandos.size(), 2u);  // stopped at the refusal
    }
    {
        ExecutorGravador executor;
        try {
            // With no scheduler the error names the missing scheduler and suggests installing
            // cron.
            TAgendamento(Ambiente(platform::SchedulerKind::None), executor).Registra("/opt/IntegracaoOrbelo", 15);
            FAIL() << "no error";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find("nenhum agendador encontrado"), std::string::npos);
            EXPECT_NE(std::string(e.what()).find("apt-get install cron"), std::string::npos);
        }
    }
    {
        ExecutorGravador executor;
        // The existing table is read without trouble, but writing the new one with "crontab -" is
        // refused.
        executor.respostas["crontab -"] = Resposta(1, "You (ana) are not allowed to use this program (crontab)\n");
        EXPECT_THROW(TAgendamento(Ambiente(platform::SchedulerKind::Cron), executor).Registra("/opt/IntegracaoOrbelo", 5),
                     Exception);
    }
}

// Registration reads the table with "crontab -l" and then writes it back whole through the
// standard input of "crontab -". An exit of 1 with "no crontab" counts as an empty table. Other
// lines, such as MAILTO and another folder's entry, keep their order, every old line of this
// folder goes, and the new line is added at the end.
TEST(AgendamentoTest, CronReplacesOnlyTheLineOfThisFolder) {
    const std::string outra = LinhaCron("/opt/Outra/IntegracaoOrbelo", 10);
    struct Case {
        platform::CommandResult atual;
        std::string esperado;
    } cases[] = {
        {Resposta(1, "no crontab for ana\n"), LinhaCron("/opt/IntegracaoOrbelo", 5) + "\n"},
        {Resposta(0, "MAILTO=ana\n" + LinhaCron("/opt/IntegracaoOrbelo", 30) + "\n" + outra + "\n"),
         "MAILTO=ana\n" + outra + "\n" + LinhaCron("/opt/IntegracaoOrbelo", 5) + "\n"},
        // An interval that took three lines: all three go.
        {Resposta(0, LinhaCron("/opt/IntegracaoOrbelo", 45) + "\n" + outra + "\n"),
         outra + "\n" + LinhaCron("/opt/IntegracaoOrbelo", 5) + "\n"},
    };
    for (const Case& c : cases) {
        ExecutorGravador executor;
        executor.respostas["crontab -l"] = c.atual;
        EXPECT_EQ(TAgendamento(Ambiente(platform::SchedulerKind::Cron), executor).Registra("/opt/IntegracaoOrbelo", 5), "");
        // ASSERT rather than EXPECT, because entradas[1] is read on the next line.
        ASSERT_EQ(executor.comandos, (std::vector<std::string>{"crontab -l", "crontab -"}));
        EXPECT_EQ(executor.entradas[1], c.esperado);
    }
}

TEST(AgendamentoTest, WindowsWritesTheDefinitionAndTheBatchFileAndWaitsForIt) {
    // The clock is fixed so that the XML the registration writes can be rebuilt with the same
    // now() and compared byte for byte.
    ManualClock relogio(EncodeDateTime(2026, 3, 9, 23, 59, 30));
    ScopedClock usando(relogio);
    const std::string pasta = "C:\\Program Files\\Ravik TI\\IntegracaoOrbelo";
    ExecutorGravador executor;
    EXPECT_EQ(TAgendamento(Ambiente(platform::SchedulerKind::WindowsTask), executor).Registra(pasta, 15), "");
    EXPECT_EQ(executor.arquivos[pasta + "\\AgendadorIntegracaoOrbelo.xml"], TextoXmlTarefa(pasta, 15, relogio.now()));
    EXPECT_EQ(executor.arquivos[pasta + "\\AgendadorIntegracaoOrbelo.bat"], TextoBatTarefa(pasta));
    EXPECT_EQ(executor.bats, (std::vector<std::string>{pasta + "\\AgendadorIntegracaoOrbelo.bat"}));

    // A batch file that does not finish within the bound: an error, and no task file is left behind.
    ExecutorGravador preso;
    preso.batTermina = false;
    EXPECT_THROW(TAgendamento(Ambiente(platform::SchedulerKind::WindowsTask), preso).Registra(pasta, 15), Exception);
    // removidos only records paths, so the test checks that there were two removals, not which
    // paths they were.
    EXPECT_EQ(preso.removidos.size(), 2u);
}

TEST(AgendamentoTest, LookUpFindsWhatARegistrationLeft) {
    const std::string pasta = "/opt/IntegracaoOrbelo";
    {
        ExecutorGravador executor;
        const auto ambiente = Ambiente(platform::SchedulerKind::SystemdSystem);
        // Before registering, the unit file is missing from the fake, and lookup answers not
        // registered without running any command.
        EXPECT_FALSE(TAgendamento(ambiente, executor).Consulta(pasta).registrado);
        EXPECT_TRUE(executor.comandos.empty());
        TAgendamento(ambiente, executor).Registra(pasta, 15);
        // The same executor is reused, so the unit files written by Registra are still there for
        // Consulta. The state from is-active appears in the description without its newline.
        executor.respostas["systemctl is-active IntegracaoOrbelo-opt-IntegracaoOrbelo.timer"] = Resposta(0, "active\n");
        const auto situacao = TAgendamento(ambiente, executor).Consulta(pasta);
        EXPECT_TRUE(situacao.registrado);
        EXPECT_EQ(situacao.descricao, "systemd, /etc/systemd/system/IntegracaoOrbelo-opt-IntegracaoOrbelo.timer (active)");
    }
    {
        ExecutorGravador executor;
        const auto ambiente = Ambiente(platform::SchedulerKind::Cron);
        // Only a line carrying this folder's marker counts as registered; another folder's line
        // does not.
        executor.respostas["crontab -l"] = Resposta(0, LinhaCron("/opt/Outra/IntegracaoOrbelo", 5) + "\n");
        EXPECT_FALSE(TAgendamento(ambiente, executor).Consulta(pasta).registrado);
        executor.respostas["crontab -l"] =
            Resposta(0, LinhaCron("/opt/Outra/IntegracaoOrbelo", 5) + "\n" + LinhaCron(pasta, 5) + "\n");
        const auto situacao = TAgendamento(ambiente, executor).Consulta(pasta);
        EXPECT_TRUE(situacao.registrado);
        // The description is "cron, " followed by the matching line as it stands in the table.
        EXPECT_EQ(situacao.descricao, "cron, " + LinhaCron(pasta, 5));
    }
}

}  // namespace
}  // namespace orbelo
