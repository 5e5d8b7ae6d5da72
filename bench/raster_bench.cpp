// The software device against pixman (the compositor under X and cairo) and SDL2's software renderer,
// on the same four workloads over a 1024 x 768 premultiplied ARGB target:
//   W1  1000 premultiplied 64 x 64 sprites of varied alpha blended 1:1 at random integer positions
//   W2  200 such sprites scaled to 96 x 96 and rotated, bilinear filtering
//   W3  a full-screen opaque copy (memcpy of the same bytes is the floor)
//   W4  a full-screen alpha-blended layer
//   W5  a full-screen blend draw through each blend shader of content/properties/ (multiply, overlay,
//       soft light): the layer over a copy of the destination, the result copied, against pixman's
//       separable blend operators on the same premultiplied pixels (SDL has no such modes)
// and the game's own drawing of W1 and W3:
//   G1  W1's 1000 sprites through Graphics::DrawImage with batching on, into the device layer's draw
//       buffer, against W1 on the bare device and pixman's W1
//   G3  W3's opaque picture as a level's backdrop is drawn: through Graphics::DrawImage, blending on,
//       against W3's copy on the bare device
// First on one thread, then spread over the cores in row bands. Prints the median of the repetitions
// and each ratio to pixman. Last, the textures a batched scene makes again in every frame once the
// device flush has reduced the images' memory, for sprites whose textures are padded and not.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "AffinityCores.h"
#include "Interleaved.h"
#include "RatioReporter.h"
#include "platform/sw3d/BandWorkers.h"
#include "platform/sw3d/Direct3D.h"
#include "platform/sw3d/PresentSink.h"
#include "platform/sw3d/ShaderCompiler.h"
#include "render/D3DInterface.h"
#include "render/DeviceHost.h"
#include "render/Graphics.h"
#include "render/ImageSurface.h"

