// Images: loading through the resource streams (the decoders are the
// platform's: desktop/image_codecs.cpp, or web/image_codecs_stb.cpp in the
// browser build), the colour key, sub-images sharing their sheet's pixels
// (reference counted), and DrawImageAt.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_internal.h"
#include "kit/render_internal.h"

namespace {
// Keeps loaded pictures in a table of images whose indexes are the handles, each image being a
// rectangle within a shared, counted pixel block. Loading takes a kept block, a prepared picture
// or a fresh decode, applies the colour key and then registers the result; in measure-only mode it
// reads just the size from the header. Sub-images add a reference to their source's block, and the
// block goes when its last image or kept entry lets go. Drawing clips an image's rectangle and
// blends it row by row into the back buffer. The table, the colour key and the modes are file-wide
// state without a lock here.
struct PixelBlock {
    // Null for a picture that was only measured. Otherwise the block owns the memory, which must
    // come from malloc because dropBlock frees it.
    uint32_t* pixels;  // 0xAARRGGBB, never changed once loaded
    int32_t width, height;
    // One for each image using the block, plus one for each entry in keptPictures. It is created
    // as 0 and addImage takes the first reference.
    int32_t references;
    // The alpha kind of the whole block once looked at (-1: not yet): a
    // kept picture loaded again is not looked through pixel by pixel again.
    int32_t wholeAlpha = -1;
};

struct Image {
    PixelBlock* block = nullptr;  // nullptr: free slot
    // The rectangle in the block's coordinates, also for a sub-image of a sub-image.
    int32_t x = 0, y = 0, width = 0, height = 0;
    AlphaKind alpha = AlphaKind::Soft;
};

// Deleted slots stay in place and are reused, since removing one would shift later handles.
// Growing the table moves the images, so an Image pointer must not be used after addImage.
std::vector<Image> images;
// Compared with the low 24 bits of a pixel while loading; the default is magenta.
uint32_t transparentColour = 0x00FF00FFu;


Image* imageOf(int32_t handle) {
    if (handle < 0 || static_cast<size_t>(handle) >= images.size()) return nullptr;
    Image* image = &images[static_cast<size_t>(handle)];
    return image->block ? image : nullptr;
}

// Opaque means every alpha is 255, Binary that each is 0 or 255 with at least one 0. The first
// value in between settles it as Soft and ends the scan.
AlphaKind alphaKindOf(const PixelBlock* block, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!block->pixels) return AlphaKind::Opaque;  // measured only, never drawn
    bool opaque = true;
    for (int32_t j = 0; j < h; ++j) {
        const uint32_t* row = block->pixels + static_cast<size_t>(y + j) * block->width + x;
        for (int32_t i = 0; i < w; ++i) {
            uint32_t a = row[i] >> 24;
            if (a == 255u) continue;
            if (a != 0u) return AlphaKind::Soft;
            opaque = false;
        }
    }
    return opaque ? AlphaKind::Opaque : AlphaKind::Binary;
}

int32_t addImage(PixelBlock* block, int32_t x, int32_t y, int32_t w, int32_t h) {
    Image image;
    image.block = block;
    image.x = x;
    image.y = y;
    image.width = w;
    image.height = h;
    // Only the full rectangle may use or fill the block's cached kind; a part can differ, such as
    // an opaque tile in a sheet with transparent gaps.
    const bool whole = x == 0 && y == 0 && w == block->width && h == block->height;
    if (whole && block->wholeAlpha >= 0) {
        image.alpha = static_cast<AlphaKind>(block->wholeAlpha);
    } else {
        image.alpha = alphaKindOf(block, x, y, w, h);
        if (whole) block->wholeAlpha = static_cast<int32_t>(image.alpha);
    }
    // Taken here for every image, so callers pass a block without counting it themselves.
    ++block->references;
    for (size_t i = 0; i < images.size(); ++i) {
        if (!images[i].block) {
            images[i] = image;
            return static_cast<int32_t>(i);
        }
    }
    images.push_back(image);
    return static_cast<int32_t>(images.size() - 1);
}

// Gives up one reference; the caller must clear its own pointer, as the block may be gone
// afterwards.
void dropBlock(PixelBlock* block) {
    if (--block->references > 0) return;
    std::free(block->pixels);
    delete block;
}

}  // namespace

