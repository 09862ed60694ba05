// The one way the program ends. Start-up registers the program's own ending
// (releasing what the upper floors hold); any floor may then end the program
// without knowing what lies above it.
#pragma once

using ProgramEnd = void (*)();

// Registers the ending endProgram runs; null leaves only the plain ending.
void setProgramEnd(ProgramEnd end);
// Runs the registered ending; with none (or should it return), ends the kit
// and exits with status 0.
[[noreturn]] void endProgram();
