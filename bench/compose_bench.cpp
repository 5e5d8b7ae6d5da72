// An employee's picture composed from its layer parts against pixman (the compositor under X and
// cairo) doing the same: 4 layers of 8 cels (48 x 96, two columns by four rows, premultiplied ARGB
// of varied alpha), each cel of each layer blended OVER into its place in an atlas of the same
// layout (96 x 384). Ours is the whole composition: the canvas, the draws on the software device,
// the read-back and the atlas image with its compact cels; pixman's is a cleared atlas and the 32
// OVER composites. Prints the CPU-time ratio of each repetition, min / median / max (goal: at
// most 1.0).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Interleaved.h"
#include "RatioReporter.h"
#include "data/AssetLoaders.h"
#include "data/AssetManager.h"
#include "platform/sw3d/PresentSink.h"
#include "render/D3DInterface.h"
#include "render/DeviceHost.h"
#include "render/ImageAssets.h"
#include "render/ImageSurface.h"
#include "world/shop/Employee.h"

namespace {

constexpr int kLayers = 4, kColumns = 2, kRows = 4, kCelWidth = 48, kCelHeight = 96;
constexpr int kSheetWidth = kColumns * kCelWidth, kSheetHeight = kRows * kCelHeight;

uint32_t Premultiply(uint32_t p) {
    const uint32_t a = p >> 24;
    auto c = [&](int s) { return (((p >> s) & 0xFF) * a + 127) / 255; };
    return (a << 24) | (c(16) << 16) | (c(8) << 8) | c(0);
}

// The layers' pixels: each layer covers a band of the cel (a body, a head, an apron, a hat), its
// alpha varied, clear elsewhere.
std::vector<std::vector<uint32_t>> MakeLayers() {
    std::mt19937 rng(2026);
    std::vector<std::vector<uint32_t>> layers;
    const int bands[kLayers][2] = {{0, 96}, {0, 30}, {30, 70}, {0, 14}};
    for (int l = 0; l < kLayers; ++l) {
        std::vector<uint32_t> px(size_t(kSheetWidth) * kSheetHeight, 0);
        for (int y = 0; y < kSheetHeight; ++y)
            for (int x = 0; x < kSheetWidth; ++x) {
                const int cy = y % kCelHeight, cx = x % kCelWidth;
                if (cy < bands[l][0] || cy >= bands[l][1] || cx < 6 || cx >= kCelWidth - 6) continue;
                const uint32_t alpha = rng() % 3 == 0 ? 128 + rng() % 128 : 255;
                px[size_t(y) * kSheetWidth + x] = Premultiply((alpha << 24) | (rng() & 0xFFFFFF));
            }
        layers.push_back(std::move(px));
    }
    return layers;
}

const std::vector<std::vector<uint32_t>>& Layers() {
    static const auto layers = MakeLayers();
    return layers;
}

class BenchHost final : public DeviceHost {
public:
    int AppWidth() const override { return 640; }
    int AppHeight() const override { return 480; }
    platform::sw3d::PresentSink* PresentSink() override { return &sink; }
    platform::sw3d::MemorySink sink;
};

// The device layer and the four part images, registered as "bench_walk_layer<i>" and loaded.
class Parts {
public:
    Parts() : di(host) {
        if (di.Init(nullptr, true, false) != kDeviceOk) std::fprintf(stderr, "compose_bench: no device layer\n");
        SetAssetImageKinds(&ImageAssetKinds());
        AssetLoaders loaders;
        loaders.createImage = [](const ImageDefinition& definition) -> Image* {
            const int layer = definition.name.back() - L'0';
            auto* image = new ImageSurface();
            image->SetBits(Layers()[size_t(layer)].data(), kSheetWidth, kSheetHeight, false);
            image->m_premultiplied = true;
            image->m_columns = kColumns;
            image->m_rows = kRows;
            return image;
        };
        SetAssetLoaders(loaders);
        for (int l = 0; l < kLayers; ++l) {
            names.push_back(L"layer" + std::to_wstring(l));
            (void)AssetManager::GetOrLoadImage(L"bench_walk_" + names.back(), "bench");
        }
    }

    BenchHost host;
    D3DInterface di;
    std::vector<std::wstring> names;
};

Parts& TheParts() {
    static Parts parts;
    return parts;
}

void BM_Ours(benchmark::State& state) {
    Parts& parts = TheParts();
    int64_t cels = 0;
    for (auto _ : state) {
        std::unique_ptr<ImageSurface> image = ComposeLayerImage(L"bench", L"walk", parts.names);
        cels += image->CelCount();
        benchmark::DoNotOptimize(image.get());
    }
    if (cels != int64_t{kColumns} * kRows * state.iterations()) state.SkipWithError("the composition lost cels");
}
BENCHMARK(BM_Ours)->Unit(benchmark::kMicrosecond)->Repetitions(5);

void BM_Pixman(benchmark::State& state) {
    std::vector<pixman_image_t*> layers;
    for (const auto& px : Layers())
        layers.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, kSheetWidth, kSheetHeight,
                                                  const_cast<uint32_t*>(px.data()), kSheetWidth * 4));
    for (auto _ : state) {
        // The same atlas: cel i of every layer blended into cel i's place, two to a row.
        pixman_image_t* atlas = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSheetWidth, kSheetHeight, nullptr, 0);
        for (pixman_image_t* layer : layers)
            for (int cel = 0; cel < kColumns * kRows; ++cel) {
                const int x = (cel % kColumns) * kCelWidth, y = (cel / kColumns) * kCelHeight;
                pixman_image_composite32(PIXMAN_OP_OVER, layer, nullptr, atlas, x, y, 0, 0, x, y, kCelWidth,
                                         kCelHeight);
            }
        benchmark::DoNotOptimize(pixman_image_get_data(atlas));
        pixman_image_unref(atlas);
    }
    for (pixman_image_t* layer : layers) pixman_image_unref(layer);
}
BENCHMARK(BM_Pixman)->Unit(benchmark::kMicrosecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    InitializeInterleaved(argc, argv);
    // CPU time, repetition by repetition: on a loaded machine the wall clock measures the load.
    RepetitionReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::vector<double> ratios = reporter.Ratios("BM_Ours", "BM_Pixman");
    std::sort(ratios.begin(), ratios.end());
    if (ratios.empty()) return 1;
    std::printf("ratio ours/pixman, CPU time per repetition: min %.2f, median %.2f, max %.2f (goal: at most 1.0)\n",
                ratios.front(), MedianOf(ratios), ratios.back());
    return 0;
}
