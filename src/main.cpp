/*
 * Entry point that hands its arguments to RunProgram and returns its result.
 */
#include "app/Programa.h"

int main(int argc, char** argv) { return orbelo::RunProgram(argc, argv); }
