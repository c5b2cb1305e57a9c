// The program with the configuration window: the whole program, and "-c" shows the window here.
#include "app/Programa.h"
#include "config/frmConfig.h"

int main(int argc, char** argv) {
    return orbelo::RunProgram(argc, argv, &orbelo::ExecutaModoConfiguracao);
}