namespace {

using namespace platform::sw3d;

// Eight sprite kinds share the four alpha styles of MakeData (k % 4), so each style occurs twice,
// each time with its own random colour.
constexpr int kW = 1024, kH = 768, kSprite = 64, kSpriteKinds = 8;
constexpr int kW1Count = 1000, kW2Count = 200, kScaled = 96;

// In w1 the point (x, y) is the sprite's top-left corner, in w2 its centre. The drawing code of
// all three peers depends on that difference.
struct Placement {
    int kind, x, y;
    float angle;  // radians, W2 only
};

// The pixman images hold raw pointers into premul, fullOpaque and fullLayer, so these vectors must
// be neither resized nor changed once a Pixman exists.
struct Data {
    std::vector<std::vector<uint32_t>> premul, straight;  // kSpriteKinds sprites
    std::vector<uint32_t> fullOpaque, fullLayer, fullLayerStraight, fullBackdrop;
    std::vector<Placement> w1, w2;
};

// Adding 127 before dividing by 255 rounds to nearest. For 0x80FF8000 alpha is 128: red (255 * 128
// + 127) / 255 = 128, green (128 * 128 + 127) / 255 = 64, giving 0x80804000. The largest sum,
// 65152, is far from overflowing 32 bits.
uint32_t Premultiply(uint32_t p) {
    const uint32_t a = p >> 24;
    auto c = [&](int s) { return (((p >> s) & 0xFF) * a + 127) / 255; };
    return (a << 24) | (c(16) << 16) | (c(8) << 8) | c(0);
}

// The fixed seed gives the same pictures and placements on each run. All draws come from one
// generator in sequence, so an added or removed rng() call shifts everything drawn after it and
// makes new timings incomparable with old ones.
Data MakeData() {
    Data d;
    std::mt19937 rng(12345);
    for (int k = 0; k < kSpriteKinds; ++k) {
        std::vector<uint32_t> s(kSprite * kSprite);
        // The OR keeps each colour channel at 64 or more, so no sprite comes out nearly black. The
        // random top byte is masked off where the pixel is put together.
        const uint32_t base = rng() | 0x404040;
        const int style = k % 4;
        for (int y = 0; y < kSprite; ++y)
            for (int x = 0; x < kSprite; ++x) {
                // 31.5 is the middle of a 64-pixel sprite, between pixels 31 and 32. r passes 1
                // outside a radius of 32, so the corners, at about 1.39, are fully transparent in
                // both disc styles.
                const double r = std::hypot(x - 31.5, y - 31.5) / 32.0;
                uint32_t a;
                // The pixels nearest the centre have r of about 0.022, so this style peaks at
                // alpha 249: it holds transparent and partly transparent pixels but no opaque one.
                if (style == 0) a = r >= 1 ? 0 : static_cast<uint32_t>(255 * (1 - r));  // soft disc
                else if (style == 1) a = r >= 1 ? 0 : 255;                               // hard disc
                else if (style == 2) a = 40 + static_cast<uint32_t>(x * 3);              // ramp
                else a = (x / 8 + y / 8) % 2 ? 255 : 96;                                  // checker
                s[static_cast<size_t>(y * kSprite + x)] = (a << 24) | (base & 0xFFFFFF);
            }
        // The straight copy has to be stored first, because the next loop premultiplies s in
        // place.
        d.straight.push_back(s);
        for (uint32_t& p : s) p = Premultiply(p);
        d.premul.push_back(s);
    }
    d.fullOpaque.resize(kW * kH);
    d.fullLayerStraight.resize(kW * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // The operators bind as multiply, then shift, then OR: the wrapped 32-bit product
            // moves down 8 bits, which clears the alpha byte, and the OR then sets it to 255.
            d.fullOpaque[static_cast<size_t>(y * kW + x)] = 0xFF000000u | static_cast<uint32_t>(x * 7 + y * 13) * 2654435761u >> 8;
            // Alpha climbs along the diagonals from 0 to 255 and starts again, so the layer has
            // transparent, partial and opaque pixels in each row.
            const uint32_t a = static_cast<uint32_t>((x + y) % 256);
            d.fullLayerStraight[static_cast<size_t>(y * kW + x)] = (a << 24) | 0x3080C0;
        }
    d.fullLayer = d.fullLayerStraight;
    for (uint32_t& p : d.fullLayer) p = Premultiply(p);
    // A destination with every kind of pixel the blends meet: opaque, partly and fully transparent.
    d.fullBackdrop.resize(kW * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint32_t hash = static_cast<uint32_t>(x * 31 + y * 17) * 2654435761u;
            // The picture is divided into 16 x 16 cells of 64 x 48 pixels, and the cells on each
            // third diagonal are opaque. Pixel (64, 96) lies in cell (1, 2), whose sum 3 is
            // divisible by 3, so its alpha is 255; other cells take the top byte of the hash.
            const uint32_t a = (x / 64 + y / 48) % 3 == 0 ? 255 : (hash >> 24);
            d.fullBackdrop[static_cast<size_t>(y * kW + x)] = Premultiply((a << 24) | (hash & 0xFFFFFF));
        }
    // x stays in 0..959 and y in 0..703, so a 64 x 64 sprite ends at column 1023 or row 767 at the
    // latest and W1 needs no clipping at the target's edges.
    for (int i = 0; i < kW1Count; ++i)
        d.w1.push_back({static_cast<int>(rng() % kSpriteKinds), static_cast<int>(rng() % (kW - kSprite)),
                        static_cast<int>(rng() % (kH - kSprite)), 0});
    // Centres fall in 48..879 by 48..623. Half the diagonal of a 96 x 96 square is about 68, so a
    // rotated corner can pass the left or top edge and be clipped there. Angles come in steps of a
    // tenth of a degree, converted to radians.
    for (int i = 0; i < kW2Count; ++i)
        d.w2.push_back({static_cast<int>(rng() % kSpriteKinds), static_cast<int>(rng() % (kW - 2 * kScaled)) + kScaled / 2,
                        static_cast<int>(rng() % (kH - 2 * kScaled)) + kScaled / 2,
                        static_cast<float>(rng() % 3600) * 0.1f * 3.14159265f / 180.0f});
    return d;
}

// Built on the first call, which main makes through the Ours constructor before anything is timed.
// Later calls return the same constant object, also from pixman's band threads, which read it at
// the same time.
const Data& TheData() {
    static const Data d = MakeData();
    return d;
}

int Cores() { return AffinityCores(); }

// The blend modes of W5: the shader file of ours, the operator of pixman's.
struct BlendMode {
    // Also the first part of the benchmark's name. The result table in main finds its rows by the
    // same strings, so a renamed mode must be renamed there too.
    const char* name;
    const char* file;
    pixman_op_t op;
};
// The position in this array is the mode number given to W5. Ours compiles its shaders in this
// order and Pixman picks its operator by the same index.
const BlendMode kBlendModes[] = {{"W5mul", "multiply.hlsl", PIXMAN_OP_MULTIPLY},
                                 {"W5ovl", "overlay.hlsl", PIXMAN_OP_OVERLAY},
                                 {"W5soft", "softlight.hlsl", PIXMAN_OP_SOFT_LIGHT}};

// ---- our device ----

struct TexturedVertex {
    // The field order and the 24-byte size must match the format kFvfXyz | kFvfDiffuse | kFvfTex1
    // set on the device: position, colour, one pair of texture coordinates.
    float x, y, z;
    uint32_t color;
    float u, v;
};

// The layout for kFvfTex2, 32 bytes a vertex, with one coordinate pair for the layer and one for
// the destination copy.
struct TwoTextureVertex {
    float x, y, z;
    uint32_t color;
    float u0, v0, u1, v1;
};

// A file that cannot be opened gives an empty string and no message here; the constructor of Ours
// then hands that text to the shader compiler.
std::string ReadShader(const char* file) {
    std::ifstream in(std::string(CORVANE_CONTENT_DIR) + "/properties/" + file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// All textures and shaders are made in the constructor, so the timed methods just set state and
// draw. The workloads share one device: each sets its own blending, while vertex format, shader
// and stage 1 are expected to be as the constructor left them.
class Ours {
public:
    explicit Ours(int threads) {
        d3d = Ref<Direct3D>(CreateDirect3D(DefaultAdapterConfig()));
        PresentParameters pp;
        pp.backBufferWidth = kW;
        pp.backBufferHeight = kH;
        if (Failed(d3d->CreateDevice(0, kDeviceHal, nullptr, kCreateMultithreaded, &pp, dev.Out())) ||
            Failed(dev->CreateRenderTarget(kW, kH, kFormatA8R8G8B8, 0, 0, false, target.Out())))
            std::fprintf(stderr, "W: the device did not start\n");
        // Drawing goes to a separate A8R8G8B8 surface, the same 32-bit ARGB layout that the peers
        // render into.
        dev->SetRenderTarget(0, target.Get());
        // Makes vertex coordinates at z = 0 equal to target pixels. The translation centres the
        // picture and moves it to depth 2048; there x becomes 4 * (x - 512) / 2048, so 0 maps to
        // -1 and 1024 to 1. Bottom and top are swapped in sign so that y grows downwards.
        const Matrix proj = Matrix::Translation(-kW / 2.0f, -kH / 2.0f, 2.0f * kW) *
                            Matrix::PerspectiveOffCenterLH(-0.25f, 0.25f, kH / (4.0f * kW), -0.25f * kH / kW, 1, 100.0f * kW);
        dev->SetTransform(kTransformProjection, proj);
        // Both stages are set up because W5 samples two textures. Clamping keeps the linear filter
        // from mixing in texels of the opposite edge at a sprite's border.
        for (uint32_t s = 0; s < 2; ++s) {
            dev->SetSamplerState(s, kSampMinFilter, kFilterLinear);
            dev->SetSamplerState(s, kSampMagFilter, kFilterLinear);
            dev->SetSamplerState(s, kSampAddressU, kAddressClamp);
            dev->SetSamplerState(s, kSampAddressV, kAddressClamp);
        }
        // Texture alpha is multiplied by the vertex alpha. The quads send 0xFFFFFFFF, so the
        // sprite's own alpha passes through unchanged.
        dev->SetTextureStageState(0, kTssAlphaOp, kTopModulate);
        // With culling off, the winding of the strips does not matter, whatever way the projection
        // flips them.
        dev->SetRenderState(kRsCullMode, kCullNone);
        dev->SetFVF(kFvfXyz | kFvfDiffuse | kFvfTex1);
        dev->SetRasterThreads(threads);
        const Data& d = TheData();
        for (const auto& s : d.premul) sprites.push_back(Upload(kSprite, kSprite, s));
        opaque = Upload(kW, kH, d.fullOpaque);
        layer = Upload(kW, kH, d.fullLayer);
        backdrop = Upload(kW, kH, d.fullBackdrop);
        for (const BlendMode& m : kBlendModes) {
            CompiledShader c = CompileShader(ReadShader(m.file), "PS", "ps_2_0");
            if (!c.error.empty()) std::fprintf(stderr, "%s: %s\n", m.file, c.error.c_str());
            // Added even after a compile error, so that the indices stay in step with kBlendModes.
            blendShaders.push_back(c.pixel);
        }
    }

    Ref<Texture> Upload(int w, int h, const std::vector<uint32_t>& px) {
        Ref<Texture> t;
        if (Failed(dev->CreateTexture(w, h, 1, 0, kFormatA8R8G8B8, kPoolManaged, t.Out())))
            std::fprintf(stderr, "W: no texture of %d x %d\n", w, h);
        LockedRect lr;
        t->LockRect(0, &lr, nullptr, 0);
        // Copied row by row because the locked texture's pitch may be larger than w * 4 bytes.
        for (int y = 0; y < h; ++y) std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch, &px[static_cast<size_t>(y * w)], w * 4u);
        t->UnlockRect(0);
        return t;
    }

    // The source factor is one because the pixels already carry their alpha: result = source +
    // destination * (1 - alpha). Premultiplied 0x80804000 over opaque white gives red 128 + 127 =
    // 255 and green 64 + 127 = 191. With blending off the two factors have no effect.
    void Blend(bool on) {
        dev->SetRenderState(kRsAlphaBlendEnable, on ? 1 : 0);
        dev->SetRenderState(kRsSrcBlend, kBlendOne);
        dev->SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
    }

    // Corners mapped on the CPU, as matrix draws send them.
    void Quad(Texture* t, const float c[4][2]) {
        dev->SetTexture(0, t);
        // The corners must arrive as top-left, bottom-left, top-right, bottom-right: that is the
        // order of the texture coordinates here and the order in which a strip forms two triangles
        // covering the quad.
        const TexturedVertex v[4] = {{c[0][0], c[0][1], 0, 0xFFFFFFFF, 0, 0}, {c[1][0], c[1][1], 0, 0xFFFFFFFF, 0, 1},
                                     {c[2][0], c[2][1], 0, 0xFFFFFFFF, 1, 0}, {c[3][0], c[3][1], 0, 0xFFFFFFFF, 1, 1}};
        dev->DrawPrimitiveUP(kPrimTriangleStrip, 2, v, sizeof v[0]);
    }
    void Rect(Texture* t, float x, float y, float w, float h) {
        // Pixel centres lie on whole coordinates in Direct3D 9's convention, hence the half-pixel
        // shift. A sprite at x = 10 spans 9.5 to 73.5 and covers pixels 10 to 73; pixel 10 samples
        // u = 0.5 / 64, the centre of the first texel, so linear filtering leaves a 1:1 sprite
        // sharp.
        const float c[4][2] = {{x - 0.5f, y - 0.5f}, {x - 0.5f, y + h - 0.5f}, {x + w - 0.5f, y - 0.5f}, {x + w - 0.5f, y + h - 0.5f}};
        Quad(t, c);
    }

    void W1() {
        dev->BeginScene();
        Blend(true);
        for (const Placement& p : TheData().w1) Rect(sprites[p.kind].Get(), p.x, p.y, kSprite, kSprite);
        dev->EndScene();
        // The flush belongs to the timed work, as in the other workloads: drawing that the device
        // has put off is then counted in the turn that asked for it.
        dev->Flush();
    }
    void W2() {
        dev->BeginScene();
        Blend(true);
        for (const Placement& p : TheData().w2) {
            const float ca = std::cos(p.angle), sa = std::sin(p.angle), h = kScaled / 2.0f;
            const float corner[4][2] = {{-h, -h}, {-h, h}, {h, -h}, {h, h}};
            float c[4][2];
            for (int i = 0; i < 4; ++i) {
                // Rotates about the sprite's centre and then moves it into place. As y grows
                // downwards, a positive angle turns clockwise: at 90 degrees the corner (-48, -48)
                // goes to (48, -48), from top left to top right. Pixman and SDL are set up to turn
                // the same way.
                c[i][0] = corner[i][0] * ca - corner[i][1] * sa + p.x - 0.5f;
                c[i][1] = corner[i][0] * sa + corner[i][1] * ca + p.y - 0.5f;
            }
            Quad(sprites[p.kind].Get(), c);
        }
        dev->EndScene();
        dev->Flush();
    }
    void W3() {
        dev->BeginScene();
        Blend(false);
        Rect(opaque.Get(), 0, 0, kW, kH);
        dev->EndScene();
        dev->Flush();
    }
    void W4() {
        dev->BeginScene();
        Blend(true);
        Rect(layer.Get(), 0, 0, kW, kH);
        dev->EndScene();
        dev->Flush();
    }
    // A blend draw as the drawing code issues one: layer on stage 0, destination copy on stage 1,
    // draw mode copy, the blend shader selected.
    void W5(int mode) {
        dev->BeginScene();
        // The shader does the mixing itself, reading the destination from stage 1, so its result
        // replaces the target's pixels without fixed-function blending.
        Blend(false);
        dev->SetFVF(kFvfXyz | kFvfDiffuse | kFvfTex2);
        dev->SetPixelShader(blendShaders[static_cast<size_t>(mode)].Get());
        dev->SetTexture(0, layer.Get());
        dev->SetTexture(1, backdrop.Get());
        const float l = -0.5f, t = -0.5f, r = kW - 0.5f, b = kH - 0.5f;
        const TwoTextureVertex v[4] = {{l, t, 0, 0xFFFFFFFF, 0, 0, 0, 0}, {l, b, 0, 0xFFFFFFFF, 0, 1, 0, 1},
                                       {r, t, 0, 0xFFFFFFFF, 1, 0, 1, 0}, {r, b, 0, 0xFFFFFFFF, 1, 1, 1, 1}};
        dev->DrawPrimitiveUP(kPrimTriangleStrip, 2, v, sizeof v[0]);
        // W1 to W4 set neither shader nor vertex format and run on this same device. Without these
        // three resets they would draw their 24-byte vertices as two-texture ones through the
        // blend shader.
        dev->SetPixelShader(nullptr);
        dev->SetTexture(1, nullptr);
        dev->SetFVF(kFvfXyz | kFvfDiffuse | kFvfTex1);
        dev->EndScene();
        dev->Flush();
    }

    // Members are destroyed in reverse order, so shaders, textures and the target are released
    // before the device, and the device before the Direct3D object.
    Ref<Direct3D> d3d;
    Ref<Device> dev;
    Ref<Surface> target;
    std::vector<Ref<Texture>> sprites;
    Ref<Texture> opaque, layer, backdrop;
    std::vector<Ref<PixelProgram>> blendShaders;
};

// ---- the game's drawing: the device layer, its draw buffer and a batching Graphics ----

class BenchHost final : public DeviceHost {
public:
    // The same size as the bare device's target, so G1 and G3 cover the same pixels as W1 and W3.
    int AppWidth() const override { return kW; }
    int AppHeight() const override { return kH; }
    platform::sw3d::PresentSink* PresentSink() override { return &sink; }
    MemorySink sink;
};

// One device layer for the run (there is one per process); the thread count changes per benchmark.
class Game {
public:
    Game() : di(host) {
        if (di.Init(nullptr, true, false) != kDeviceOk) std::fprintf(stderr, "G1: the device layer did not start\n");
        sprites = MakeSprites(kSprite);
        backdrop.SetBits(TheData().fullOpaque.data(), kW, kH, false);
        // With alpha 255 throughout, premultiplied and straight values are equal, so the flag is
        // true of these pixels as they are.
        backdrop.m_premultiplied = true;
    }

    // W1's sprites, or their top-left size x size part.
    static std::vector<std::unique_ptr<ImageSurface>> MakeSprites(int size) {
        std::vector<std::unique_ptr<ImageSurface>> out;
        for (const auto& s : TheData().premul) {
            // size must not exceed kSprite. The source keeps its row length of 64 pixels while the
            // new image is packed to size, so for 63 each row drops its last pixel and the last
            // row is left out.
            std::vector<uint32_t> px(static_cast<size_t>(size * size));
            for (int y = 0; y < size; ++y)
                std::memcpy(&px[static_cast<size_t>(y * size)], &s[static_cast<size_t>(y * kSprite)], size * 4u);
            auto image = std::make_unique<ImageSurface>();
            image->SetBits(px.data(), size, size, false);
            image->m_premultiplied = true;  // already premultiplied, as W1's
            out.push_back(std::move(image));
        }
        return out;
    }

    // The remembered count starts at 1, so a first call with 1 returns without touching the
    // device. This relies on a new device layer rasterising on one thread.
    void SetThreads(int n) {
        if (n == threads) return;
        di.Device()->SetRasterThreads(n);
        threads = n;
    }

    // images is indexed by Placement::kind, so it needs all kSpriteKinds entries, as MakeSprites
    // returns. The inner block destroys the Graphics before EndScene, so that whatever its
    // destructor still has to do falls within the scene and the measured turn.
    void Draw(const std::vector<std::unique_ptr<ImageSurface>>& images) {
        {
            Graphics g(di.GetDrawBuffer());
            g.SetBatching(true);
            for (const Placement& p : TheData().w1)
                g.DrawImageCel(images[static_cast<size_t>(p.kind)].get(), 0, float(p.x), float(p.y));
        }
        di.EndScene();
        di.Device()->Flush();
    }
    void G1() { Draw(sprites); }
    void G3() {
        {
            // A single draw, so SetBatching is not called here as it is in Draw.
            Graphics g(di.GetDrawBuffer());
            g.DrawImageCel(&backdrop, 0, 0, 0);
        }
        di.EndScene();
        di.Device()->Flush();
    }

    // Textures made in each frame of a batched scene, from the device's counts: the frame's draws,
    // then the device flush that reduces the images' memory, as the frame runs them.
    double TexturesMadePerFrame(int size) {
        SetThreads(1);
        const auto images = MakeSprites(size);
        int64_t made = 0;
        constexpr int kFrames = 5;
        // Starts from the flushed state, so images left over from the G1 and G3 turns are dealt
        // with before the first count.
        di.Flush(false);
        // Runs kFrames + 1 times: frame 0 warms up and frames 1 to 5 are counted, which is why the
        // sum is divided by 5. Eight textures made in each counted frame would give 40 / 5 = 8.
        for (int frame = 0; frame <= kFrames; ++frame) {
            // The device holds the texture it drew with last: without that hold, the count is the
            // textures the images keep.
            di.Device()->SetTexture(0, nullptr);
            // The count is read immediately before and after Draw, so what the flush at the end of
            // the frame does to it stays out of the difference.
            const int before = di.Device()->Stats().texturesA8R8G8B8;
            Draw(images);
            if (frame > 0) made += di.Device()->Stats().texturesA8R8G8B8 - before;  // the first frame uploads anyway
            di.Flush(false);
        }
        return double(made) / kFrames;
    }

    // Must stay ahead of di, which is constructed from it and gets the sink from it: the host is
    // then made first and destroyed last. The images come after di, so they go before the device
    // layer does.
    BenchHost host;
    D3DInterface di;
    std::vector<std::unique_ptr<ImageSurface>> sprites;
    ImageSurface backdrop;
    int threads = 1;
};

// ---- pixman ----

class Pixman {
public:
    // blendPixels is a copy of the backdrop because the W5 operators write into it, while
    // TheData() must stay unchanged for the other peers.
    explicit Pixman(int threads) : workers(threads), pixels(kW * kH, 0xFF204060), blendPixels(TheData().fullBackdrop) {
        const Data& d = TheData();
        // The const_cast is needed because pixman takes a non-const pointer; these images serve as
        // sources alone, so the shared data is not written. The last argument is the row length in
        // bytes.
        for (const auto& s : d.premul)
            sprites.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, kSprite, kSprite, const_cast<uint32_t*>(s.data()), kSprite * 4));
        opaque = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, const_cast<uint32_t*>(d.fullOpaque.data()), kW * 4);
        layer = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, const_cast<uint32_t*>(d.fullLayer.data()), kW * 4);
        // One destination image per band, over the band's rows of the one buffer.
        const int bands = workers.Threads() * 4;
        // Rounded up so that the bands cover all rows, which can leave fewer bands than asked for.
        // One thread gives 4 bands of 192 rows; ten threads ask for 40 and get 39, 38 of 20 rows
        // and a last one of 8. The loops therefore go by the number of images made.
        bandHeight = (kH + bands - 1) / bands;
        for (int top = 0; top < kH; top += bandHeight) {
            bandImages.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, std::min(bandHeight, kH - top),
                                                          pixels.data() + static_cast<size_t>(top) * kW, kW * 4));
            // The blends composite in place onto their own copy of the destination.
            blendBands.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, std::min(bandHeight, kH - top),
                                                          blendPixels.data() + static_cast<size_t>(top) * kW, kW * 4));
        }
        // Rotated sprites: one source per placement with its inverse transform, bilinear.
        for (const Placement& p : d.w2) {
            // An image carries a single transform, so each placement needs its own image even
            // where the sprite is the same. rotated stays in the order of w2, and W2 relies on
            // equal indices.
            pixman_image_t* img = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSprite, kSprite,
                                                           const_cast<uint32_t*>(d.premul[static_cast<size_t>(p.kind)].data()), kSprite * 4);
            pixman_f_transform ft;
            pixman_f_transform_init_identity(&ft);
            // destination pixel -> sprite texel: translate to centre, rotate back, scale down, recentre.
            pixman_f_transform_translate(&ft, nullptr, -p.x, -p.y);
            // Each call adds its step after those before it. The angle is negated because the
            // transform runs from destination to sprite, the reverse of the rotation in Ours::W2.
            pixman_f_transform_rotate(&ft, nullptr, std::cos(-p.angle), std::sin(-p.angle));
            // 64 / 96 shrinks destination distances to sprite distances. Without rotation, a point
            // 48 pixels right of the centre becomes 32, and after the last translation 64, the
            // sprite's right edge.
            pixman_f_transform_scale(&ft, nullptr, kSprite / double(kScaled), kSprite / double(kScaled));
            pixman_f_transform_translate(&ft, nullptr, kSprite / 2.0, kSprite / 2.0);
            pixman_transform t;
            pixman_transform_from_pixman_f_transform(&t, &ft);
            pixman_image_set_transform(img, &t);
            pixman_image_set_filter(img, PIXMAN_FILTER_BILINEAR, nullptr, 0);
            // Transparent outside the sprite, as the device's quad covers only the sprite.
            pixman_image_set_repeat(img, PIXMAN_REPEAT_NONE);
            rotated.push_back(img);
        }
    }
    // Unreferencing frees the images but not the pixels, which belong to the vectors here and in
    // TheData(). The destructor body runs before the members are destroyed, so the images go
    // before the buffers they point into.
    ~Pixman() {
        for (auto* i : sprites) pixman_image_unref(i);
        for (auto* i : rotated) pixman_image_unref(i);
        for (auto* i : bandImages) pixman_image_unref(i);
        for (auto* i : blendBands) pixman_image_unref(i);
        pixman_image_unref(opaque);
        pixman_image_unref(layer);
    }

    // Calls f once for each band, possibly on several threads at once, with the band's image and
    // its first row in the full picture. Row 0 of an image is row top of the picture, so f must
    // subtract top from its y: with bands of 192 rows, a sprite at y = 400 lands at row 16 of band
    // 2. The bands share no rows, so their writes need no lock.
    template <class F>
    void Bands(F f) {
        workers.Run(static_cast<int>(bandImages.size()), [&](int band, int) { f(bandImages[static_cast<size_t>(band)], band * bandHeight); });
    }

    void W1() {
        Bands([&](pixman_image_t* dst, int top) {
            // Each band goes through the whole list in the same order, so overlapping sprites
            // stack alike in all bands. Pixman clips away what lies outside the band, and a sprite
            // across a border is drawn in parts.
            for (const Placement& p : TheData().w1)
                pixman_image_composite32(PIXMAN_OP_OVER, sprites[static_cast<size_t>(p.kind)], nullptr, dst, 0, 0, 0, 0, p.x,
                                         p.y - top, kSprite, kSprite);
        });
    }
    void W2() {
        Bands([&](pixman_image_t* dst, int top) {
            const auto& w2 = TheData().w2;
            // ceil(67.89) = 68, so a box of 136 x 136 pixels holds the 96 x 96 sprite at any
            // angle. The rest of the box reads transparent and leaves the destination as it was.
            const int r = static_cast<int>(std::ceil(kScaled * 0.7072));  // half the diagonal
            for (size_t i = 0; i < w2.size(); ++i) {
                const Placement& p = w2[i];
                // The source transform maps destination pixels, so the source origin is the box corner.
                pixman_image_composite32(PIXMAN_OP_OVER, rotated[i], nullptr, dst, p.x - r, p.y - r, 0, 0, p.x - r,
                                         p.y - r - top, 2 * r, 2 * r);
            }
        });
    }
    void W3() {
        Bands([&](pixman_image_t* dst, int top) {
            // The source starts at row top and the destination at row 0, so each band copies its
            // own part of the picture. The height kH is cut down to the band by pixman's clipping.
            pixman_image_composite32(PIXMAN_OP_SRC, opaque, nullptr, dst, 0, top, 0, 0, 0, 0, kW, kH);
        });
    }
    void W4() {
        Bands([&](pixman_image_t* dst, int top) {
            pixman_image_composite32(PIXMAN_OP_OVER, layer, nullptr, dst, 0, top, 0, 0, 0, 0, kW, kH);
        });
    }
    void W5(int mode) {
        const pixman_op_t op = kBlendModes[mode].op;
        // Works on blendBands rather than through Bands, so W5 leaves the buffer of W1 to W4
        // alone.
        workers.Run(static_cast<int>(blendBands.size()), [&](int band, int) {
            pixman_image_composite32(op, layer, nullptr, blendBands[static_cast<size_t>(band)], 0, band * bandHeight, 0, 0,
                                     0, 0, kW, kH);
        });
    }

    BandWorkers workers;
    // The band images point into these buffers, so they must keep their size for the life of the
    // object.
    std::vector<uint32_t> pixels, blendPixels;
    std::vector<pixman_image_t*> sprites, rotated, bandImages, blendBands;
    pixman_image_t *opaque, *layer;
    int bandHeight;
};

