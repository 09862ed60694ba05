// Placeholder until the staff roll is built.
#include "story/staff_roll.h"

void runStaffRoll() {}
