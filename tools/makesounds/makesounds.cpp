// Synthesises the game's sound effects and music into <content>/sounds/ and the sound-reader
// fixtures into <fixtures>/media/, in every format the game reads: 16-bit PCM WAV (mono and stereo,
// every chunk of even size), Ogg Vorbis, 8-bit mu-law AU, a WAV whose samples are scrambled under an
// "xor " key, and MP3 for music. Stand-alone on purpose: the game's libraries bring in the integer
// Vorbis decoder, whose symbols clash with the encoder's library.
// With "--bench DIR" it writes only the minute-long stereo music the stream benchmark decodes.
#include <lame/lame.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Every Ogg stream carries this serial, so a rerun writes the same bytes.
constexpr int kOggSerial = 0x436F7276;

struct Sound {
    int rate = 22050;
    int channels = 1;
    std::vector<double> samples;  // -1..1, channels interleaved

    int Frames() const { return int(samples.size()) / channels; }
};

// A fixed generator, so noise is the same on every run.
class Noise {
public:
    double Next() {
        m_state = m_state * 1103515245u + 12345u;
        return double((m_state >> 8) & 0xFFFF) / 32768.0 - 1.0;
    }

private:
    uint32_t m_state = 20240611u;
};

int16_t ToPcm16(double x) {
    const double scaled = std::round(std::fmax(-1.0, std::fmin(1.0, x)) * 32767.0);
    return int16_t(scaled);
}

// Rises over `attack` seconds, then falls exponentially at `decay` per second.
double Envelope(double t, double attack, double decay) {
    const double rise = attack > 0 ? std::fmin(1.0, t / attack) : 1.0;
    return rise * std::exp(-decay * t);
}

Sound Ding() {
    Sound s{44100, 1, {}};
    const int frames = int(0.7 * s.rate);
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / s.rate;
        const double f = 1318.5;
        const double bell = std::sin(2 * kPi * f * t) + 0.4 * std::sin(2 * kPi * f * 2.76 * t) * std::exp(-4 * t) +
                            0.2 * std::sin(2 * kPi * f * 5.4 * t) * std::exp(-8 * t);
        s.samples.push_back(0.45 * bell * Envelope(t, 0.004, 5.0));
    }
    return s;
}

Sound Button() {
    Sound s{22050, 1, {}};
    const int frames = int(0.09 * s.rate);
    double phase = 0;
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / s.rate;
        phase += 2 * kPi * (880.0 - 4400.0 * t) / s.rate;  // 880 Hz falling towards 484 Hz
        s.samples.push_back(0.6 * std::sin(phase) * Envelope(t, 0.002, 40.0));
    }
    return s;
}

Sound Highlight() {
    Sound s{22050, 1, {}};
    const int frames = int(0.12 * s.rate);
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / s.rate;
        const double window = std::sin(kPi * t / 0.12);
        s.samples.push_back(0.35 * std::sin(2 * kPi * 1200.0 * t) * window * window);
    }
    return s;
}

// Noise through a low-pass whose corner rises and falls, travelling from left to right.
Sound Whoosh() {
    Sound s{44100, 2, {}};
    const int frames = int(0.6 * s.rate);
    Noise noise;
    double low = 0;
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / frames;
        const double corner = 200.0 + 3000.0 * std::sin(kPi * t);
        const double a = 1.0 - std::exp(-2 * kPi * corner / s.rate);
        low += a * (noise.Next() - low);
        const double level = 0.8 * std::sin(kPi * t);
        s.samples.push_back(low * level * std::cos(t * kPi / 2));
        s.samples.push_back(low * level * std::sin(t * kPi / 2));
    }
    return s;
}

Sound Bounce() {
    Sound s{22050, 1, {}};
    const int frames = int(0.25 * s.rate);
    double phase = 0;
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / s.rate;
        phase += 2 * kPi * (150.0 + 150.0 * std::exp(-12 * t)) / s.rate;
        s.samples.push_back(0.7 * std::sin(phase) * Envelope(t, 0.003, 10.0));
    }
    return s;
}

