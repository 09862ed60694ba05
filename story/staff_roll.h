// The staff roll after a cleared game.
#pragma once

void runStaffRoll();
