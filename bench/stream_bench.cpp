// Music streams against the decoders' own plain loops, over the same minute of 44100 Hz stereo
// music in memory (made by tools/makesounds --bench):
//   S1  Ogg, decoding through our stream source / libvorbisfile's ov_read
//   S2  Ogg, decoding, volume and mixing into the output in game ticks / libvorbisfile's ov_read
//   S3  MP3, rendering a stream into the output in game ticks / a plain mpg123_read loop
// The peer reaches libvorbisfile through dlopen, so that its loop calls the library as a plain
// program would, not through our source's code. Each side opens the file in its run. Prints min / median /
// max of our CPU time over the peer's, repetition by repetition.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Interleaved.h"
#include "RatioReporter.h"
#include "platform/AudioMixer.h"
#include "platform/AudioStream.h"
#include "platform/MemoryFile.h"

namespace {

constexpr int kTick = 441;
constexpr int kRepetitions = 5;

std::vector<uint8_t> ReadMusic(const char* name) {
    const std::string path = std::string(CORVANE_BENCH_MUSIC) + "/" + name;
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t block[65536];
        while (size_t n = std::fread(block, 1, sizeof block, f)) bytes.insert(bytes.end(), block, block + n);
        std::fclose(f);
    }
    if (bytes.empty()) {
        std::fprintf(stderr, "stream_bench: cannot read %s\n", path.c_str());
        std::exit(1);
    }
    return bytes;
}

// libvorbisfile, reached only through the addresses of its calls.
struct VorbisFileLibrary {
    decltype(&ov_open_callbacks) open = nullptr;
    decltype(&ov_read) read = nullptr;
    decltype(&ov_clear) clear = nullptr;