Sound Land() {
    Sound s{44100, 2, {}};
    const int frames = int(0.35 * s.rate);
    Noise noise;
    double low = 0;
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / s.rate;
        low += 0.08 * (noise.Next() - low);
        const double thump = std::sin(2 * kPi * 90.0 * t) * Envelope(t, 0.002, 12.0);
        const double x = 0.6 * thump + 0.5 * low * Envelope(t, 0.001, 30.0);
        s.samples.push_back(x);
        s.samples.push_back(x * 0.9);
    }
    return s;
}

// A pitch as MIDI counts it: 69 is 440 Hz.
double NoteHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A struck bell: a few inharmonic partials, the high ones dying first.
double Bell(double hz, double t) {
    return std::sin(2 * kPi * hz * t) + 0.5 * std::sin(2 * kPi * hz * 2.76 * t) * std::exp(-6 * t) +
           0.25 * std::sin(2 * kPi * hz * 5.4 * t) * std::exp(-12 * t);
}

// The shop door's bell: two small bells a moment apart, swinging.
Sound Door() {
    Sound s{22050, 1, {}};
    const int frames = int(1.1 * s.rate);
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / s.rate;
        const double swing = 1.0 + 0.25 * std::sin(2 * kPi * 7 * t);
        double x = 0.3 * Bell(1760.0, t) * Envelope(t, 0.002, 4.5) * swing;
        if (t >= 0.11) x += 0.26 * Bell(2217.5, t - 0.11) * Envelope(t - 0.11, 0.002, 5.0) * swing;
        s.samples.push_back(x * std::fmin(1.0, double(frames - i) / (0.05 * s.rate)));
    }
    return s;
}

// The till: the drawer's clunk, then its bright bell.
Sound Till() {
    Sound s{22050, 1, {}};
    const int frames = int(0.9 * s.rate);
    Noise noise;
    double low = 0;
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / s.rate;
        low += 0.2 * (noise.Next() - low);
        const double clunk = (0.7 * low + 0.5 * std::sin(2 * kPi * 120 * t)) * Envelope(t, 0.001, 28.0);
        double x = clunk;
        if (t >= 0.08) x += 0.32 * (Bell(2637.0, t - 0.08) + 0.6 * Bell(3136.0, t - 0.08)) * Envelope(t - 0.08, 0.002, 4.0);
        s.samples.push_back(0.8 * x * std::fmin(1.0, double(frames - i) / (0.05 * s.rate)));
    }
    return s;
}

// An alert: two short soft beeps, the second higher.
Sound Alert() {
    Sound s{22050, 1, {}};
    const int frames = int(0.36 * s.rate);
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / s.rate;
        const bool second = t >= 0.18;
        const double local = second ? t - 0.18 : t;
        const double hz = second ? 988.0 : 784.0;
        const double window = local < 0.14 ? std::sin(kPi * local / 0.14) : 0.0;
        const double tone = std::sin(2 * kPi * hz * t) + 0.3 * std::sin(6 * kPi * hz * t);
        s.samples.push_back(0.4 * tone * window);
    }
    return s;
}

// The day's start, a rising arpeggio that rings on, and its end, a falling one that settles.
Sound Arpeggio(const std::vector<int>& pitches, double step, double ring) {
    Sound s{44100, 1, {}};
    const int frames = int((step * double(pitches.size()) + ring) * s.rate);
    s.samples.assign(size_t(frames), 0.0);
    for (size_t n = 0; n < pitches.size(); ++n) {
        const double hz = NoteHz(pitches[n]);
        const int first = int(step * double(n) * s.rate);
        for (int i = first; i < frames; ++i) {
            const double t = double(i - first) / s.rate;
            const double tone = std::sin(2 * kPi * hz * t) + 0.35 * std::sin(4 * kPi * hz * t) * std::exp(-3 * t);
            const double fade = std::fmin(1.0, double(frames - i) / (0.05 * s.rate));
            s.samples[size_t(i)] += 0.22 * tone * Envelope(t, 0.005, 3.0) * fade;
        }
    }
    return s;
}

