// Arbitrary bytes as a music track: the first byte chooses the decoder (its value mod 3: Ogg, MP3,
// WAV) and, by its top bit, a loop; the rest is the file. The stream plays three seconds through
// the mixer, moved once to a position the input picks.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "media/TrackSource.h"
#include "platform/AudioMixer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> file(data + 1, data + size);
    std::unique_ptr<platform::AudioStreamSource> source;
    switch (data[0] % 3) {
        case 0: source = platform::MakeOggStreamSource(std::move(file)); break;
        case 1: source = platform::MakeMp3StreamSource(std::move(file)); break;
        default: source = MakeWavStreamSource(std::move(file)); break;
    }
    if (!source) return 0;
    const platform::AudioFormat format = source->Format();
    const int64_t frames = source->Frames();
    if (!platform::CheckAudioFormat(format).empty() || format.bits != 16 || frames <= 0) __builtin_trap();

    auto output = std::make_unique<platform::ManualAudioOutput>();
    platform::ManualAudioOutput* speaker = output.get();
    platform::AudioMixer mixer(std::move(output));
    const auto stream = mixer.CreateStream(std::move(source));
    if (stream == 0) {
        if (frames <= platform::kMaxStreamFrames) __builtin_trap();
        return 0;
    }
    mixer.SetStreamLoop(stream, (data[0] & 0x80) != 0);
    mixer.PlayStream(stream, true);
    constexpr int kChunk = 4096;
    for (int rendered = 0; rendered < 3 * platform::kOutputRate; rendered += kChunk) {
        speaker->Render(kChunk);
        if (rendered == 8 * kChunk) {
            const int64_t bytes = frames * format.BlockAlign();
            mixer.SetStreamPosition(stream, int64_t(size * 7919 % uint64_t(2 * bytes)));
            if (mixer.GetStreamPosition(stream) >= bytes) __builtin_trap();
            mixer.PlayStream(stream, false);
        }
    }
    return 0;
}
