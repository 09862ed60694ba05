// `torvane-board serve`'s HTTP side: Debian's cpp-httplib (0.11.4) parses
// requests and writes replies; the board's handlers (board/api.h) answer
// them. What the library leaves unbounded in that version is bounded here,
// in a socket stream of our own under its request parser: the request line
// and headers together (BoardLimits::maxHeadBytes), the time they and the
// body may take, every read and write, the connections an address holds
// open, and the connections waiting for a thread.
//
// For board/main.cpp (serve): hand every option `serve` does not know to
// takeServeOption, then call runBoardServer with the open, migrated store
// (seasons opened) once the workers are started; it returns on SIGTERM or
// SIGINT (or stopBoardServer) with the exit status, and main then stops the
// workers. serveOptionsUsage() is the usage text of these options.
#pragma once

#include <string>

#include "board/limits.h"

struct Store;

struct ServeOptions {
    std::string listen = "127.0.0.1:8080";  // HOST:PORT, [IPV6]:PORT; port 0: any free port
    std::string playDir;                    // the browser build served at /play/ (empty: none)
    std::string portFile;                   // where to write the port listened on (for scripts)
    bool accessLog = true;                  // one line per request on standard error
    // Rank verified whole games at full speed sent without a board session
    // (a board among friends that trusts its players' timing); off: they go
    // on the open list.
    bool rankWithoutSessions = false;
    BoardLimits limits;
};

// Takes the option at argv[i] (and its value) when it is one of serve's
// HTTP options: true, and i moved to its last word. False when it is not
// one (error empty) or its value is wrong (error set).
bool takeServeOption(int argc, char** argv, int& i, ServeOptions& options, std::string& error);
const char* serveOptionsUsage();

// Serves until SIGTERM or SIGINT (handlers installed for the call's time).
// 0 after a clean stop; 1 when the address cannot be bound.
int runBoardServer(Store* store, const ServeOptions& options);
// Async-signal-safe: ends runBoardServer as SIGTERM does.
void stopBoardServer();