Sound Tone(int rate, int channels, double seconds, double left, double right) {
    Sound s{rate, channels, {}};
    const int frames = int(seconds * rate);
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        s.samples.push_back(0.5 * std::sin(2 * kPi * left * t));
        if (channels == 2) s.samples.push_back(0.5 * std::sin(2 * kPi * right * t));
    }
    return s;
}

struct Note {
    double beat;    // start
    double beats;   // length
    int pitch;      // MIDI note
    double level;
};

// Soft plucked tones over a round bass, each note faded out within its length, so the piece ends
// as silent as it begins and loops with no seam. `bars` of four beats; the notes repeat when the
// piece is longer than they reach.
Sound Music(int rate, double bpm, int bars, const std::vector<Note>& melody, const std::vector<Note>& bass) {
    Sound s{rate, 2, {}};
    const double beatSeconds = 60.0 / bpm;
    const int frames = int(std::lround(bars * 4 * beatSeconds * rate));
    std::vector<double> left(size_t(frames), 0.0), right(size_t(frames), 0.0);
    double reach = 0;
    for (const Note& n : melody) reach = std::fmax(reach, n.beat + n.beats);
    for (const Note& n : bass) reach = std::fmax(reach, n.beat + n.beats);
    const double pattern = std::ceil(reach / 4) * 4;  // beats
    const int repeats = std::max(1, int(std::ceil(bars * 4 / pattern)));
    auto add = [&](const Note& n, double pan, double brightness, double decay) {
        for (int r = 0; r < repeats; ++r) {
            const double startSeconds = (n.beat + r * pattern) * beatSeconds;
            const int first = int(startSeconds * rate);
            const int count = int(n.beats * beatSeconds * rate);
            const double hz = NoteHz(n.pitch);
            for (int i = 0; i < count && first + i < frames; ++i) {
                const double t = double(i) / rate;
                const double release = std::fmin(1.0, double(count - i) / (0.03 * rate));
                const double tone = std::sin(2 * kPi * hz * t) + brightness * std::sin(4 * kPi * hz * t) +
                                    0.5 * brightness * std::sin(6 * kPi * hz * t);
                const double x = n.level * tone * Envelope(t, 0.01, decay) * release;
                left[size_t(first + i)] += x * (1.0 - pan);
                right[size_t(first + i)] += x * (1.0 + pan);
            }
        }
    };
    for (const Note& n : melody) add(n, 0.25, 0.3, 2.5);
    for (const Note& n : bass) add(n, -0.2, 0.1, 1.2);
    for (int i = 0; i < frames; ++i) {
        s.samples.push_back(0.5 * left[size_t(i)]);
        s.samples.push_back(0.5 * right[size_t(i)]);
    }
    return s;
}

// The shop's tune: eight bars in C, a loop of 16 seconds.
Sound Theme(int bars) {
    const std::vector<Note> melody = {
        {0, 1, 72, 0.30},  {1, 1, 76, 0.25},  {2, 1, 79, 0.25},  {3, 1, 76, 0.22},  {4, 1, 77, 0.30},
        {5, 1, 81, 0.25},  {6, 2, 79, 0.25},  {8, 1, 76, 0.30},  {9, 1, 72, 0.25},  {10, 1, 74, 0.25},
        {11, 1, 76, 0.22}, {12, 1, 74, 0.28}, {13, 1, 71, 0.25}, {14, 2, 72, 0.25}, {16, 1, 69, 0.28},
        {17, 1, 72, 0.25}, {18, 1, 76, 0.25}, {19, 1, 74, 0.22}, {20, 1, 72, 0.28}, {21, 1, 74, 0.24},
        {22, 2, 71, 0.25}, {24, 1, 72, 0.30}, {25, 1, 76, 0.25}, {26, 1, 74, 0.24}, {27, 1, 71, 0.22},
        {28, 3, 72, 0.28},
    };
    const std::vector<Note> bass = {
        {0, 4, 48, 0.35},  {4, 4, 53, 0.35},  {8, 4, 45, 0.35},  {12, 4, 43, 0.35},
        {16, 4, 45, 0.35}, {20, 4, 41, 0.35}, {24, 4, 43, 0.35}, {28, 4, 48, 0.35},
    };
    return Music(44100, 120, bars, melody, bass);
}

