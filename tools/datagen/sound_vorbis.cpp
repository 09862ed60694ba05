// Ogg Vorbis encoding of the synthesizer's output (fixed serial numbers, so
// the files are the same bytes on every run) and decoding for the checks.
#include <algorithm>
#include <cstring>

#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include "tools/datagen/synth_engine.h"

namespace {

// Converts stereo samples to an Ogg Vorbis stream in memory and back. Encoding feeds samples in
// chunks to the Vorbis analyser, moves finished packets into the Ogg stream and appends each
// completed page to a byte vector. Decoding runs the bytes through vorbisfile with a read callback
// in place of a file. Both functions clear their output first and return false on failure, and
// both use interleaved left and right samples.
void appendPage(const ogg_page& page, std::vector<unsigned char>& out) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

// A read position over borrowed bytes; the vector must outlive the decoder that reads through it.
struct MemoryFile {
    const std::vector<unsigned char>* data;
    size_t pos;
};

// Follows the fread contract: it returns whole items read, and 0 at the end of the data. A request
// beyond the end is shortened to what is left.
size_t memRead(void* ptr, size_t size, size_t count, void* source) {
    auto* f = static_cast<MemoryFile*>(source);
    size_t want = size * count;
    size_t left = f->data->size() - f->pos;
    if (want > left) want = left;
    std::memcpy(ptr, f->data->data() + f->pos, want);
    f->pos += want;
    return size ? want / size : 0;
}

}  // namespace

bool encodeVorbis(const Stereo& signal, uint32_t serial, float quality, std::vector<unsigned char>& out) {
    out.clear();
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 2, kSampleRate, quality) != 0) {
        vorbis_info_clear(&vi);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "ENCODER", "torvane datagen");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, static_cast<int>(serial));

    ogg_packet header, comments, codebooks;
    // The three header packets must come first in the stream. Flushing them, instead of waiting
    // for full pages, makes the audio begin on a fresh page as Vorbis requires.
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page page;
    while (ogg_stream_flush(&os, &page)) appendPage(page, out);

    const int64_t frames = signal.frames();
    const int chunk = 4096;
    int64_t done = 0;
    bool eos = false, ended = false;
    while (!eos) {
        if (done < frames) {
            // The last chunk is shorter: 10000 frames go in as 4096, 4096 and 1808.
            int n = static_cast<int>(std::min<int64_t>(chunk, frames - done));
            float** buffer = vorbis_analysis_buffer(&vd, n);
            for (int i = 0; i < n; ++i) {
                buffer[0][i] = signal.samples[2 * (done + i)];
                buffer[1][i] = signal.samples[2 * (done + i) + 1];
            }
            vorbis_analysis_wrote(&vd, n);
            done += n;
        } else if (!ended) {
            // Writing zero samples tells the encoder that the input is over, letting it finish its
            // last blocks and mark the end of the stream. The ended flag makes this happen once.
            vorbis_analysis_wrote(&vd, 0);
            ended = true;
        }
        // Drains the blocks that are ready before more input is added; one chunk may yield none or
        // several.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (!eos && ogg_stream_pageout(&os, &page)) {
                    appendPage(page, out);
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
        if (ended && !eos) {
            // Every packet is in; flush whatever the stream still holds.
            while (ogg_stream_flush(&os, &page)) appendPage(page, out);
            eos = true;
        }
    }
    // Teardown runs in reverse order of setup, as the block depends on the analyser state and that
    // state on vi.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return true;
}

bool decodeVorbis(const std::vector<unsigned char>& data, Stereo& out) {
    out.samples.clear();
    MemoryFile file{&data, 0};
    // Without a seek callback the data is read as a forward-only stream, and without a close
    // callback the bytes stay with the caller.
    ov_callbacks cb{memRead, nullptr, nullptr, nullptr};
    OggVorbis_File vf;
    if (ov_open_callbacks(&file, &vf, nullptr, 0, cb) != 0) return false;
    vorbis_info* vi = ov_info(&vf, -1);
    int channels = vi ? vi->channels : 0;
    if (channels < 1) {
        ov_clear(&vf);
        return false;
    }
    for (;;) {
        float** pcm;
        int section;
        long n = ov_read_float(&vf, &pcm, 4096, &section);
        // A negative count signals a gap or damaged data, so the whole decode fails instead of
        // returning a signal with a piece missing.
        if (n < 0) {
            ov_clear(&vf);
            return false;
        }
        if (n == 0) break;
        for (long i = 0; i < n; ++i) {
            out.samples.push_back(pcm[0][i]);
            // Mono is doubled onto both sides; channels beyond the second are ignored.
            out.samples.push_back(pcm[channels > 1 ? 1 : 0][i]);
        }
    }
    ov_clear(&vf);
    return true;
}
