// Decoding throughput of the archive compression against zlib's inflate on
// the same files, and compressed sizes against zlib level 6.
//   BM_Decode   - the archive decoder on every file's block
//   BM_Member   - what opening a member costs after the read: unscrambling,
//                 then decoding, or copying when the packer stored the file
//   BM_Inflate  - zlib uncompress() (zlib stream, level 6, adler32 checked)
// Argument: 0 all files, 1 text files, 2 the other files.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/archive/bench_corpus.h"
#include "resources/archive_codec.h"
#include "resources/archive_format.h"

namespace {
// Compresses each corpus file once with the archive's encoder and once with zlib, then times three
// ways of getting the bytes back. The vectors run in parallel: index i means the same file in all
// of them. Everything hangs on prepared(), which builds this data on its first call and hands out
// the same object afterwards. The benchmarks write into one shared output buffer and finish in
// addSizes, which turns the sizes into throughput and ratios.
struct Prepared {
    std::string description;
    std::vector<CorpusFile> files;
    std::vector<std::vector<uint8_t>> blocks;  // our compressed blocks
    std::vector<std::vector<uint8_t>> zlibs;   // zlib level 6 streams
};

// The lambda initialises a function-local static, so loading and compressing happen on the first
// call only. main makes that call before any benchmark runs, which keeps the work out of the
// timings.
Prepared& prepared() {
    static Prepared p = [] {
        Prepared q;
        q.files = loadBenchCorpus(&q.description);
        for (const CorpusFile& f : q.files) {
            const uint8_t* in = reinterpret_cast<const uint8_t*>(f.data.data());
            // Sized for the worst case first, then cut to the length encodeBlock returns.
            std::vector<uint8_t> block(maxEncodedBlockSize(f.data.size()));
            block.resize(encodeBlock(in, f.data.size(), block.data()));
            q.blocks.push_back(block);
            // zsize goes in as the buffer's capacity and comes back as the stream's length, hence
            // the resize after compress2.
            uLongf zsize = compressBound(f.data.size());
            std::vector<uint8_t> z(zsize);
            compress2(z.data(), &zsize, in, f.data.size(), 6);
            z.resize(zsize);
            q.zlibs.push_back(z);
        }
        return q;
    }();
    return p;
}

// For a kind other than 0, the test compares two booleans: kind 2 makes the left side false, so it
// matches files that are not text.
bool selected(const CorpusFile& f, int64_t kind) { return kind == 0 || (kind == 1) == f.isText; }

void addSizes(benchmark::State& state, int64_t kind) {
    Prepared& p = prepared();
    double raw = 0, ours = 0, stored = 0, zlib = 0;
    for (size_t i = 0; i < p.files.size(); ++i) {
        if (!selected(p.files[i], kind)) continue;
        raw += static_cast<double>(p.files[i].data.size());
        ours += static_cast<double>(p.blocks[i].size());
        // The minimum is taken per file, not on the totals: a 1000-byte file with a 1010-byte
        // block counts as 1000.
        stored += static_cast<double>(std::min(p.blocks[i].size(), p.files[i].data.size()));
        zlib += static_cast<double>(p.zlibs[i].size());
    }
    // Counts uncompressed bytes, so the throughputs of the three benchmarks compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * raw));
    state.counters["raw"] = raw;
    state.counters["ours"] = ours;
    state.counters["ours_as_packed"] = stored;
    state.counters["zlib6"] = zlib;
    state.counters["size_vs_zlib"] = stored / zlib;
}

std::vector<uint8_t>& outputBuffer() {
    static std::vector<uint8_t> out;
    size_t largest = 0;
    for (const CorpusFile& f : prepared().files) largest = std::max(largest, f.data.size());
    // The extra byte keeps the buffer non-empty even for a corpus without data.
    if (out.size() < largest + 1) out.resize(largest + 1);
    return out;
}

void BM_Decode(benchmark::State& state) {
    Prepared& p = prepared();
    std::vector<uint8_t>& out = outputBuffer();
    for (auto _ : state) {
        for (size_t i = 0; i < p.files.size(); ++i) {
            if (!selected(p.files[i], state.range(0))) continue;
            size_t produced = 0;
            // The exact raw size is the output limit, and success also requires that many bytes to
            // be produced.
            if (decodeBlock(p.blocks[i].data(), p.blocks[i].size(), out.data(), p.files[i].data.size(), &produced) !=
                    DecodeResult::Ok ||
                produced != p.files[i].data.size())
                state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(out.data());
        }
    }
    // Must follow the loop, because addSizes reads the final iteration count.
    addSizes(state, state.range(0));
}

void BM_Member(benchmark::State& state) {
    Prepared& p = prepared();
    std::vector<uint8_t>& out = outputBuffer();
    std::vector<uint8_t> scratch(out.size() + out.size() / 128 + 64);
    ArchiveKey key = makeArchiveKey("Kv3Tq9Zr");
    for (auto _ : state) {
        for (size_t i = 0; i < p.files.size(); ++i) {
            if (!selected(p.files[i], state.range(0))) continue;
            const std::string& raw = p.files[i].data;
            // Strictly smaller: a block as long as its file takes the copying branch, which agrees
            // with the minimum in addSizes.
            if (p.blocks[i].size() < raw.size()) {
                // Scrambling works in place, so it gets a copy; the prepared block has to stay
                // intact for the next iteration.
                std::memcpy(scratch.data(), p.blocks[i].data(), p.blocks[i].size());
                scrambleBytes(scratch.data(), p.blocks[i].size(), key, 24);
                scrambleBytes(scratch.data(), p.blocks[i].size(), key, 24);
                size_t produced = 0;
                decodeBlock(scratch.data(), p.blocks[i].size(), out.data(), raw.size(), &produced);
            } else {
                std::memcpy(out.data(), raw.data(), raw.size());
                scrambleBytes(out.data(), raw.size(), key, 24);
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    addSizes(state, state.range(0));
}

void BM_Inflate(benchmark::State& state) {
    Prepared& p = prepared();
    std::vector<uint8_t>& out = outputBuffer();
    for (auto _ : state) {
        for (size_t i = 0; i < p.files.size(); ++i) {
            if (!selected(p.files[i], state.range(0))) continue;
            // Reset for each file, since uncompress overwrites it with the length it produced.
            uLongf size = out.size();
            if (uncompress(out.data(), &size, p.zlibs[i].data(), p.zlibs[i].size()) != Z_OK)
                state.SkipWithError("inflate failed");
            benchmark::DoNotOptimize(out.data());
        }
    }
    addSizes(state, state.range(0));
}

BENCHMARK(BM_Decode)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_Member)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_Inflate)->Arg(0)->Arg(1)->Arg(2);
}  // namespace

int main(int argc, char** argv) {
    std::printf("archive_bench corpus: %s, %zu files\n", prepared().description.c_str(), prepared().files.size());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
