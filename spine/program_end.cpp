// The program end hook: a window closed, the pause menu's quit and a save
// that cannot be read all end the program through here.
#include "spine/program_end.h"

#include <cstdlib>

#include "kit/kit.h"

namespace {
ProgramEnd registeredEnd;
}

void setProgramEnd(ProgramEnd end) { registeredEnd = end; }

void endProgram() {
    if (registeredEnd) registeredEnd();
    ShutdownKit();
    std::exit(0);
}