namespace {
uint32_t bigEndian32(const unsigned char* at) {
    // The casts come before the shifts because a byte of 0x80 or more moved up 24 places would
    // overflow a signed int.
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}

// The bits a PNG pixel takes for a colour type and bit depth, 0 for a pair
// the format does not allow.
uint32_t pngPixelBits(unsigned colourType, unsigned depth) {
    // Colour types with several channels allow only 8 or 16 bits per channel, so RGBA at depth 8
    // takes 32 bits while RGBA at depth 4 gives 0.
    const bool smallDepth = depth == 1 || depth == 2 || depth == 4;
    switch (colourType) {
        case 0: return smallDepth || depth == 8 || depth == 16 ? depth : 0;     // grey
        case 2: return depth == 8 || depth == 16 ? 3 * depth : 0;               // RGB
        case 3: return smallDepth || depth == 8 ? depth : 0;                     // palette
        case 4: return depth == 8 || depth == 16 ? 2 * depth : 0;               // grey and alpha
        case 6: return depth == 8 || depth == 16 ? 4 * depth : 0;               // RGBA
        default: return 0;
    }
}

// Width and height from a PNG's header chunk or a JPEG's start-of-frame
// segment, without decoding; false when the header cannot be found or
// claims what the decoding reader refuses: a side beyond kMaxPictureSide,
// or (a PNG) more rows than a file of fileSize bytes can hold.
bool measurePicture(const unsigned char* data, size_t size, uint64_t fileSize, int32_t* width, int32_t* height) {
    static const unsigned char pngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    auto within = [&](uint32_t w, uint32_t h) {
        if (w == 0 || h == 0 || w > kMaxPictureSide || h > kMaxPictureSide) return false;
        *width = static_cast<int32_t>(w);
        *height = static_cast<int32_t>(h);
        return true;
    };
    if (size >= 8 && std::memcmp(data, pngSignature, 8) == 0) {
        // 29 bytes cover the signature (8), the chunk's length and type (4 each) and its 13 bytes
        // of data. Width then lies at 16, height at 20, depth at 24 and colour type at 25.
        if (size < 29 || bigEndian32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
        const uint32_t w = bigEndian32(data + 16), h = bigEndian32(data + 20);
        const uint32_t bits = pngPixelBits(data[25], data[24]);
        if (bits == 0 || !within(w, h)) return false;
        // Row bytes are rounded up: 10 pixels of 1 bit need 2 bytes. fileSize is the whole file's
        // size, as data may hold only its beginning.
        return kitPngRowsFit(h, (uint64_t(w) * bits + 7) / 8, fileSize);
    }
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
    // Nine bytes reach from a segment's 0xFF to the end of the width: marker 2, length 2,
    // precision 1, height 2, width 2.
    for (size_t at = 2; at + 9 <= size;) {
        if (data[at] != 0xFF) return false;
        const unsigned char marker = data[at + 1];
        // A marker may be preceded by extra 0xFF fill bytes; step over them one at a time.
        if (marker == 0xFF) {
            at += 1;
            continue;
        }
        const size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
        // C4, C8 and CC lie within the start-of-frame range but mark Huffman tables, a reserved
        // code and arithmetic coding settings, so their bytes hold no picture size.
        const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                                  marker != 0xCC;
        if (startOfFrame) {
            const uint32_t h = uint32_t(data[at + 5]) << 8 | data[at + 6];
            const uint32_t w = uint32_t(data[at + 7]) << 8 | data[at + 8];
            return within(w, h);
        }
        if (length < 2) return false;
        // The length counts its own two bytes but not the marker: a segment at 2 with length 16 is
        // followed by one at 20. Lengths below 2 are refused above as malformed.
        at += 2 + length;
    }
    return false;
}

bool measureOnly;
}  // namespace

void kitSetMeasureOnly(bool on) { measureOnly = on; }
bool kitMeasureOnly() { return measureOnly; }

// All or nothing: on success the caller owns the buffer and releases it with std::free; on failure
// data is null and size 0.
bool kitReadWholeResource(const char* path, unsigned char** data, size_t* size) {
    *data = nullptr;
    *size = 0;
    int32_t stream = OpenStream(path);
    if (stream == 0) return false;
    int64_t total = StreamSize(stream);
    if (total < 0 || total > (int64_t(1) << 30)) {
        CloseStream(stream);
        return false;
    }
    // The extra byte keeps an empty resource from asking malloc for 0 bytes, which may return null
    // and would look like a failure.
    auto* buffer = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(total) + 1));
    size_t got = 0;
    while (buffer && got < static_cast<size_t>(total)) {
        // At most 1 MiB is asked for at a time, and a short read just goes round again.
        int32_t want = static_cast<int32_t>(std::min<int64_t>(total - int64_t(got), 1 << 20));
        int32_t n = ReadStream(buffer + got, want, stream);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    CloseStream(stream);
    if (!buffer || got != static_cast<size_t>(total)) {
        std::free(buffer);
        return false;
    }
    *data = buffer;
    *size = got;
    return true;
}