// The menus' tune: eight bars in F at an easy walk, a loop of 19.2 seconds.
Sound MenuTheme() {
    const std::vector<Note> melody = {
        {0, 1.5, 77, 0.28},  {1.5, 0.5, 76, 0.22}, {2, 1, 74, 0.24},  {3, 1, 72, 0.22},  {4, 2, 69, 0.26},
        {6, 1, 72, 0.22},    {7, 1, 74, 0.22},     {8, 1.5, 76, 0.28}, {9.5, 0.5, 74, 0.2}, {10, 1, 72, 0.24},
        {11, 1, 70, 0.22},   {12, 3, 72, 0.26},    {16, 1.5, 74, 0.28}, {17.5, 0.5, 72, 0.2}, {18, 1, 70, 0.24},
        {19, 1, 69, 0.22},   {20, 2, 67, 0.26},    {22, 1, 69, 0.22},  {23, 1, 70, 0.22},  {24, 1, 72, 0.26},
        {25, 1, 74, 0.24},   {26, 1, 76, 0.24},    {27, 1, 79, 0.22},  {28, 3, 77, 0.28},
    };
    const std::vector<Note> bass = {
        {0, 4, 53, 0.34},  {4, 4, 50, 0.34},  {8, 4, 48, 0.34},  {12, 4, 53, 0.34},
        {16, 4, 46, 0.34}, {20, 4, 48, 0.34}, {24, 4, 48, 0.34}, {28, 4, 53, 0.34},
    };
    return Music(44100, 100, 8, melody, bass);
}

// A short fanfare, played once when a day ends well.
Sound Jingle() {
    const std::vector<Note> melody = {
        {0, 0.5, 72, 0.3}, {0.5, 0.5, 76, 0.3}, {1, 0.5, 79, 0.3}, {1.5, 2.5, 84, 0.32},
    };
    const std::vector<Note> bass = {{0, 4, 48, 0.35}};
    return Music(44100, 140, 1, melody, bass);
}

void PutLittle(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
}

void PutBig(std::string& out, uint32_t value) {
    for (int i = 3; i >= 0; --i) out += char((value >> (8 * i)) & 0xFF);
}

std::string Pcm16(const Sound& s) {
    std::string out;
    for (double x : s.samples) PutLittle(out, uint16_t(ToPcm16(x)), 2);
    return out;
}

// With a key, an "xor " chunk carries it and the samples are stored XORed with it, repeated.
std::string Wav(const Sound& s, const std::string& key = "") {
    std::string data = Pcm16(s);
    for (size_t i = 0; !key.empty() && i < data.size(); ++i) data[i] = char(data[i] ^ key[i % key.size()]);
    std::string chunks;
    chunks += "fmt ";
    PutLittle(chunks, 16, 4);
    PutLittle(chunks, 1, 2);
    PutLittle(chunks, uint32_t(s.channels), 2);
    PutLittle(chunks, uint32_t(s.rate), 4);
    PutLittle(chunks, uint32_t(s.rate * s.channels * 2), 4);
    PutLittle(chunks, uint32_t(s.channels * 2), 2);
    PutLittle(chunks, 16, 2);
    if (!key.empty()) {
        chunks += "xor ";
        PutLittle(chunks, uint32_t(key.size()), 4);
        chunks += key;
    }
    chunks += "data";
    PutLittle(chunks, uint32_t(data.size()), 4);
    chunks += data;
    std::string out = "RIFF";
    PutLittle(out, uint32_t(chunks.size() + 4), 4);
    return out + "WAVE" + chunks;
}

