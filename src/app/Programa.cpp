#include "app/Programa.h"

namespace orbelo {

int RunProgram(int, char**) { return 0; }

}  // namespace orbelo
