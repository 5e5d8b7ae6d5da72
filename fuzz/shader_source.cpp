// Arbitrary text through the shader compiler, as a pixel and as a vertex entry, and through the
// search for the entries it defines. Whatever compiles runs: the pixel program over a span at every
// vector width (which must give the one-pixel bits) and through a small device with and without its
// fast paths (which must draw the same), the vertex program over a vertex.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "platform/sw3d/Direct3D.h"
#include "platform/sw3d/ShaderCompiler.h"

namespace {

using namespace platform::sw3d;

constexpr int kPixels = 11;  // more than one vector of eight, not a whole number of them

class Sampler final : public TextureSampler {
public:
    void Sample(int stage, float u, float v, float rgba[4]) const override {
        rgba[0] = u;
        rgba[1] = v * 0.5f;
        rgba[2] = static_cast<float>(stage);
        rgba[3] = u - v;
    }
};

float Value(int i) {
    static const float kValues[] = {0.0f, -0.0f, 1.0f, 0.5f, -2.5f, 1e30f, std::numeric_limits<float>::infinity(),
                                    std::numeric_limits<float>::quiet_NaN(), 1e-40f, 0.25f, 3e9f, 0.7f, -1.0f};
    return kValues[static_cast<size_t>(i) % std::size(kValues)];
}

void CheckSpans(const PixelProgram& program, const ShaderConstants& constants) {
    float in[8][kPixels];
    for (int a = 0; a < 8; ++a)
        for (int i = 0; i < kPixels; ++i) in[a][i] = Value(a * 5 + i * 3);
    float want[4][kPixels];
    const Sampler sampler;
    for (int i = 0; i < kPixels; ++i) {
        const PixelInput p{{in[0][i], in[1][i], in[2][i], in[3][i]}, {{in[4][i], in[5][i]}, {in[6][i], in[7][i]}}, 0, 0};
        float rgba[4];
        program.Run(p, constants, sampler, rgba);
        for (int c = 0; c < 4; ++c) want[c][i] = rgba[c];
    }
    for (int width : {1, 4, 8}) {
        PixelSpan span;
        span.count = kPixels;
        span.vectorWidth = width;
        for (int c = 0; c < 4; ++c) span.diffuse[c] = in[c];
        span.tex[0][0] = in[4];
        span.tex[0][1] = in[5];
        span.tex[1][0] = in[6];
        span.tex[1][1] = in[7];
        float got[4][kPixels];
        float* const out[4] = {got[0], got[1], got[2], got[3]};
        program.RunSpan(span, constants, sampler, out);
        if (std::memcmp(got, want, sizeof got) != 0) std::abort();  // a span gave other bits than one pixel
    }
}

struct Rig {
    Ref<Direct3D> d3d;
    Ref<Device> device;
    Ref<Surface> target;
    Ref<Texture> textures[2];

    Rig() {
        d3d = Ref<Direct3D>(CreateDirect3D(DefaultAdapterConfig()));
        PresentParameters pp;
        pp.backBufferWidth = 8;
        pp.backBufferHeight = 4;
        // The rig itself must stand; a failure here is the harness's, not the input's.
        if (d3d->CreateDevice(0, kDeviceHal, nullptr, 0, &pp, device.Out()) != kOk) std::abort();
        if (device->CreateRenderTarget(8, 4, kFormatA8R8G8B8, 0, 0, false, target.Out()) != kOk) std::abort();
        device->SetRenderTarget(0, target.Get());
        for (int k = 0; k < 2; ++k) {
            if (device->CreateTexture(4, 3, 1, 0, kFormatA8R8G8B8, kPoolManaged, textures[k].Out()) != kOk) std::abort();
            LockedRect lr;
            textures[k]->LockRect(0, &lr, nullptr, 0);
            for (int i = 0; i < 12; ++i) static_cast<uint32_t*>(lr.bits)[(i / 4) * (lr.pitch / 4) + i % 4] = 0x9E3779B9u * static_cast<uint32_t>(i + k);
            textures[k]->UnlockRect(0);
            device->SetTexture(static_cast<uint32_t>(k), textures[k].Get());
        }
        device->SetFVF(kFvfXyz | kFvfDiffuse | kFvfTex2);
    }

    std::vector<uint32_t> Draw(const CompiledShader& shader, bool fast) {
        device->SetFastPaths(fast);
        device->Clear(0, nullptr, kClearTarget, 0, 0, 0);
        device->SetPixelShader(shader.pixel.Get());
        if (shader.constants.SetDefaults(*device) != kOk) std::abort();
        // One float fits any constant there is.
        const float clock = 0.6f;
        const ShaderConstantHandle h = shader.constants.Find("Clock");
        if (h != kNoShaderConstant && !shader.constants.SetValue(*device, h, &clock, sizeof clock)) std::abort();
        struct V {
            float x, y, z;
            uint32_t color;
            float u0, v0, u1, v1;
        };
        // Clip-space corners (no transform set): the first quad maps texels 1:1, the second is skewed.
        const V quads[2][4] = {{{-1, 1, 0.5f, 0xFFFFFFFF, 0, 0, 0, 0}, {-1, -1, 0.5f, 0xFFFFFFFF, 0, 1, 0, 1},
                                {0, 1, 0.5f, 0xFFFFFFFF, 1, 0, 1, 0}, {0, -1, 0.5f, 0xFFFFFFFF, 1, 1, 1, 1}},
                               {{0, 1, 0.5f, 0xFF204080, -0.3f, 0, 0, 0}, {0.2f, -1, 0.5f, 0x80FFFFFF, 0, 1.7f, 0, 1},
                                {1, 0.8f, 0.5f, 0xFFFFFFFF, 2, 0, 1, 0}, {1, -1, 0.5f, 0x00000000, 1, 1, 1, 1}}};
        device->BeginScene();
        for (const auto& q : quads) device->DrawPrimitiveUP(kPrimTriangleStrip, 2, q, sizeof q[0]);
        device->EndScene();
        device->SetPixelShader(nullptr);
        device->Flush();
        std::vector<uint32_t> px(32);
        for (int y = 0; y < 4; ++y) std::memcpy(&px[static_cast<size_t>(y * 8)], target->Row(y), 32);
        return px;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ShaderConstants constants;
    for (int r = 0; r < kShaderConstantCount; ++r)
        for (int c = 0; c < 4; ++c) constants[r][c] = Value(r * 4 + c);

    const CompiledShader ps = CompileShader(text, "PS", "ps_2_0");
    if (ps.pixel.Get() == nullptr && ps.error.empty()) std::abort();  // a refusal must say why
    if (ps.pixel) {
        CheckSpans(*ps.pixel, constants);
        if (rig.Draw(ps, true) != rig.Draw(ps, false)) std::abort();  // the span path drew other pixels
    }
    const CompiledShader vs = CompileShader(text, "VS", "vs_2_0");
    if (vs.vertex.Get() == nullptr && vs.error.empty()) std::abort();
    if (vs.vertex) {
        const VertexInput in{{1.5f, -2.0f, 0.25f}, {0, 0, 1}, {0.2f, 0.4f, 0.6f, 0.8f}, {{0.5f, 0.5f}, {-1.0f, 2.0f}}};
        VertexOutput out;
        vs.vertex->Run(in, constants, out);
    }
    // The entries a program makes stages for: every entry that compiles is among them, and a source
    // with none says why.
    const ShaderEntries entries = FindShaderEntries(text);
    if ((ps.pixel && !entries.pixel) || (vs.vertex && !entries.vertex)) std::abort();
    if (!entries.pixel && !entries.vertex && entries.error.empty()) std::abort();
    return 0;
}