// Returns the pictures to their starting state: kept references go as well as the table's, every
// handle becomes invalid and the colour key is magenta again.
void kitReleaseAllImages() {
    kitStopPreparing();
    kitKeepDecodedPictures(false);
    for (Image& image : images)
        if (image.block) dropBlock(image.block);
    images.clear();
    transparentColour = 0x00FF00FFu;
}

int32_t kitLiveImageCount() {
    int32_t n = 0;
    for (const Image& image : images) n += image.block ? 1 : 0;
    return n;
}

int32_t SetTransparentColor(int32_t r, int32_t g, int32_t b) {
    // Affects later loads only, since the key is worked into the pixels when a picture is loaded.
    transparentColour = MakeColor(r, g, b);
    return 0;
}

// The leading bytes choose the decoder, not the file name. The pixels returned belong to the
// caller, who frees them with std::free; the colour key is not applied yet.
uint32_t* kitDecodePictureFile(const char* path, int32_t* width, int32_t* height) {
    unsigned char* data;
    size_t size;
    if (!kitReadWholeResource(path, &data, &size)) return nullptr;
    int32_t w = 0, h = 0;
    uint32_t* pixels = nullptr;
    static const unsigned char pngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size >= 8 && std::memcmp(data, pngSignature, 8) == 0) pixels = kitDecodePng(data, size, &w, &h);
    else if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) pixels = kitDecodeJpeg(data, size, &w, &h);
    std::free(data);
    if (!pixels || w <= 0 || h <= 0) {
        std::free(pixels);
        return nullptr;
    }
    *width = w;
    *height = h;
    return pixels;
}

namespace {
// Pictures kept by path (and colour key) while SetDecodedMediaKept is on:
// each holds a reference to its block, so a later load shares it.
struct KeptPicture {
    std::string path;
    // Part of the lookup because keyed pixels already have their alpha cleared: the same file
    // under another key needs a block of its own.
    uint32_t key;
    PixelBlock* block;
};
std::vector<KeptPicture> keptPictures;
bool keepingPictures;

PixelBlock* keptPicture(const char* path) {
    for (const KeptPicture& k : keptPictures)
        if (k.key == transparentColour && k.path == path) return k.block;
    return nullptr;
}
}  // namespace

// Turning this off drops only the kept references, so images still in use keep their pixels.
// Turning it on does not gather pictures loaded earlier.
void kitKeepDecodedPictures(bool keep) {
    keepingPictures = keep;
    if (keep) return;
    for (KeptPicture& k : keptPictures) dropBlock(k.block);
    keptPictures.clear();
}

int32_t SetDecodedMediaKept(int32_t keep) {
    kitKeepDecodedPictures(keep != 0);
    kitKeepDecodedSounds(keep != 0);
    return 0;
}

bool kitPictureKept(const char* path) { return keepingPictures && path && keptPicture(path) != nullptr; }

int32_t LoadImageFile(const char* path) {
    if (!path) return -1;
    if (keepingPictures && !measureOnly) {
        // A hit shares the block without reading the file, and each load still gets a handle of
        // its own to delete.
        if (PixelBlock* kept = keptPicture(path)) return addImage(kept, 0, 0, kept->width, kept->height);
    }
    if (measureOnly) {
        // The header lies in the first bytes: read no more than that.
        int32_t stream = OpenStream(path);
        if (stream == 0) return -1;
        unsigned char head[16384];
        const int64_t fileSize = StreamSize(stream);
        const int32_t got = ReadStream(head, sizeof head, stream);
        CloseStream(stream);
        int32_t w = 0, h = 0;
        if (got <= 0 || fileSize <= 0 || fileSize > (int64_t(1) << 30) ||
            !measurePicture(head, static_cast<size_t>(got), uint64_t(fileSize), &w, &h))
            return -1;
        return addImage(new PixelBlock{nullptr, w, h, 0}, 0, 0, w, h);
    }
    // Zero also serves as the sign that the log is off, so the clock is not read for nothing.
    const int64_t began = frameLogOn() ? kitNowNs() : 0;
    int32_t w = 0, h = 0;
    uint32_t* pixels = nullptr;
    const bool prepared = kitTakePreparedPicture(path, &pixels, &w, &h);
    if (!prepared) pixels = kitDecodePictureFile(path, &w, &h);
    if (!pixels) return -1;
    // Clears the alpha of key-coloured pixels and leaves their colour: 0xFFFF00FF becomes
    // 0x00FF00FF under the default key. It must run before addImage, which works out the alpha
    // kind from these pixels.
    for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i)
        if ((pixels[i] & 0x00FFFFFFu) == transparentColour) pixels[i] &= 0x00FFFFFFu;
    auto* block = new PixelBlock{pixels, w, h, 0};
    const int32_t handle = addImage(block, 0, 0, w, h);
    if (keepingPictures) {
        // The list's own reference lets the block outlive DeleteImage on every handle.
        block->references += 1;
        keptPictures.push_back({path, transparentColour, block});
    }
    if (began) frameLogLoaded(prepared ? "prepared picture" : "picture", path, kitNowNs() - began);
    return handle;
}

