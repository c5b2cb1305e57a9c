#include "app/RunModes.h"

#include <cerrno>
#include <system_error>

#include "core/Console.h"
#include "core/Errors.h"
#include "core/Format.h"
#include "core/Log.h"
#include "core/ProgramFolder.h"
#include "core/Settings.h"
#include "db/untHorizonteContadores.h"
#include "db/untIdsLojaPendentes.h"
#include "platform/Command.h"

namespace orbelo {

namespace {

// Why the program with the window could not take over, from the system's error number.
std::string MotivoSemJanela(int erro) {
    if (erro == ENOENT) return "não existe";
    if (erro == EACCES) return "não tem permissão de execução";
    return "não pôde ser iniciado (" + std::generic_category().message(erro) + ")";
}

}  // namespace

void SynchronisationSteps(ProgramContext& context) {
    TDataModule1& dm = context.DataModule;
    dm.conectaBD();
    const NotasDaBase notas = LeNotasDaBase();
    dm.AtualizaBDRavik();
    dm.carregaConfigBaseCel();
    dm.carregaConfigCelSig();
    WriteLine("Enviando para: " + Settings::StoreUrl() + "/web_api");
    // A company database restored from a backup takes the watermarks back with it.
    ConfereBaseRestaurada(notas);
    // Store ids that an earlier run received but could not write into the ERP, before anything is sent
    // (after the restore check, which keeps those whose keys a restored database may have given again).
    TIdsLojaPendentes::aplicaPendentes();
    dm.doLogarOrbeloCorp();
    context.Principal.doInicia();
    AnotaHorizonteDoCiclo();
}

void LiberaCriacao(ProgramContext& context, const std::vector<std::string>& argumentos) {
    int32_t chave = 0;
    std::string tabela = argumentos.empty() ? "" : UpperCase(Trim(argumentos[0]));
    if (argumentos.size() != 2 || tabela.empty() || !TryStrToInt(Trim(argumentos[1]), chave)) {
        WriteLine("Uso: IntegracaoOrbelo --liberar TABELA CHAVE (por exemplo: IntegracaoOrbelo --liberar PRODUTOS 101); "
                  "IntegracaoOrbelo --status lista os registros separados.");
        return;
    }
    TDataModule1& dm = context.DataModule;
    if (Trim(dm.Base).empty()) {
        throw Exception(
            "Banco de dados não configurado no arquivo IntegracaoOrbelo.ini. Execute o programa usando o "
            "atalho");
    }
    const std::string registro = tabela + " " + std::to_string(chave);
    dm.conectaBD();
    if (!TIdsLojaPendentes::libera(tabela, chave)) {
        WriteLine("Não há criação separada nem de resultado incerto de " + registro +
                  " (IntegracaoOrbelo --status lista as que há): nada foi alterado.");
        return;
    }
    const std::string texto = "O registro " + registro +
                              " foi liberado pelo operador: a próxima execução o cria na loja.";
    GravaLog(texto);
    WriteLine(texto);
}

void ConfigurationMode(ConfigurationWindow window, const std::vector<std::string>& arguments) {
    if (window) {
        window();
        return;
    }
    const std::string programa = InProgramFolder(platform::ExecutableFileName(kProgramaConfiguracao));
    console() << std::flush;
    const int erro = platform::ReplaceProcess(programa, arguments);
    const std::string texto =
        "A janela de configuração (-c) não pôde ser aberta: o programa " + programa + " " +
        MotivoSemJanela(erro) +
        ". Ele é instalado junto com o IntegracaoOrbelo, na mesma pasta; reinstale o programa.";
    GravaLog(texto);
    WriteLine(texto);
}

}  // namespace orbelo