// The G.711 mu-law byte of a 16-bit sample.
uint8_t MuLaw(int16_t sample) {
    constexpr int kBias = 0x84, kClip = 32635;
    int x = sample;
    const int sign = x < 0 ? 0x80 : 0;
    if (x < 0) x = -x;
    if (x > kClip) x = kClip;
    x += kBias;
    int exponent = 7;
    for (int mask = 0x4000; (x & mask) == 0 && exponent > 0; mask >>= 1) --exponent;
    const int mantissa = (x >> (exponent + 3)) & 0x0F;
    return uint8_t(~(sign | exponent << 4 | mantissa));
}

std::string Au(const Sound& s) {
    std::string data;
    for (double x : s.samples) data += char(MuLaw(ToPcm16(x)));
    std::string out = ".snd";
    PutBig(out, 24);
    PutBig(out, uint32_t(data.size()));
    PutBig(out, 1);  // 8-bit mu-law
    PutBig(out, uint32_t(s.rate));
    PutBig(out, uint32_t(s.channels));
    return out + data;
}

std::string Ogg(const Sound& s) {
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, s.channels, s.rate, 0.4f) != 0) {
        std::fprintf(stderr, "makesounds: the encoder refuses %d channels at %d Hz\n", s.channels, s.rate);
        std::exit(1);
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, kOggSerial);

    std::string out;
    ogg_page page;
    auto putPage = [&out, &page] {
        out.append(reinterpret_cast<const char*>(page.header), size_t(page.header_len));
        out.append(reinterpret_cast<const char*>(page.body), size_t(page.body_len));
    };
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    while (ogg_stream_flush(&stream, &page) != 0) putPage();

    ogg_packet packet;
    auto putBlocks = [&] {
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) putPage();
            }
        }
    };
    // In pieces: the encoder takes room on the stack for what it is given at once.
    constexpr int kPiece = 65536;
    const int frames = s.Frames();
    for (int first = 0; first < frames; first += kPiece) {
        const int count = std::min(kPiece, frames - first);
        float** buffer = vorbis_analysis_buffer(&dsp, count);
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < s.channels; ++c) buffer[c][i] = float(s.samples[size_t(first + i) * s.channels + c]);
        vorbis_analysis_wrote(&dsp, count);
        putBlocks();
    }
    vorbis_analysis_wrote(&dsp, 0);
    putBlocks();
    while (ogg_stream_flush(&stream, &page) != 0) putPage();

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// Constant bit rate MPEG audio with its encoder tag first, which tells a decoder the delay and the
// padding to drop: the decoded length is the sound's own. The tag needs a frame of a few hundred
// bytes: at 22050 Hz, 64 kbit/s or more.
std::string Mp3(const Sound& s, int kbps) {
    lame_global_flags* lame = lame_init();
    lame_set_num_channels(lame, s.channels);
    lame_set_in_samplerate(lame, s.rate);
    lame_set_out_samplerate(lame, s.rate);
    lame_set_mode(lame, s.channels == 2 ? JOINT_STEREO : MONO);
    lame_set_brate(lame, kbps);
    lame_set_quality(lame, 2);
    lame_set_write_id3tag_automatic(lame, 0);
    lame_set_bWriteVbrTag(lame, 1);
    if (lame_init_params(lame) < 0) {
        std::fprintf(stderr, "makesounds: the MP3 encoder refuses %d channels at %d Hz\n", s.channels, s.rate);
        std::exit(1);
    }
    const int frames = s.Frames();
    std::vector<short> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        left[size_t(i)] = ToPcm16(s.samples[size_t(i) * s.channels]);
        right[size_t(i)] = ToPcm16(s.samples[size_t(i) * s.channels + s.channels - 1]);
    }
    std::vector<unsigned char> out(size_t(frames) * 5 / 4 + 7200);
    int n = lame_encode_buffer(lame, left.data(), right.data(), frames, out.data(), int(out.size()));
    if (n >= 0) {
        const int flushed = lame_encode_flush(lame, out.data() + n, int(out.size()) - n);
        n = flushed >= 0 ? n + flushed : flushed;
    }
    if (n < 0) {
        std::fprintf(stderr, "makesounds: the MP3 encoder failed (%d)\n", n);
        std::exit(1);
    }
    out.resize(size_t(n));
    // The first frame was left empty for the tag.
    unsigned char tag[2880];
    const size_t length = lame_get_lametag_frame(lame, tag, sizeof tag);
    if (length > 0 && length <= sizeof tag && length <= out.size()) std::memcpy(out.data(), tag, length);
    lame_close(lame);
    return std::string(out.begin(), out.end());
}

