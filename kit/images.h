// The kit's pictures: loading (PNG and JPEG, with the colour key), preparing
// them ahead on the worker thread, cells of a sheet, and drawing them. Part
// of kit/kit.h.
#pragma once

#include <cstdint>

// The colour that later loads make transparent (magenta to start with).
int32_t SetTransparentColor(int32_t r, int32_t g, int32_t b);
// Loads a PNG or JPEG resource through the resource streams, its pixels of
// the transparent colour made transparent; an image handle, -1 when the file
// cannot be read or decoded.
int32_t LoadImageFile(const char* path);
// Starts decoding a picture in the background, so that a later LoadImageFile
// of the same path finds it decoded (the colour key is applied then). A
// prepared picture is taken by one load; -1 when too much waits untaken.
int32_t PrepareImageFile(const char* path);
// A handle for a rectangle of a loaded image, sharing its pixels; width and
// height are cut at the source's edges. -1 when the corner lies outside it.
int32_t DeriveSubImage(int32_t x, int32_t y, int32_t width, int32_t height, int32_t source);
// Frees an image handle; the pixels go with the last handle that shares them.
int32_t DeleteImage(int32_t handle);
int32_t GetImageSize(int32_t handle, int32_t* width, int32_t* height);
// Draws the image unscaled with its top-left corner at (x, y), both cut
// toward zero to whole pixels; transparent 1 honours the image's
// transparency, 0 draws every pixel. The blend, brightness and clip area
// apply.
int32_t DrawImageAt(float x, float y, int32_t handle, int32_t transparent);
