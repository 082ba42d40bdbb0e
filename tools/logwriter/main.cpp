#include "CommandLine.h"
#include "Dados_Log/ProcessSetup.h"

int main(int argc, char** argv) {
    // The same local engine and group rights as the viewer beside it.
    prepareProcess();
    return runLogWriter(argc, argv);
}
