// The program with the configuration window: the whole program, and "-c" shows the window here.
// Started on its own, without arguments (from a file manager or a menu), it shows the window too: that is
// what it is for, and the scheduler starts the other program.
#include <vector>

#include "app/Programa.h"
#include "config/frmConfig.h"

int main(int argc, char** argv) {
    static char janela[] = "-c";
    std::vector<char*> argumentos(argv, argv + argc);
    if (argc == 1) argumentos.push_back(janela);
    const int quantos = static_cast<int>(argumentos.size());
    argumentos.push_back(nullptr);
    return orbelo::RunProgram(quantos, argumentos.data(), &orbelo::ExecutaModoConfiguracao);
}
