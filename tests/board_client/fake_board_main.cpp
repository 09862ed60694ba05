// fake-board GAME_DIR PORT [DELAY_MS [refuse|unranked|ok [PLAY_DIR]]]: the tests' fake
// board as a program, on 127.0.0.1:PORT, for runs of the real game (the
// frame log against a slow board, the screenshots). It reads the game's
// data set in GAME_DIR for the digest its sessions name, serves the
// browser build in PLAY_DIR at /play/ when given, and runs until it is
// killed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "build_config.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "tests/board_client/fake_board.h"

int main(int argc, char** argv) {
    if (argc < 3 || chdir(argv[1]) != 0) {
        std::fprintf(stderr, "usage: fake-board GAME_DIR PORT [DELAY_MS [refuse|unranked|ok [PLAY_DIR]]]\n");
        return 2;
    }
    HeadlessSetSkipDrawing(true);
    HeadlessSetMeasureOnly(true);
    SetUseResourceArchives(1);
    if (InitKit() != 0) return 1;
    SetArchiveExtension("am");
    SetArchiveKey(TORVANE_ARCHIVE_KEY);
    FakeBoardConfig config;
    config.port = std::atoi(argv[2]);
    if (argc > 3) config.delayMs = std::atoi(argv[3]);
    if (argc > 4 && std::strcmp(argv[4], "refuse") == 0) config.refusedReason = "not verified: desync at frame 512, stage 0";
    if (argc > 4 && std::strcmp(argv[4], "unranked") == 0) config.unrankedReason = "sent 40 s sooner than it plays";
    if (argc > 5) config.playDir = argv[5];
    config.pollsBeforeDone = 2;
    if (startFakeBoard(config) <= 0) {
        std::fprintf(stderr, "fake-board: cannot listen on port %s\n", argv[2]);
        return 1;
    }
    std::printf("fake-board on %s\n", fakeBoardAddress().c_str());
    std::fflush(stdout);
    for (;;) pause();
}
