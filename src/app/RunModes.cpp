#include "app/RunModes.h"

#include "config/frmConfig.h"
#include "core/Console.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "db/untIdsLojaPendentes.h"

namespace orbelo {

void SynchronisationSteps(ProgramContext& context) {
    TDataModule1& dm = context.DataModule;
    dm.conectaBD();
    dm.AtualizaBDRavik();
    // Store ids that an earlier run received but could not write into the ERP, before anything is sent.
    TIdsLojaPendentes::aplicaPendentes();
    dm.carregaConfigBaseCel();
    dm.carregaConfigCelSig();
    WriteLine("Enviando para: " + Settings::StoreUrl() + "/web_api");
    dm.doLogarOrbeloCorp();
    context.Principal.doInicia();
}

void ConfigurationMode(ProgramContext&) {
    ExecutaModoConfiguracao();
}

}  // namespace orbelo
