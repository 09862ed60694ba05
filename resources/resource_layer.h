// The resource file layer beneath the kit's stream operations (OpenStream,
// ReadStream, StreamAtEnd, CloseStream, StreamTell/Seek/Size and the archive
// settings declared in resources/streams.h are defined here). A path is served from a
// resource archive when one stands for one of its directories, else from the
// plain file system.
#pragma once

#include <cstdint>

// Closes every open stream and archive, empties the caches, drops the files
// kept in memory (resources/kept_files.h) and returns the settings to their
// start values; called by ShutdownKit.
void resourceLayerShutdown();

// The reference count of the open archive standing for the directory
// `directoryPath` (as an OpenStream path would name it), -1 if none is open.
int32_t resourceLayerArchiveReferences(const char* directoryPath);

// A front end that receives resource files while the game runs (the browser
// build fetches them in the background) sets a hook that is called with the
// path before every OpenStream, outside the layer's lock, and may wait there
// until that file has arrived. Null (the start value) calls nothing.
void setResourceOpenWait(void (*wait)(const char* path));
// Forgets the directory listings kept for case-insensitive lookups: files
// have arrived since they were read (the browser build, which fetches the
// data set while the game runs).
void resourceLayerForgetFiles();
