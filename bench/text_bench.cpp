// Text drawing and layout against SDL2_ttf, the library a C or C++ game would draw its text with:
//   T1  a paragraph of 2,000 glyphs in 25 lines drawn each frame into a 1024 x 768 target: ours
//       through Graphics::DrawString in the game's "menu" image font (DejaVu Sans at an em of 20
//       pixels, content/fonts) on the software device; SDL2_ttf rendering each line of the same text
//       in DejaVu Sans at 20 pixels with TTF_RenderUTF8_Blended and blitting it onto an ARGB surface
//       (and, beside it, ours with the device's rasterizer spread over the cores in row bands where
//       they pay, and in bands whatever a flush draws; and one thread a second time, the same code as
//       the first: how far two runs of one thing lie apart in this sitting, against which "with
//       threads / one thread" reads)
//       The same ways of drawing T1 once more in rounds, each way timed over a few milliseconds of frames
//       right after the others, its ratio to one thread taken within the round: on a shared machine
//       the medians above lie seconds apart and the load moves between them (one thread again / one
//       thread strays as far as threads / one thread does); a round's ways meet the same load. Min /
//       median / max over the rounds.
//   T2  WriteWordWrapped's layout alone of 100 KB of text at a width of 600 pixels, measured on the
//       null target, in characters per microsecond, beside T1's drawing in the same unit
// Prints the medians and the ratios.
#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "AffinityCores.h"
#include "Interleaved.h"
#include "RatioReporter.h"
#include "core/StringUtil.h"
#include "data/AssetLoaders.h"
#include "data/AssetManager.h"
#include "platform/sw3d/DrawQueue.h"
#include "platform/sw3d/PresentSink.h"
#include "render/D3DInterface.h"
#include "render/DeviceHost.h"
#include "render/Graphics.h"
#include "render/ImageAssets.h"
#include "render/ImageFont.h"
#include "render/ImageSurface.h"

namespace {

constexpr int kW = 1024, kH = 768, kLines = 25, kGlyphsPerLine = 80, kEm = 20;
const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// 25 lines of 80 characters of shop talk: 2,000 glyphs.
std::vector<std::string> Paragraph() {
    const std::string words =
        "Corvane Brindell folds the shirts, prices the coats and opens the changing rooms before nine; "
        "customers wander in, try on a jacket, queue at the till and leave with bags full of clothes. ";
    std::vector<std::string> lines;
    size_t at = 0;
    for (int i = 0; i < kLines; ++i) {
        std::string line;
        while (line.size() < size_t(kGlyphsPerLine)) {
            line += words[at];
            at = (at + 1) % words.size();
        }
        lines.push_back(line);
    }
    return lines;
}

class BenchHost final : public DeviceHost {
public:
    int AppWidth() const override { return kW; }
    int AppHeight() const override { return kH; }
    platform::sw3d::PresentSink* PresentSink() override { return &sink; }
    platform::sw3d::MemorySink sink;
};

class Ours {
public:
    Ours() : di(host) {
        if (di.Init(nullptr, true, false) != kDeviceOk) std::fprintf(stderr, "T1: the device layer did not start\n");
        SetAssetImageKinds(&ImageAssetKinds());
        SetAssetLoaders(WithImageFiles(CurrentAssetLoaders()));
        if (chdir(CORVANE_CONTENT_DIR) != 0) std::fprintf(stderr, "T1: no content folder\n");
        font = std::make_unique<ImageFont>("fonts/menu.txt", true, 1.0);
        if (!font->IsLoaded()) std::fprintf(stderr, "T1: the menu font did not load\n");
        for (const std::string& line : Paragraph()) lines.push_back(NarrowToWide(line));
    }

    // bandWork 0 puts every flush on the bands, however little it draws; by default the device puts
    // there the flushes for which bands pay with n threads.
    void SetThreads(int n, int64_t bandWork = platform::sw3d::DrawQueue::kPayingBandWork) {
        if (n != threads || bandWork != m_bandWork) di.Device()->SetRasterThreads(n, bandWork);
        threads = n;
        m_bandWork = bandWork;
    }

