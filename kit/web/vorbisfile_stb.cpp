// libvorbisfile's calls as the sound engine makes them, on stb_vorbis (from
// Debian's libstb-dev), which compiles for the browser with nothing else: the
// whole Ogg file is read through the callbacks into memory and decoded from
// there. Decoded frames are handed out in pieces of at most the size asked.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kit/web/vorbis/vorbisfile.h"

#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-value"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_vorbis.h>
#pragma GCC diagnostic pop

struct StbVorbisFile {
    std::vector<unsigned char> bytes;
    stb_vorbis* decoder = nullptr;
    vorbis_info info{};
    // The decoded frame being handed out: channel pointers into the decoder,
    // frame count and how far it has been handed out.
    float** frame = nullptr;
    int frameLength = 0;
    int frameOffset = 0;
    std::vector<float*> view;
};

int ov_open_callbacks(void* source, OggVorbis_File* vf, const char* initial, long initialBytes, ov_callbacks io) {
    if (!vf) return OV_EINVAL;
    vf->stb = nullptr;
    auto* file = new StbVorbisFile;
    if (initial && initialBytes > 0) file->bytes.assign(initial, initial + initialBytes);
    unsigned char chunk[1 << 15];
    for (;;) {
        size_t n = io.read_func(chunk, 1, sizeof chunk, source);
        if (n == 0) break;
        file->bytes.insert(file->bytes.end(), chunk, chunk + n);
        if (file->bytes.size() > (size_t(1) << 30)) break;
    }
    int error = 0;
    if (file->bytes.size() < (size_t(1) << 30))
        file->decoder = stb_vorbis_open_memory(file->bytes.data(), static_cast<int>(file->bytes.size()), &error,
                                               nullptr);
    if (!file->decoder) {
        delete file;
        return OV_ENOTVORBIS;  // the caller closes its source on failure
    }
    stb_vorbis_info info = stb_vorbis_get_info(file->decoder);
    file->info.version = 0;
    file->info.channels = info.channels;
    file->info.rate = static_cast<long>(info.sample_rate);
    file->view.resize(static_cast<size_t>(info.channels > 0 ? info.channels : 1));
    // Like vorbisfile, the open file now owns the source and closes it.
    if (io.close_func) io.close_func(source);
    vf->stb = file;
    return 0;
}

int ov_clear(OggVorbis_File* vf) {
    if (!vf || !vf->stb) return 0;
    if (vf->stb->decoder) stb_vorbis_close(vf->stb->decoder);
    delete vf->stb;
    vf->stb = nullptr;
    return 0;
}

vorbis_info* ov_info(OggVorbis_File* vf, int) { return vf && vf->stb ? &vf->stb->info : nullptr; }

ogg_int64_t ov_pcm_total(OggVorbis_File* vf, int) {
    if (!vf || !vf->stb) return OV_EINVAL;
    return static_cast<ogg_int64_t>(stb_vorbis_stream_length_in_samples(vf->stb->decoder));
}

long ov_read_float(OggVorbis_File* vf, float*** channels, int samples, int* section) {
    if (!vf || !vf->stb || samples <= 0) return OV_EINVAL;
    StbVorbisFile* f = vf->stb;
    if (section) *section = 0;
    while (f->frameOffset >= f->frameLength) {
        int count = 0;
        f->frameLength = stb_vorbis_get_frame_float(f->decoder, &count, &f->frame);
        f->frameOffset = 0;
        if (f->frameLength <= 0) {
            f->frameLength = 0;
            return 0;  // end of stream
        }
    }
    int n = std::min(samples, f->frameLength - f->frameOffset);
    for (size_t c = 0; c < f->view.size(); ++c) f->view[c] = f->frame[c] + f->frameOffset;
    f->frameOffset += n;
    *channels = f->view.data();
    return n;
}

int ov_pcm_seek(OggVorbis_File* vf, ogg_int64_t position) {
    if (!vf || !vf->stb) return OV_EINVAL;
    StbVorbisFile* f = vf->stb;
    f->frameLength = f->frameOffset = 0;
    int ok = position == 0 ? stb_vorbis_seek_start(f->decoder)
                           : stb_vorbis_seek(f->decoder, static_cast<unsigned int>(position));
    return ok ? 0 : OV_EREAD;
}
