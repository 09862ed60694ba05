// The token reader every text resource of the game is read with: tokens are
// runs of bytes between the separators NUL, LF, CR, space and comma.
#include "spine/token_reader.h"

#include "kit/kit.h"

namespace {
// One byte from the stream; false when none could be read (a stream that
// reports more data but delivers none counts as ended, so no read loops).
bool readByte(int32_t stream, uint8_t& byte) {
    if (stream == 0 || StreamAtEnd(stream)) return false;
    return ReadStream(&byte, 1, stream) == 1;
}
}  // namespace

bool isTokenSeparator(uint8_t byte) {
    return byte == 0 || byte == '\n' || byte == '\r' || byte == ' ' || byte == ',';
}

void readToken(int32_t stream, char* buffer, int32_t size) {
    int32_t length = 0;
    bool collecting = false;
    uint8_t byte;
    while (readByte(stream, byte)) {
        if (isTokenSeparator(byte)) {
            if (collecting) break;
            continue;
        }
        collecting = true;
        // Bytes past the buffer are consumed but not kept: a long token stays
        // one token.
        if (length < size - 1) buffer[length++] = static_cast<char>(byte);
    }
    if (size > 0) buffer[length] = 0;
}

uint8_t readSymbol(int32_t stream) {
    uint8_t byte = 0;
    uint8_t last = 0;
    while (readByte(stream, byte)) {
        if (!isTokenSeparator(byte)) return byte;
        last = byte;
    }
    return last;
}