    void T1() {
        {
            Graphics g(di.GetDrawBuffer());
            g.SetFont(font.get());
            g.SetColor(Color::White);
            int y = 30;
            for (const std::wstring& line : lines) {
                g.DrawString(line, 4, y);
                y += 28;
            }
        }
        di.EndScene();
        di.Device()->Flush();
    }

    BenchHost host;
    D3DInterface di;
    std::unique_ptr<ImageFont> font;
    std::vector<std::wstring> lines;
    int threads = 1;

private:
    int64_t m_bandWork = platform::sw3d::DrawQueue::kPayingBandWork;
};

class Ttf {
public:
    Ttf() {
        TTF_Init();
        font = TTF_OpenFont(kDejaVuSans, kEm);
        if (!font) std::fprintf(stderr, "T1: SDL2_ttf cannot open %s\n", kDejaVuSans);
        target = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
        lines = Paragraph();
    }
    ~Ttf() {
        SDL_FreeSurface(target);
        if (font) TTF_CloseFont(font);
        TTF_Quit();
    }

    void T1() {
        const SDL_Color white{255, 255, 255, 255};
        int y = 30 - TTF_FontAscent(font);
        for (const std::string& line : lines) {
            SDL_Surface* text = TTF_RenderUTF8_Blended(font, line.c_str(), white);
            if (!text) continue;
            SDL_Rect at{4, y, 0, 0};
            SDL_BlitSurface(text, nullptr, target, &at);
            SDL_FreeSurface(text);
            y += 28;
        }
    }

    TTF_Font* font = nullptr;
    SDL_Surface* target = nullptr;
    std::vector<std::string> lines;
};

// 100 KB of the paragraph's text with its line ends, wrapped anew at 600 pixels.
class Layout {
public:
    explicit Layout(Font* font) : m_font(font) {
        std::wstring para;
        for (const std::string& line : Paragraph()) para += NarrowToWide(line);
        while (text.size() < 100 * 1024) text += para + L"\n";
        text.resize(100 * 1024);
    }
    void T2() { benchmark::DoNotOptimize(GetWordWrappedHeight(m_font, 600, text)); }
    std::wstring text;

private:
    Font* m_font;
};

// T1's ways of drawing, timed in turn round after round.
struct Way {
    const char* name;
    int threads;
    int64_t bandWork;
};

// Milliseconds per frame over a block of frames, after frames enough for the device to settle on
// drawing straight or in bands (it goes by the frame before).
double FrameMs(Ours& ours, const Way& way) {
    constexpr int kSettle = 40, kFrames = 24;
    ours.SetThreads(way.threads, way.bandWork);
    for (int i = 0; i < kSettle; ++i) ours.T1();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) ours.T1();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kFrames;
}

// Each way's time over the first way's (one thread), round by round: the ways take turns, forwards in
// one round and backwards in the next, so that load rising or falling through a round hits both sides.
std::vector<std::vector<double>> RatiosInRounds(Ours& ours, const std::vector<Way>& ways, int rounds) {
    std::vector<std::vector<double>> ratios(ways.size());
    std::vector<double> ms(ways.size());
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < ways.size(); ++i) {
            const size_t w = round % 2 == 0 ? i : ways.size() - 1 - i;
            ms[w] = FrameMs(ours, ways[w]);
        }
        for (size_t w = 0; w < ways.size(); ++w) ratios[w].push_back(ms[0] > 0 ? ms[w] / ms[0] : 0);
    }
    return ratios;
}

// setup runs before each repetition's timing: starting or stopping band threads is no part of a frame.
template <class Setup, class F>
void Register(const char* name, Setup setup, F run) {
    benchmark::RegisterBenchmark(name, [setup, run](benchmark::State& st) {
        setup();
        for (auto _ : st) run();
    })->Repetitions(11)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.05);
}

}  // namespace

