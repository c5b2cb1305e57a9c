#include "app/RunModes.h"

#include "core/Log.h"

namespace orbelo {

void SynchronisationSteps(ProgramContext&) {
    // Connection, schema upgrade, sync state, company settings, login and the cycle are added here,
    // in that order, as they are built. Until then a run ends normally after the path check.
}

void ConfigurationMode(ProgramContext&) {
    // The window hides the console when it opens; without a window there is nothing to hide.
    GravaLog(kConfigWindowUnavailable);
}

}  // namespace orbelo
