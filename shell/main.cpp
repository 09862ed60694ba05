// The entry point: arguments are not read; the process ends in shutdownGame.
#include "kit/kit.h"
#include "shell/startup.h"

int main() {
    EnterProgramDirectory();
    runMainLoop();
}
