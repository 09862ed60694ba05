// The part of libvorbisfile's interface the kit's sound engine uses, for the
// web build, where it runs on stb_vorbis (vorbisfile_stb.cpp): the engine's
// code stays the same in every build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

typedef int64_t ogg_int64_t;

struct vorbis_info {
    int version;
    int channels;
    long rate;
};

struct ov_callbacks {
    size_t (*read_func)(void* ptr, size_t size, size_t nmemb, void* datasource);
    int (*seek_func)(void* datasource, ogg_int64_t offset, int whence);
    int (*close_func)(void* datasource);
    long (*tell_func)(void* datasource);
};

struct StbVorbisFile;
struct OggVorbis_File {
    StbVorbisFile* stb;
};

constexpr long OV_HOLE = -3;
constexpr int OV_EREAD = -128;
constexpr int OV_ENOTVORBIS = -132;
constexpr int OV_EINVAL = -131;

int ov_open_callbacks(void* datasource, OggVorbis_File* vf, const char* initial, long ibytes, ov_callbacks callbacks);
int ov_clear(OggVorbis_File* vf);
vorbis_info* ov_info(OggVorbis_File* vf, int link);
ogg_int64_t ov_pcm_total(OggVorbis_File* vf, int i);
long ov_read_float(OggVorbis_File* vf, float*** pcm_channels, int samples, int* bitstream);
int ov_pcm_seek(OggVorbis_File* vf, ogg_int64_t pos);