void Write(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) {
        std::fprintf(stderr, "makesounds: cannot write %s\n", path.string().c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--bench") == 0) {
        const Sound minute = Theme(30);
        Write(std::filesystem::path(argv[2]) / "minute.ogg", Ogg(minute));
        Write(std::filesystem::path(argv[2]) / "minute.mp3", Mp3(minute, 128));
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: makesounds CONTENT_DIR FIXTURES_DIR | makesounds --bench DIR\n");
        return 2;
    }
    const std::filesystem::path sounds = std::filesystem::path(argv[1]) / "sounds";
    const std::filesystem::path fixtures = std::filesystem::path(argv[2]) / "media";

    Write(sounds / "ding.wav", Wav(Ding()));
    Write(sounds / "Button.wav", Wav(Button()));
    Write(sounds / "Highlight.ogg", Ogg(Highlight()));
    Write(sounds / "whoosh.wav", Wav(Whoosh()));
    Write(sounds / "bounce.au", Au(Bounce()));
    Write(sounds / "land.ogg", Ogg(Land()));
    Write(sounds / "door.wav", Wav(Door()));
    Write(sounds / "till.wav", Wav(Till()));
    Write(sounds / "alert.ogg", Ogg(Alert()));
    Write(sounds / "day_start.ogg", Ogg(Arpeggio({60, 64, 67, 72}, 0.12, 0.8)));
    Write(sounds / "day_end.wav", Wav(Arpeggio({79, 76, 72, 67, 60}, 0.16, 1.0)));
    Write(sounds / "music" / "menu_theme.ogg", Ogg(MenuTheme()));
    Write(sounds / "music" / "shop_theme.ogg", Ogg(Theme(8)));
    Write(sounds / "music" / "jingle.mp3", Mp3(Jingle(), 96));

    // 0.1 s of 1 kHz at 22050 Hz in every form the readers take; the stereo one has 500 Hz on
    // the left and 1 kHz on the right; click is the Ogg-only sound of the cache's tests.
    const Sound tone = Tone(22050, 1, 0.1, 1000, 0);
    Write(fixtures / "tone.wav", Wav(tone));
    Write(fixtures / "tone_xor.wav", Wav(tone, "Kq7!"));
    Write(fixtures / "tone.au", Au(tone));
    Write(fixtures / "tone.ogg", Ogg(tone));
    Write(fixtures / "stereo.wav", Wav(Tone(44100, 2, 0.1, 500, 1000)));
    Write(fixtures / "click.ogg", Ogg(Tone(22050, 1, 0.2, 440, 0)));
    // Music of whole periods, so each loops with no seam: 220 Hz as Ogg and 550 Hz as MP3, 0.5 s
    // mono at 22050 Hz; 440 Hz for 0.25 s of stereo at 44100 Hz as MP3.
    Write(fixtures / "tune_a.ogg", Ogg(Tone(22050, 1, 0.5, 220, 0)));
    Write(fixtures / "tune_b.mp3", Mp3(Tone(22050, 1, 0.5, 550, 0), 64));
    Write(fixtures / "tune_stereo.mp3", Mp3(Tone(44100, 2, 0.25, 440, 440), 128));
    return 0;
}