int64_t kitImageBytes() {
    // Sub-images share their sheet's block: count each block once.
    std::vector<const PixelBlock*> seen;
    int64_t total = 0;
    for (const Image& image : images) {
        if (!image.block || !image.block->pixels) continue;
        if (std::find(seen.begin(), seen.end(), image.block) != seen.end()) continue;
        seen.push_back(image.block);
        // Four bytes a pixel, widened first: a 640 by 480 sheet counts 1228800 bytes. Measured
        // pictures hold no pixels and were skipped.
        total += int64_t(image.block->width) * image.block->height * 4;
    }
    return total;
}

int32_t DeriveSubImage(int32_t x, int32_t y, int32_t width, int32_t height, int32_t source) {
    Image* src = imageOf(source);
    if (!src || x < 0 || y < 0 || width <= 0 || height <= 0) return -1;
    if (x >= src->width || y >= src->height) return -1;
    // A rectangle reaching past the source is cut, not refused: x 90 and width 20 in a source 100
    // wide give 10 columns.
    int32_t w = std::min(width, src->width - x);
    int32_t h = std::min(height, src->height - y);
    // Adding the source's own offset keeps the position relative to the block. The new image holds
    // its own reference, so the source may be deleted first.
    return addImage(src->block, src->x + x, src->y + y, w, h);
}

int32_t DeleteImage(int32_t handle) {
    Image* image = imageOf(handle);
    if (!image) return -1;
    // Sub-images and kept entries may still hold the block; emptying the slot afterwards marks the
    // handle free for reuse.
    dropBlock(image->block);
    *image = Image();
    return 0;
}

int32_t GetImageSize(int32_t handle, int32_t* width, int32_t* height) {
    Image* image = imageOf(handle);
    if (!image) return -1;
    if (width) *width = image->width;
    if (height) *height = image->height;
    return 0;
}

int32_t DrawImageAt(float x, float y, int32_t handle, int32_t transparent) {
    Image* image = imageOf(handle);
    if (!image) return -1;
    if (drawState.skipDrawing) return 0;
    // Written so that NaN fails it too; the range keeps the conversions to int32_t within bounds.
    // Such a position draws nothing but is not an error.
    if (!(x > -1.0e6f && x < 1.0e6f && y > -1.0e6f && y < 1.0e6f)) return 0;
    const int32_t left = static_cast<int32_t>(x), top = static_cast<int32_t>(y);  // toward zero
    const DrawState& st = drawState;
    // Cuts the rectangle to the clip area, whose right and bottom edges are exclusive.
    int32_t x1 = std::max(left, st.clipX1), y1 = std::max(top, st.clipY1);
    int32_t x2 = std::min(left + image->width, st.clipX2), y2 = std::min(top + image->height, st.clipY2);
    if (x1 >= x2 || y1 >= y2) return 0;
    const PixelBlock* block = image->block;
    // Skips what was clipped at the left and top: drawn at x -10 with the clip starting at 0, the
    // source begins at column 10 of the image.
    const uint32_t* src = block->pixels + size_t(image->y + (y1 - top)) * block->width + (image->x + (x1 - left));
    uint32_t* dst = kitBackBuffer() + y1 * kScreenWidth + x1;
    const int n = x2 - x1;
    for (int32_t row = y1; row < y2; ++row) {
        blendRow(dst, src, n, transparent != 0, image->alpha);
        dst += kScreenWidth;
        // The step is the block's width, not the image's, because a sub-image's rows lie a whole
        // sheet row apart.
        src += block->width;
    }
    return 0;
}
