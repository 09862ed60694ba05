// The data sets a verification worker serves: each game directory given
// with --data is read into memory once, before any verification, and its
// play-data digest (gameplay/state_checks.h) computed, so that a forked
// child plays on it without opening a file. One of them is the current one:
// the one relative resource paths ("data/res/...") resolve in.
//
// Call these from the worker's main thread before verifyInSandbox; they
// start the headless kit the first time (the settings torvane-tool's verify
// uses: no drawing, pictures only measured, archives with the build's key).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ServedDataSet {
    std::string dir;  // the game directory, absolute
    uint8_t digest[32];
    std::string digestHex;  // 64 lower-case hex digits
};

// Reads every data set (DIR/data/res.am or DIR/data/res/) into memory and
// computes its digest. False with the reason (naming the directory) when a
// directory holds no data set, a file cannot be read, or two directories
// hold the same data set. Called once; a second call adds nothing and fails.
bool loadDataSets(const std::vector<std::string>& dirs, std::string& error);

// Every data set loaded, in the order given.
const std::vector<ServedDataSet>& servedDataSets();

// The data set with this digest; nullptr when it is not served.
const ServedDataSet* findDataSet(const uint8_t digest[32]);

// Makes `set` the current data set (cheap: no file is touched). A forked
// child may call it.
void useDataSet(const ServedDataSet& set);
