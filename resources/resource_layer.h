// The resource file layer beneath the kit's stream operations (OpenStream,
// ReadStream, StreamAtEnd, CloseStream, StreamTell/Seek/Size and the archive
// settings declared in kit/kit.h are defined here). A path is served from a
// resource archive when one stands for one of its directories, else from the
// plain file system.
#pragma once

#include <cstdint>

// Closes every open stream and archive; called by ShutdownKit.
void resourceLayerShutdown();
