// The token reader every text resource of the game is read with (stages,
// the novel script, the staff roll, the music room's list): tokens are runs
// of bytes between the separators NUL, LF, CR, space and comma.
#pragma once

#include <cstdint>

bool isTokenSeparator(uint8_t byte);
// Reads the next token (at most size - 1 bytes are kept) NUL-terminated.
void readToken(int32_t stream, char* buffer, int32_t size = 32);
// The next byte that is not a separator (the last separator read, or 0,
// when the stream ends first).
uint8_t readSymbol(int32_t stream);