int main(int argc, char** argv) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    SDL_Init(0);
    InitializeInterleaved(argc, argv);
    {
        // One device layer for every way of drawing: images and fonts draw through the process's
        // current one (the last made), so a second layer would take every row's drawing. Each row
        // sets the device's band threads before its timing.
        auto ours = std::make_shared<Ours>();
        auto ttf = std::make_shared<Ttf>();
        auto layout = std::make_shared<Layout>(ours->font.get());
        const int cores = AffinityCores();
        auto nothing = [] {};
        Register("T1/ours", [ours] { ours->SetThreads(1); }, [ours] { ours->T1(); });
        Register("T1/ours/again", [ours] { ours->SetThreads(1); }, [ours] { ours->T1(); });
        Register("T1/ours/mt", [ours, cores] { ours->SetThreads(cores); }, [ours] { ours->T1(); });
        Register("T1/ours/bands", [ours, cores] { ours->SetThreads(cores, 0); }, [ours] { ours->T1(); });
        Register("T1/sdl2_ttf", nothing, [ttf] { ttf->T1(); });
        Register("T2/layout", nothing, [layout] { layout->T2(); });
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);

        const double ours1 = reporter.Median("T1/ours"), ttf1 = reporter.Median("T1/sdl2_ttf");
        const double layout2 = reporter.Median("T2/layout");
        const double glyphs = double(kLines) * kGlyphsPerLine;
        std::printf("\nmedian ms per frame (ratio to SDL2_ttf; the goal is 0.5 or below)\n");
        std::printf("T1  ours %8.3f  sdl2_ttf %8.3f  ours/sdl2_ttf %.2f\n", ours1, ttf1, ttf1 ? ours1 / ttf1 : 0);
        const double oursMt = reporter.Median("T1/ours/mt"), bands = reporter.Median("T1/ours/bands");
        std::printf("T1  ours with %d threads, in bands where they pay %8.3f  ours mt/sdl2_ttf %.2f  mt/one thread %.2f\n",
                    cores, oursMt, ttf1 ? oursMt / ttf1 : 0, ours1 ? oursMt / ours1 : 0);
        std::printf("T1  ours in %d threads' bands however little a flush draws %8.3f  bands/one thread %.2f\n", cores,
                    bands, ours1 ? bands / ours1 : 0);
        // The calling thread's time as well: on a shared machine wall time also counts the waits for a CPU.
        const double cpu1 = reporter.MedianCpu("T1/ours"), cpuMt = reporter.MedianCpu("T1/ours/mt");
        const double again = reporter.Median("T1/ours/again"), cpuAgain = reporter.MedianCpu("T1/ours/again");
        std::printf("T1  mt/one thread: wall %.3f, CPU %.3f; one thread again/one thread (the same code): wall %.3f, "
                    "CPU %.3f\n",
                    ours1 ? oursMt / ours1 : 0, cpu1 ? cpuMt / cpu1 : 0, ours1 ? again / ours1 : 0,
                    cpu1 ? cpuAgain / cpu1 : 0);
        if (ours1 > 0) {  // a run filtered to T2 has no use for the rounds
            constexpr int kRounds = 41;
            constexpr int64_t kPaying = platform::sw3d::DrawQueue::kPayingBandWork;
            const std::vector<Way> ways = {{"one thread", 1, kPaying},
                                           {"one thread again", 1, kPaying},
                                           {"mt", cores, kPaying},
                                           {"bands", cores, 0}};
            const auto ratios = RatiosInRounds(*ours, ways, kRounds);
            std::printf("T1  in %d rounds of the ways in turn, each over one thread: min / median / max\n", kRounds);
            for (size_t w = 1; w < ways.size(); ++w) {
                std::vector<double> r = ratios[w];
                std::sort(r.begin(), r.end());
                std::printf("T1    %-16s %.3f / %.3f / %.3f\n", ways[w].name, r.front(), MedianOf(r), r.back());
            }
        }
        const double layoutRate = layout2 ? double(layout->text.size()) / (layout2 * 1000) : 0;
        const double drawRate = ours1 ? glyphs / (ours1 * 1000) : 0;
        std::printf("T2  layout %.1f characters per microsecond (100 KB in %.3f ms); drawing (T1) %.1f; "
                    "layout/drawing cost %.2f\n",
                    layoutRate, layout2, drawRate, layoutRate ? drawRate / layoutRate : 0);
    }
    benchmark::Shutdown();
    SDL_Quit();
    return 0;
}
