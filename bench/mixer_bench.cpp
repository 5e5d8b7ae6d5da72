// Our mixer against OpenAL Soft's loopback device, both rendering the same voices into memory as
// 44100 Hz stereo 16-bit, in game ticks of 441 frames, 60 seconds of audio a run:
//   W1  32 mono voices, half at 22050 Hz and half at 44100 Hz, each with its own volume and pan
//   W2  16 mono voices whose pitch changes every tick
//   W3  8 stereo voices
// OpenAL Soft runs with its output limiter off, every source on its "Linear" resampler and the
// distance model off; stereo sources go straight to the output channels, as ours do. Prints, per
// workload, min / median / max of our time over the peer's (repetition by repetition) and the
// real-time factor of each side. Both render on the calling thread, so the times are CPU times:
// they do not count the waits of a loaded machine.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Interleaved.h"
#include "RatioReporter.h"
#include "platform/AudioMixer.h"

namespace {

constexpr int kRate = 44100;
constexpr int kTick = 441;
constexpr int kTicks = 60 * 100;  // 60 s
constexpr int kRepetitions = 5;

// A voice of a workload, as both sides set it up.
struct VoiceSpec {
    int rate;
    int channels;
    double gain;  // 0..1
    double pan;   // -1 (left) .. 1 (right)
};

struct Workload {
    const char* name;
    std::vector<VoiceSpec> voices;
    bool pitchChanges;
};

uint32_t gSeed = 12345;
double Random() {
    gSeed = gSeed * 1103515245u + 12345u;
    return double((gSeed >> 8) & 0xFFFF) / 65535.0;
}

std::vector<Workload> MakeWorkloads() {
    std::vector<Workload> w(3);
    w[0] = {"W1", {}, false};
    for (int i = 0; i < 32; ++i) w[0].voices.push_back({i % 2 ? 44100 : 22050, 1, 0.1 + 0.9 * Random(), Random() * 2 - 1});
    w[1] = {"W2", {}, true};
    for (int i = 0; i < 16; ++i) w[1].voices.push_back({i % 2 ? 44100 : 22050, 1, 0.2 + 0.8 * Random(), Random() * 2 - 1});
    w[2] = {"W3", {}, false};
    for (int i = 0; i < 8; ++i) w[2].voices.push_back({44100, 2, 0.2 + 0.8 * Random(), 0});
    return w;
}

// 1.5 s of a tone with an overtone and a little noise, per channel.
std::vector<int16_t> Samples(const VoiceSpec& v, int index) {
    const int frames = v.rate * 3 / 2;
    std::vector<int16_t> s(size_t(frames) * v.channels);
    const double hz = 110.0 * (1 + index % 7);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < v.channels; ++c) {
            const double t = double(i) / v.rate;
            const double x = 0.5 * std::sin(2 * M_PI * hz * (c + 1) * t) + 0.2 * std::sin(6 * M_PI * hz * t) +
                             0.05 * (Random() - 0.5);
            s[size_t(i) * v.channels + c] = int16_t(x * 20000);
        }
    return s;
}

// The pitch of voice `voice` at tick `tick` of a pitch-changing workload: -12..+12 semitones.
double Pitch(int voice, int tick) { return std::pow(2.0, std::sin(tick * 0.013 + voice) * 12.0 / 12.0); }

// A side that renders silence measures nothing worth comparing.
void ExpectSound(const int16_t* samples, size_t count, const char* side) {
    if (std::all_of(samples, samples + count, [](int16_t s) { return s == 0; }))
        std::fprintf(stderr, "mixer_bench: %s rendered silence\n", side);
}

int Millibels(double gain) { return gain <= 0 ? -10000 : std::max(-10000, int(2000 * std::log10(gain))); }

class Ours {
public:
    explicit Ours(const Workload& w) : m_workload(w) {
        auto output = std::make_unique<platform::ManualAudioOutput>();
        m_output = output.get();
        m_mixer = std::make_unique<platform::AudioMixer>(std::move(output));
        for (size_t i = 0; i < w.voices.size(); ++i) {
            const VoiceSpec& v = w.voices[i];
            const std::vector<int16_t> samples = Samples(v, int(i));
            std::vector<uint8_t> bytes(samples.size() * 2);
            std::memcpy(bytes.data(), samples.data(), bytes.size());
            const auto voice = m_mixer->CreateVoice(platform::AudioBuffer::Make({v.channels, v.rate, 16}, std::move(bytes)));
            m_mixer->SetVolume(voice, Millibels(v.gain));
            // Attenuation of the far side by the pan's share.
            m_mixer->SetPan(voice, int(v.pan * 3000));
            m_voices.push_back(voice);
        }
    }
    void Run() {
        for (auto voice : m_voices) {
            m_mixer->Rewind(voice);
            m_mixer->Play(voice, true);
        }
        for (int tick = 0; tick < kTicks; ++tick) {
            if (m_workload.pitchChanges)
                for (size_t i = 0; i < m_voices.size(); ++i)
                    m_mixer->SetFrequency(m_voices[i], int(m_workload.voices[i].rate * Pitch(int(i), tick)));
            const std::vector<int16_t> out = m_output->Render(kTick);
            benchmark::DoNotOptimize(out.data());
            if (tick == kTicks - 1) ExpectSound(out.data(), out.size(), "our mixer");
        }
    }

private:
    const Workload& m_workload;
    platform::ManualAudioOutput* m_output;
    std::unique_ptr<platform::AudioMixer> m_mixer;
    std::vector<platform::AudioMixer::VoiceId> m_voices;
};