// ---- SDL2 software renderer (straight alpha only, so it gets the straight sprites) ----

class SdlSoft {
public:
    SdlSoft() {
        // SDL reads this hint when a texture is created, so it has to be set before the Make
        // calls. "1" selects linear filtering, matching the other two peers in W2.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
        target = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer = SDL_CreateSoftwareRenderer(target);
        const Data& d = TheData();
        // SDL_BLENDMODE_BLEND multiplies the source by its alpha itself. A straight 255 at alpha
        // 128 adds 128 as it should; the premultiplied 128 would be scaled again, to 64.
        for (const auto& s : d.straight) sprites.push_back(Make(kSprite, kSprite, s, SDL_BLENDMODE_BLEND));
        opaque = Make(kW, kH, d.fullOpaque, SDL_BLENDMODE_NONE);
        layer = Make(kW, kH, d.fullLayerStraight, SDL_BLENDMODE_BLEND);
    }
    // The textures belong to the renderer and the renderer draws into the surface, so they are
    // destroyed in that order.
    ~SdlSoft() {
        for (auto* t : sprites) SDL_DestroyTexture(t);
        SDL_DestroyTexture(opaque);
        SDL_DestroyTexture(layer);
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(target);
    }
    SDL_Texture* Make(int w, int h, const std::vector<uint32_t>& px, SDL_BlendMode mode) {
        SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
        SDL_UpdateTexture(t, nullptr, px.data(), w * 4);
        SDL_SetTextureBlendMode(t, mode);
        return t;
    }
    void W1() {
        for (const Placement& p : TheData().w1) {
            const SDL_Rect r{p.x, p.y, kSprite, kSprite};
            SDL_RenderCopy(renderer, sprites[static_cast<size_t>(p.kind)], nullptr, &r);
        }
        // SDL may queue render commands; without the flush the turn could end with the sprites
        // still undrawn.
        SDL_RenderFlush(renderer);
    }
    void W2() {
        for (const Placement& p : TheData().w2) {
            // p.x and p.y are the centre here, while SDL wants the top-left corner of the
            // unrotated rectangle. It then turns it about its middle, as no other centre is given,
            // clockwise and in degrees.
            const SDL_Rect r{p.x - kScaled / 2, p.y - kScaled / 2, kScaled, kScaled};
            SDL_RenderCopyEx(renderer, sprites[static_cast<size_t>(p.kind)], nullptr, &r, p.angle * 180.0 / 3.14159265, nullptr,
                             SDL_FLIP_NONE);
        }
        SDL_RenderFlush(renderer);
    }
    void W3() {
        SDL_RenderCopy(renderer, opaque, nullptr, nullptr);
        SDL_RenderFlush(renderer);
    }
    void W4() {
        SDL_RenderCopy(renderer, layer, nullptr, nullptr);
        SDL_RenderFlush(renderer);
    }
    SDL_Surface* target;
    SDL_Renderer* renderer;
    std::vector<SDL_Texture*> sprites;
    SDL_Texture *opaque, *layer;
};

