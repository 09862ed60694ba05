// The subcommands of torvane-tool. Each returns the process exit status.
#pragma once

#include <string>

int toolPack(int argc, char** argv);    // pack DIR OUT.am [--key TEXT] [--store]
int toolList(int argc, char** argv);    // list ARCHIVE
int toolCat(int argc, char** argv);     // cat ARCHIVE MEMBER
int toolUnpack(int argc, char** argv);  // unpack ARCHIVE DIR

int toolSaveDecode(int argc, char** argv);  // save-decode FILE N
int toolSaveEncode(int argc, char** argv);  // save-encode FILE
int toolScores(int argc, char** argv);      // scores [DIR]
int toolReplay(int argc, char** argv);      // replay FILE [RECORDS] [--data DIR] [--max-frames N]

int toolShare(int argc, char** argv);   // share REPLAY.am OUT.tvr [--name TEXT] [--data DIR]
int toolVerify(int argc, char** argv);  // verify FILE [--data DIR]
int toolLink(int argc, char** argv);    // link FILE [--base URL]

// Shared by the commands: the game directory used when --data names none;
// entering it and starting the headless kit there (false after a message).
std::string defaultGameDirectory();
bool enterHeadlessGame(const std::string& dataDir);
// A shareable replay file (by its first bytes), and reading one for replay:
// 0, or 2 after printing why it is not a replay.
bool isShareFile(const char* path);
struct SharedReplay;
int loadShareFileForReplay(const char* path, SharedReplay& replay);