    VorbisFileLibrary() {
        void* library = dlopen("libvorbisfile.so.3", RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
        if (library) {
            open = reinterpret_cast<decltype(open)>(dlsym(library, "ov_open_callbacks"));
            read = reinterpret_cast<decltype(read)>(dlsym(library, "ov_read"));
            clear = reinterpret_cast<decltype(clear)>(dlsym(library, "ov_clear"));
        }
        if (!open || !read || !clear) {
            std::fprintf(stderr, "stream_bench: libvorbisfile.so.3 cannot be loaded (libvorbis-dev)\n");
            std::exit(1);
        }
    }
};

size_t MemoryRead(void* out, size_t size, size_t count, void* source) {
    return size ? static_cast<platform::MemoryFile*>(source)->Read(out, size * count) / size : 0;
}
int MemorySeek(void* source, ogg_int64_t offset, int origin) {
    return static_cast<platform::MemoryFile*>(source)->Seek(offset, origin) < 0 ? -1 : 0;
}
long MemoryTell(void* source) { return long(static_cast<platform::MemoryFile*>(source)->position); }

// A run that hears nothing measures nothing worth comparing.
void ExpectSound(int64_t frames, const char* side) {
    if (frames < 60 * 44100 - 44100) std::fprintf(stderr, "stream_bench: %s gave only %lld frames\n", side, (long long)frames);
}

void PeerOgg(const std::vector<uint8_t>& file, const VorbisFileLibrary& lib) {
    platform::MemoryFile memory{file, 0};
    OggVorbis_File vorbis;
    const ov_callbacks callbacks{&MemoryRead, &MemorySeek, nullptr, &MemoryTell};
    if (lib.open(&memory, &vorbis, nullptr, 0, callbacks) != 0) std::exit(1);
    char pcm[8192];
    int64_t bytes = 0;
    int section = 0;
    while (long n = lib.read(&vorbis, pcm, sizeof pcm, 0, 2, 1, &section)) {
        if (n < 0) continue;
        bytes += n;
        benchmark::DoNotOptimize(pcm);
    }
    lib.clear(&vorbis);
    ExpectSound(bytes / 4, "libvorbisfile");
}

void OursOggDecode(const std::vector<uint8_t>& file) {
    auto source = platform::MakeOggStreamSource(file);
    std::vector<int16_t> pcm(2048 * 2);
    int64_t frames = 0;
    while (int n = source->Read(pcm.data(), 2048)) {
        frames += n;
        benchmark::DoNotOptimize(pcm.data());
    }
    ExpectSound(frames, "our Ogg source");
}

// The file is the run's own copy, as the game moves the bytes it read into the source.
void OursRender(std::vector<uint8_t> file, bool mp3) {
    auto output = std::make_unique<platform::ManualAudioOutput>();
    platform::ManualAudioOutput* speaker = output.get();
    platform::AudioMixer mixer(std::move(output));
    mixer.SetStreamGlobalVolume(0.4f);
    const auto stream = mixer.CreateStream(mp3 ? platform::MakeMp3StreamSource(std::move(file))
                                               : platform::MakeOggStreamSource(std::move(file)));
    mixer.SetStreamVolume(stream, 0.8f);
    mixer.PlayStream(stream, true);
    // Into one buffer, as a device's callback renders.
    std::vector<int16_t> out(size_t(kTick) * platform::kOutputChannels);
    int64_t frames = 0;
    while (mixer.GetStreamState(stream) == platform::StreamState::Playing) {
        speaker->Render(out.data(), kTick);
        benchmark::DoNotOptimize(out.data());
        frames += kTick;
    }
    ExpectSound(frames, mp3 ? "our MP3 stream" : "our Ogg stream");
}

mpg123_ssize_t Mpg123Read(void* source, void* out, size_t count) {
    return mpg123_ssize_t(static_cast<platform::MemoryFile*>(source)->Read(out, count));
}
off_t Mpg123Seek(void* source, off_t offset, int origin) {
    return off_t(static_cast<platform::MemoryFile*>(source)->Seek(offset, origin));
}

void PeerMp3(const std::vector<uint8_t>& file) {
    platform::MemoryFile memory{file, 0};
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_format_none(handle);
    mpg123_format2(handle, 0, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    mpg123_replace_reader_handle(handle, &Mpg123Read, &Mpg123Seek, nullptr);
    mpg123_open_handle(handle, &memory);
    unsigned char pcm[8192];
    size_t done = 0;
    int64_t bytes = 0;
    for (;;) {
        const int status = mpg123_read(handle, pcm, sizeof pcm, &done);
        bytes += int64_t(done);
        benchmark::DoNotOptimize(pcm);
        if (status != MPG123_OK && status != MPG123_NEW_FORMAT) break;
    }
    mpg123_delete(handle);
    ExpectSound(bytes / 4, "mpg123_read");
}

template <class Work>
void Register(const std::string& name, Work work) {
    benchmark::RegisterBenchmark(name.c_str(), [work](benchmark::State& st) {
        for (auto _ : st) work();
    })->Repetitions(kRepetitions)->Iterations(1)->Unit(benchmark::kMillisecond);
}
// A run that takes its own copy of the file, made outside the timing: the peers read the same
// bytes in place, and the game reads a file once into the buffer it hands over.
template <class Work>
void RegisterOwning(const std::string& name, const std::vector<uint8_t>& file, Work work) {
    benchmark::RegisterBenchmark(name.c_str(), [&file, work](benchmark::State& st) {
        for (auto _ : st) {
            st.PauseTiming();
            std::vector<uint8_t> copy = file;
            st.ResumeTiming();
            work(std::move(copy));
        }
    })->Repetitions(kRepetitions)->Iterations(1)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    InitializeInterleaved(argc, argv);
    static const std::vector<uint8_t> ogg = ReadMusic("minute.ogg"), mp3 = ReadMusic("minute.mp3");
    static const VorbisFileLibrary vorbisfile;
    Register("S1/ours", [] { OursOggDecode(ogg); });
    Register("S1/libvorbisfile", [] { PeerOgg(ogg, vorbisfile); });
    RegisterOwning("S2/ours", ogg, [](std::vector<uint8_t> file) { OursRender(std::move(file), false); });
    Register("S2/libvorbisfile", [] { PeerOgg(ogg, vorbisfile); });
    RegisterOwning("S3/ours", mp3, [](std::vector<uint8_t> file) { OursRender(std::move(file), true); });
    Register("S3/mpg123", [] { PeerMp3(mp3); });
    RepetitionReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    struct Goal {
        const char* name;
        const char* peer;
        double goal;
    };
    const Goal goals[] = {{"S1", "libvorbisfile", 1.1}, {"S2", "libvorbisfile", 1.25}, {"S3", "mpg123", 1.1}};
    std::printf("\nours / peer, repetition by repetition (min / median / max), CPU time\n");
    for (const Goal& g : goals) {
        const std::vector<double> ratios =
            reporter.Ratios(std::string(g.name) + "/ours", std::string(g.name) + "/" + g.peer);
        if (ratios.empty()) continue;
        const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
        std::printf("%s  ratio %.2f / %.2f / %.2f against %s (goal %.2f or below)\n", g.name, *lo, MedianOf(ratios), *hi,
                    g.peer, g.goal);
    }
    benchmark::Shutdown();
    return 0;
}
