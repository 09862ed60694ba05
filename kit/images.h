// The kit's pictures: loading (PNG and JPEG, with the colour key), preparing
// them ahead on the worker thread, cells of a sheet, and drawing them. Part
// of kit/kit.h.
#pragma once

#include <cstdint>

int32_t SetTransparentColor(int32_t r, int32_t g, int32_t b);
int32_t LoadImageFile(const char* path, int32_t flags);
// Starts decoding a picture in the background, so that a later LoadImageFile
// of the same path finds it decoded (the colour key is applied then). A
// prepared picture is taken by one load; -1 when too much waits untaken.
int32_t PrepareImageFile(const char* path);
int32_t DeriveSubImage(int32_t x, int32_t y, int32_t width, int32_t height, int32_t source);
int32_t DeleteImage(int32_t handle, int32_t flags);
int32_t GetImageSize(int32_t handle, int32_t* width, int32_t* height);
int32_t DrawImageAt(float x, float y, int32_t handle, int32_t transparent);