// ---- registration and the ratio table ----

template <class Peer>
void Register(const std::string& peer, int threads, std::shared_ptr<Peer> p) {
    // Banded runs get names such as "W1/ours/mt" beside "W1/ours". The table in main looks the
    // medians up by exactly these strings.
    const std::string suffix = threads > 1 ? "/mt" : "";
    auto reg = [&](const char* w, void (Peer::*fn)()) {
        // The lambda holds its own shared_ptr, so the peer lives as long as its registered
        // benchmark. Wall time is measured because the calling thread's CPU time would leave out
        // the work of the band threads.
        benchmark::RegisterBenchmark((std::string(w) + "/" + peer + suffix).c_str(), [p, fn](benchmark::State& st) {
            for (auto _ : st) ((*p).*fn)();
        })->Repetitions(11)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.05);
    };
    reg("W1", &Peer::W1);
    reg("W2", &Peer::W2);
    reg("W3", &Peer::W3);
    reg("W4", &Peer::W4);
}

// W5 for the peers that have the blend modes.
template <class Peer>
void RegisterBlends(const std::string& peer, int threads, std::shared_ptr<Peer> p) {
    const std::string suffix = threads > 1 ? "/mt" : "";
    // mode is captured by value, as the benchmark runs long after this loop has ended.
    for (int mode = 0; mode < static_cast<int>(std::size(kBlendModes)); ++mode)
        benchmark::RegisterBenchmark((std::string(kBlendModes[mode].name) + "/" + peer + suffix).c_str(),
                                     [p, mode](benchmark::State& st) {
                                         for (auto _ : st) p->W5(mode);
                                     })
            ->Repetitions(11)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.05);
}

}  // namespace

