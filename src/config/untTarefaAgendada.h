#pragma once
// The schedule that starts the program without arguments in its folder every N minutes: on Windows a
// task of the task scheduler (its definition and the batch file that registers it), on Linux a systemd
// timer with its service or, where systemd is not running, a line of the user's crontab. The texts are
// pure functions; TAgendamento writes and registers them through a replaceable executor.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/TDateTime.h"
#include "platform/Command.h"
#include "platform/Scheduler.h"

namespace orbelo {

inline constexpr const char* kNomeTarefa = "IntegracaoOrbelo";
inline constexpr const char* kArquivoXmlTarefa = "AgendadorIntegracaoOrbelo.xml";
inline constexpr const char* kArquivoBatTarefa = "AgendadorIntegracaoOrbelo.bat";

// The Windows task definition for a program folder (Windows form, no trailing backslash): UTF-16
// little-endian with its byte-order mark, lines ended by CR LF, the 52 lines and one empty line. The
// start boundary is `agora` plus 60 seconds, date and time of that one instant.
std::string TextoXmlTarefa(const std::string& pasta, int32_t minutos, TDateTime agora);
// The batch file that replaces the task and removes both files, in the ANSI code page `codePage`.
std::string TextoBatTarefa(const std::string& pasta, const std::string& codePage = "WIN1252");

// The systemd unit name (without suffix) of a program folder: "IntegracaoOrbelo-" and the folder
// escaped the way systemd escapes paths, so that two program folders keep two schedules.
std::string NomeUnidadeSystemd(const std::string& pasta);
std::string TextoServicoSystemd(const std::string& pasta);
std::string TextoTimerSystemd(const std::string& pasta, int32_t minutos);
// The crontab lines of a program folder, separated by "\n" (no final one); each ends with a comment that
// names the folder. The starts are every multiple of the interval counted from midnight, listed
// explicitly, so that an interval that does not divide the hour (45) still runs at even gaps; one that
// does not divide the day has a shorter last gap before midnight. Throws Exception for an interval
// outside 1 to 1440 minutes.
std::string LinhaCron(const std::string& pasta, int32_t minutos);

// What registering needs from the system. Tests replace it and read what would have run.
class TExecutorAgendamento {
public:
    // `aoEsperar` runs about once a second while a wait lasts (the window keeps painting meanwhile).
    explicit TExecutorAgendamento(std::function<void()> aoEsperar = {}) : FAoEsperar(std::move(aoEsperar)) {}
    virtual ~TExecutorAgendamento() = default;
    virtual platform::CommandResult executa(const std::vector<std::string>& argv, const std::string& entrada);
    // Creates the folder when missing and replaces the file in one step.
    virtual void gravaArquivo(const std::string& caminho, const std::string& conteudo, unsigned modo);
    virtual void removeArquivo(const std::string& caminho);
    virtual bool existeArquivo(const std::string& caminho);
    // Windows: runs the batch file hidden and waits (bounded) until it has removed itself.
    virtual bool executaBatOculto(const std::string& caminho, int segundos);

private:
    std::function<void()> FAoEsperar;
};

class TAgendamento {
public:
    TAgendamento(platform::SchedulerEnvironment ambiente, TExecutorAgendamento& executor)
        : FAmbiente(std::move(ambiente)), FExecutor(executor) {}

    // Registers (or replaces) the schedule of the program folder. Returns a note for the operator (empty
    // when there is none); throws Exception saying what failed and what to do.
    std::string Registra(const std::string& pasta, int32_t minutos);

    // Whether the schedule of the program folder is registered, and where, for the operator's report.
    struct Situacao {
        bool registrado = false;
        std::string descricao;
    };
    Situacao Consulta(const std::string& pasta);

private:
    std::string RegistraWindows(const std::string& pasta, int32_t minutos);
    std::string RegistraSystemd(const std::string& pasta, int32_t minutos);
    std::string RegistraCron(const std::string& pasta, int32_t minutos);
    void executaOuFalha(const std::vector<std::string>& argv, const std::string& entrada,
                        const std::string& oQueFazer);

    platform::SchedulerEnvironment FAmbiente;
    TExecutorAgendamento& FExecutor;
};

// Registers the schedule of the program folder on this machine. The configuration window calls it, with
// what to do while it waits (see TExecutorAgendamento).
std::string RegistraAgendamento(const std::string& pasta, int32_t minutos,
                                std::function<void()> aoEsperar = {});
// Looks up the schedule of the program folder on this machine.
TAgendamento::Situacao ConsultaAgendamento(const std::string& pasta);

}  // namespace orbelo
