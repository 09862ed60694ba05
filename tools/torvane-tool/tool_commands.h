// The subcommands of torvane-tool. Each returns the process exit status.
#pragma once

int toolPack(int argc, char** argv);    // pack DIR OUT.am [--key TEXT] [--store]
int toolList(int argc, char** argv);    // list ARCHIVE
int toolCat(int argc, char** argv);     // cat ARCHIVE MEMBER
int toolUnpack(int argc, char** argv);  // unpack ARCHIVE DIR

int toolSaveDecode(int argc, char** argv);  // save-decode FILE N
int toolSaveEncode(int argc, char** argv);  // save-encode FILE
int toolScores(int argc, char** argv);      // scores [DIR]
int toolReplay(int argc, char** argv);      // replay FILE [RECORDS] [--data DIR] [--max-frames N]