class OpenAl {
public:
    explicit OpenAl(const Workload& w) : m_workload(w), m_out(size_t(kTick) * 2) {
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        m_render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        m_device = open ? open(nullptr) : nullptr;
        if (!m_device || !m_render) {
            std::fprintf(stderr, "mixer_bench: OpenAL Soft has no loopback device\n");
            std::exit(1);
        }
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                     ALC_FREQUENCY, kRate, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, ALC_HRTF_SOFT, ALC_FALSE,
                                     ALC_MONO_SOURCES, 64, ALC_STEREO_SOURCES, 16, 0};
        m_context = alcCreateContext(m_device, attributes);
        alcMakeContextCurrent(m_context);
        alDistanceModel(AL_NONE);
        const ALint linear = LinearResampler();
        for (size_t i = 0; i < w.voices.size(); ++i) {
            const VoiceSpec& v = w.voices[i];
            const std::vector<int16_t> samples = Samples(v, int(i));
            ALuint buffer = 0, source = 0;
            alGenBuffers(1, &buffer);
            alBufferData(buffer, v.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, samples.data(),
                         ALsizei(samples.size() * 2), v.rate);
            alGenSources(1, &source);
            alSourcei(source, AL_BUFFER, ALint(buffer));
            alSourcei(source, AL_LOOPING, AL_TRUE);
            alSourcef(source, AL_GAIN, float(v.gain));
            alSourcei(source, AL_SOURCE_RESAMPLER_SOFT, linear);
            if (v.channels == 2) alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
            alSource3f(source, AL_POSITION, float(v.pan), 0.0f, -float(std::sqrt(1 - v.pan * v.pan)));
            m_buffers.push_back(buffer);
            m_sources.push_back(source);
        }
        if (alGetError() != AL_NO_ERROR) std::fprintf(stderr, "mixer_bench: OpenAL reported an error in set-up\n");
    }
    ~OpenAl() {
        alDeleteSources(ALsizei(m_sources.size()), m_sources.data());
        alDeleteBuffers(ALsizei(m_buffers.size()), m_buffers.data());
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(m_context);
        alcCloseDevice(m_device);
    }
    void Run() {
        alcMakeContextCurrent(m_context);
        for (ALuint source : m_sources) {
            alSourceRewind(source);
            alSourcePlay(source);
        }
        for (int tick = 0; tick < kTicks; ++tick) {
            if (m_workload.pitchChanges)
                for (size_t i = 0; i < m_sources.size(); ++i) alSourcef(m_sources[i], AL_PITCH, float(Pitch(int(i), tick)));
            m_render(m_device, m_out.data(), kTick);
            benchmark::DoNotOptimize(m_out.data());
        }
        ExpectSound(m_out.data(), m_out.size(), "OpenAL Soft");
    }

private:
    static ALint LinearResampler() {
        auto name = reinterpret_cast<LPALGETSTRINGISOFT>(alGetProcAddress("alGetStringiSOFT"));
        const ALint count = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
        for (ALint i = 0; name && i < count; ++i)
            if (std::strcmp(name(AL_RESAMPLER_NAME_SOFT, i), "Linear") == 0) return i;
        std::fprintf(stderr, "mixer_bench: OpenAL Soft offers no \"Linear\" resampler\n");
        std::exit(1);
    }

    const Workload& m_workload;
    LPALCRENDERSAMPLESSOFT m_render = nullptr;
    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    std::vector<ALuint> m_buffers, m_sources;
    std::vector<int16_t> m_out;
};

template <class Side>
void Register(const std::string& name, const Workload& w) {
    auto side = std::make_shared<std::unique_ptr<Side>>();
    benchmark::RegisterBenchmark(name.c_str(),
                                 [side, &w](benchmark::State& st) {
                                     // Made in the run, so OpenAL's context is current for its own side.
                                     if (!*side) *side = std::make_unique<Side>(w);
                                     for (auto _ : st) (*side)->Run();
                                 })
        ->Repetitions(kRepetitions)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    InitializeInterleaved(argc, argv);
    const std::vector<Workload> workloads = MakeWorkloads();
    for (const Workload& w : workloads) {
        Register<Ours>(std::string(w.name) + "/ours", w);
        Register<OpenAl>(std::string(w.name) + "/openal", w);
    }
    RepetitionReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nours / OpenAL Soft, repetition by repetition (min / median / max; the goal is 1.0 or below),\n"
                "and each side's real-time factor (seconds of audio a CPU second of rendering, median)\n");
    for (const Workload& w : workloads) {
        const auto& ours = reporter.seconds[std::string(w.name) + "/ours"];
        const auto& peer = reporter.seconds[std::string(w.name) + "/openal"];
        std::vector<double> ratios, oursTimes, peerTimes;
        for (const auto& [repetition, t] : ours) {
            const auto other = peer.find(repetition);
            if (other == peer.end() || other->second <= 0) continue;
            ratios.push_back(t / other->second);
            oursTimes.push_back(t);
            peerTimes.push_back(other->second);
        }
        if (ratios.empty()) continue;
        const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
        std::printf("%s  %zu voices  ratio %.2f / %.2f / %.2f   real-time factor ours %.0f, OpenAL Soft %.0f\n", w.name,
                    w.voices.size(), *lo, MedianOf(ratios), *hi, 60.0 / MedianOf(oursTimes), 60.0 / MedianOf(peerTimes));
    }
    benchmark::Shutdown();
    return 0;
}