int main(int argc, char** argv) {
    // Set before SDL_Init so that the run needs no display. SDL_Init(0) starts no subsystem; the
    // software renderer draws into a plain surface.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    SDL_Init(0);
    InitializeInterleaved(argc, argv);
    const int cores = Cores();
    std::printf("kernels: %s, cores: %d\n", BestKernels().name, cores);
    auto ours1 = std::make_shared<Ours>(1);
    auto pixman1 = std::make_shared<Pixman>(1);
    Register("ours", 1, ours1);
    Register("pixman", 1, pixman1);
    RegisterBlends("ours", 1, ours1);
    RegisterBlends("pixman", 1, pixman1);
    Register("sdl", 1, std::make_shared<SdlSoft>());
    {
        // Static, so that the lambda can use them without capturing. Filling both vectors on
        // construction touches their memory in advance, which keeps first-use page faults out of
        // the timing.
        static std::vector<uint8_t> a(kW * kH * 4, 1), b(kW * kH * 4);
        benchmark::RegisterBenchmark("W3/memcpy", [](benchmark::State& st) {
            for (auto _ : st) {
                std::memcpy(b.data(), a.data(), a.size());
                benchmark::DoNotOptimize(b.data());
            }
        })->Repetitions(11)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.05);
    }
    auto game = std::make_shared<Game>();
    for (const int threads : {1, cores})
        benchmark::RegisterBenchmark(threads > 1 ? "G1/game/mt" : "G1/game", [game, threads](benchmark::State& st) {
            // The turns of both thread counts share the one Game, so each sets its count again
            // before its timed loop.
            game->SetThreads(threads);
            for (auto _ : st) game->G1();
        })->Repetitions(11)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.05);
    benchmark::RegisterBenchmark("G3/game", [game](benchmark::State& st) {
        // G3 is compared with the one-thread W3, and a banded G1 turn may have run just before.
        game->SetThreads(1);
        for (auto _ : st) game->G3();
    })->Repetitions(11)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.05);
    auto oursBands = std::make_shared<Ours>(cores);
    auto pixmanBands = std::make_shared<Pixman>(cores);
    Register("ours", cores, oursBands);
    Register("pixman", cores, pixmanBands);
    RegisterBlends("ours", cores, oursBands);
    RegisterBlends("pixman", cores, pixmanBands);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nmedian ms (ratio to pixman; below 1 is faster than pixman)\n");
    std::printf("%-6s %10s %10s %10s %8s %8s | %10s %10s %8s %8s\n", "", "ours", "pixman", "sdl", "ours/px", "sdl/px",
                "ours mt", "pixman mt", "ours/px", "mt gain");
    for (const char* w : {"W1", "W2", "W3", "W4", "W5mul", "W5ovl", "W5soft"}) {
        // Builds the full benchmark name from the row and the peer. SDL registers no W5
        // benchmarks, so those rows have no SDL time.
        auto m = [&](const std::string& peer) { return reporter.Median(std::string(w) + "/" + peer); };
        const double ours = m("ours"), px = m("pixman"), sdl = m("sdl"), oursMt = m("ours/mt"), pxMt = m("pixman/mt");
        // A zero median prints its ratio as 0 instead of dividing by it. With ours at 2 ms and
        // pixman at 4 ms the ratio is 0.50; the last column divides our one-thread time by the
        // banded one, so 2 ms against 0.5 ms is a gain of 4.00.
        std::printf("%-6s %10.3f %10.3f %10.3f %8.2f %8.2f | %10.3f %10.3f %8.2f %8.2f\n", w, ours, px, sdl,
                    px ? ours / px : 0, px ? sdl / px : 0, oursMt, pxMt, pxMt ? oursMt / pxMt : 0, oursMt ? ours / oursMt : 0);
    }
    {
        auto m = [&](const char* name) { return reporter.Median(name); };
        // G1 draws the same sprites at the same places as W1, so G1 / W1 shows what the game's
        // drawing layer costs on top of the bare device.
        const double g1 = m("G1/game"), g1Mt = m("G1/game/mt"), w1 = m("W1/ours"), w1Mt = m("W1/ours/mt");
        const double px = m("W1/pixman"), pxMt = m("W1/pixman/mt");
        std::printf("G1     %10.3f  (G1/W1 %.2f, G1/pixman W1 %.2f) | %10.3f  (G1/W1 %.2f, G1/pixman W1 %.2f)\n", g1,
                    w1 ? g1 / w1 : 0, px ? g1 / px : 0, g1Mt, w1Mt ? g1Mt / w1Mt : 0, pxMt ? g1Mt / pxMt : 0);
        // Both ratios divide a banded time by pixman's one-thread time, unlike the table's banded
        // column, which sets bands against bands.
        std::printf("over %d threads' bands against pixman's W1 on one thread (the goal is 0.5 or below): W1 %.2f, G1 %.2f; "
                    "our W1 bands against pixman's %.2f\n",
                    cores, px ? w1Mt / px : 0, px ? g1Mt / px : 0, pxMt ? w1Mt / pxMt : 0);
    }
    // Counted after the benchmarks, so that its flushes disturb no timing. The order in which the
    // two calls run is unspecified, which is harmless as each makes its own images and flushes
    // first. Size 63 gives the padded case.
    std::printf("textures made per frame in a batched scene after the device flush: 64 x 64 sprites %.1f, "
                "63 x 63 (padded) %.1f\n",
                game->TexturesMadePerFrame(kSprite), game->TexturesMadePerFrame(kSprite - 1));
    // Without a W3 median there is nothing to divide by, so the line is left out; the memcpy line
    // below is guarded in the same way.
    if (const double w3 = reporter.Median("W3/ours"))
        std::printf("G3 opaque backdrop drawn blending on %.3f ms; G3/W3 copy %.2f\n", reporter.Median("G3/game"),
                    reporter.Median("G3/game") / w3);
    const double mc = reporter.Median("W3/memcpy");
    if (mc) std::printf("W3 memcpy %.3f ms; ours/memcpy %.2f\n", mc, reporter.Median("W3/ours") / mc);
    benchmark::Shutdown();
    SDL_Quit();
    return 0;
}
