// A staff roll file that asks for more than ten minutes of holding or
// scrolling is damaged: it reads as a missing file (the fades only), where
// it once kept the player in front of the roll for up to two years.
#include <gtest/gtest.h>

#include "spine/frame_service.h"
#include "story/staff_roll.h"
#include "tests/support/screen_harness.h"

TEST(StaffRollLimit, AnAbsurdRollReadsAsMissing) {
    struct Case {
        const char* timing;
        uint32_t frames;
    };
    constexpr uint32_t kFades = 66 + 66;
    const Case cases[] = {
        {"20000 0 75", kFades + 20000},
        {"20001 10 75", kFades},
        {"5 2147483647 75", kFades},
    };
    for (const Case& c : cases) {
        startScreens();
        writeTextFile("data/res/roll/roll.txt", c.timing);
        runStaffRoll();
        EXPECT_EQ(presentedFrames(), c.frames) << c.timing;
        frameState.returnToTitle = false;
        stopScreens();
    }
}
