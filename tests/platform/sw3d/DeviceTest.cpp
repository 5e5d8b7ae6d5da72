// The device's calls: adapter, resources and their counts, copies, scenes, presents and device loss.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "Sw3dTestHelpers.h"

namespace {

using namespace sw3dtest;

// An adapter whose display formats and modes are all 16-bit. The current mode repeats the last
// listed one and agrees with the desktop size, so the tests can check each answer against a known
// value.
AdapterConfig SixteenBitAdapter() {
    AdapterConfig c = DefaultAdapterConfig();
    c.displayFormats = {kFormatR5G6B5};
    c.modes = {{800, 600, 60, kFormatR5G6B5}, {1280, 720, 75, kFormatR5G6B5}, {1920, 1080, 59, kFormatR5G6B5}};
    c.current = {1920, 1080, 59, kFormatR5G6B5};
    c.desktopWidth = 1920;
    c.desktopHeight = 1080;
    return c;
}

TEST(AdapterTest, ReportsTheInjectedFormatsModesAndDesktop) {
    Ref<Direct3D> d3d(CreateDirect3D(SixteenBitAdapter()));
    EXPECT_EQ(d3d->GetAdapterCount(), 1u);
    EXPECT_EQ(d3d->CheckDeviceType(0, kDeviceHal, kFormatX8R8G8B8, kFormatX8R8G8B8, true), kErrNotAvailable);
    EXPECT_EQ(d3d->CheckDeviceType(0, kDeviceHal, kFormatR5G6B5, kFormatR5G6B5, false), kOk);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, kDeviceHal, kFormatR5G6B5, 0, kResourceSurface, kFormatA4R4G4B4), kOk);
    // A format the display can show is not thereby one for textures: the adapter displays R5G6B5
    // yet refuses it as a texture.
    EXPECT_EQ(d3d->CheckDeviceFormat(0, kDeviceHal, kFormatR5G6B5, 0, kResourceTexture, kFormatR5G6B5), kErrNotAvailable);
    // An adapter index past the only adapter is a wrong call, reported differently from a format
    // that is merely not available.
    EXPECT_EQ(d3d->CheckDeviceType(1, kDeviceHal, kFormatR5G6B5, kFormatR5G6B5, false), kErrInvalidCall);
    ASSERT_EQ(d3d->GetAdapterModeCount(0, kFormatR5G6B5), 3u);
    EXPECT_EQ(d3d->GetAdapterModeCount(0, kFormatX8R8G8B8), 0u);
    DisplayMode m;
    ASSERT_EQ(d3d->EnumAdapterModes(0, kFormatR5G6B5, 1, &m), kOk);
    EXPECT_EQ(m.width, 1280u);
    EXPECT_EQ(m.refreshRate, 75u);
    // Modes are numbered from 0, so with three of them index 3 is the first one out of range.
    EXPECT_EQ(d3d->EnumAdapterModes(0, kFormatR5G6B5, 3, &m), kErrInvalidCall);
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &m), kOk);
    EXPECT_EQ(m.refreshRate, 59u);
    EXPECT_EQ(d3d->DesktopWidth(), 1920u);

    AdapterConfig failing = SixteenBitAdapter();
    failing.currentModeFails = true;
    Ref<Direct3D> broken(CreateDirect3D(failing));
    EXPECT_TRUE(Failed(broken->GetAdapterDisplayMode(0, &m)));

    Caps caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, kDeviceHal, &caps), kOk);
    EXPECT_GE(caps.maxTextureBlendStages, 2u);
    EXPECT_EQ(caps.pixelShaderVersion, kPixelShaderVersion20);
}

TEST(ResourceTest, ReferencesKeepBoundResourcesAliveAndCountsFollowThem) {
    TestTarget t(8, 8);
    DeviceStats before = t.device->Stats();
    Texture* tex = nullptr;
    ASSERT_EQ(t.device->CreateTexture(4, 2, 1, 0, kFormatA4R4G4B4, kPoolManaged, &tex), kOk);
    DeviceStats s = t.device->Stats();
    EXPECT_EQ(s.texturesA4R4G4B4, before.texturesA4R4G4B4 + 1);
    // 4 x 2 texels of 16 bits each add 16 bytes.
    EXPECT_EQ(s.textureBytesA4R4G4B4, before.textureBytesA4R4G4B4 + 4 * 2 * 2);
    EXPECT_EQ(tex->AddRef(), 2u);
    Surface* level = nullptr;
    ASSERT_EQ(tex->GetSurfaceLevel(0, &level), kOk);  // a level holds its texture
    // The count is 1 at creation, 2 after AddRef and 3 once the level is held, so this leaves 2.
    // Binding raises it to 3 again, and the next Release leaves the level's reference and the
    // device's.
    EXPECT_EQ(tex->Release(), 2u);
    t.device->SetTexture(0, tex);  // the device holds one too
    EXPECT_EQ(tex->Release(), 2u);
    // A level counts on its texture, so the 1 left here is the device's own reference.
    EXPECT_EQ(level->Release(), 1u);
    // Still drawable: the device's reference keeps it.
    t.DrawQuad(tex, 0, 0, 4, 2);
    // Unbinding drops the last reference. The texture goes at once, which the statistics show, and
    // tex must not be used after this.
    t.device->SetTexture(0, nullptr);
    EXPECT_EQ(t.device->Stats().texturesA4R4G4B4, before.texturesA4R4G4B4);

    Surface* rt = nullptr;
    ASSERT_EQ(t.device->CreateRenderTarget(16, 4, kFormatA8R8G8B8, 0, 0, false, &rt), kOk);
    EXPECT_EQ(t.device->Stats().surfacesA8R8G8B8, before.surfacesA8R8G8B8 + 1);
    EXPECT_EQ(rt->Release(), 0u);
    EXPECT_EQ(t.device->Stats().surfacesA8R8G8B8, before.surfacesA8R8G8B8);
    EXPECT_LT(t.device->GetAvailableTextureMem(), 512u << 20);
}

TEST(ResourceTest, RejectsWhatTheDeviceCannotMake) {
    TestTarget t(4, 4);
    Ref<Texture> tex;
    EXPECT_EQ(t.device->CreateTexture(0, 4, 1, 0, kFormatA8R8G8B8, kPoolManaged, tex.Out()), kErrInvalidCall);
    // Three levels would be the full chain of a 4 x 4 texture (4, 2, 1), and they are still
    // refused.
    EXPECT_EQ(t.device->CreateTexture(4, 4, 3, 0, kFormatA8R8G8B8, kPoolManaged, tex.Out()), kErrInvalidCall);
    EXPECT_EQ(t.device->CreateTexture(4, 4, 1, 0, kFormatD24S8, kPoolManaged, tex.Out()), kErrInvalidCall);
    EXPECT_EQ(t.device->CreateTexture(9000, 4, 1, 0, kFormatA8R8G8B8, kPoolManaged, tex.Out()), kErrInvalidCall);
    // None of the refused calls may leave anything in the output pointer.
    EXPECT_EQ(tex.Get(), nullptr);
    Ref<Surface> s;
    EXPECT_EQ(t.device->CreateDepthStencilSurface(4, 4, kFormatA8R8G8B8, 0, 0, true, s.Out()), kErrInvalidCall);
    // Only render targets can be drawn into; a texture of usage 0 cannot.
    ASSERT_EQ(t.device->CreateTexture(4, 4, 1, 0, kFormatA8R8G8B8, kPoolManaged, tex.Out()), kOk);
    ASSERT_EQ(tex->GetSurfaceLevel(0, s.Out()), kOk);
    EXPECT_EQ(t.device->SetRenderTarget(0, s.Get()), kErrInvalidCall);
    // Filling follows the same rule as binding: the level of a plain texture is no target for it.
    EXPECT_EQ(t.device->ColorFill(s.Get(), nullptr, 0), kErrInvalidCall);
}

TEST(CopyTest, LockedPixelsTravelThroughUpdateStretchFillAndReadBack) {
    TestTarget t(4, 4);
    Ref<Surface> mem, rt, back;
    ASSERT_EQ(t.device->CreateOffscreenPlainSurface(2, 2, kFormatA8R8G8B8, kPoolSystemMem, mem.Out()), kOk);
    LockedRect lr;
    ASSERT_EQ(mem->LockRect(&lr, nullptr, 0), kOk);
    // Two pixels of 4 bytes need at least 8 bytes a row, but rows may be padded. That is why the
    // second row is reached by adding the pitch in bytes before casting back to pixels.
    EXPECT_GE(lr.pitch, 8);
    EXPECT_EQ(mem->LockRect(&lr, nullptr, 0), kErrInvalidCall);  // already locked
    uint32_t* row0 = static_cast<uint32_t*>(lr.bits);
    uint32_t* row1 = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + lr.pitch);
    row0[0] = 0xFF000001;
    row0[1] = 0xFF000002;
    row1[0] = 0xFF000003;
    row1[1] = 0xFF000004;
    mem->UnlockRect();

    ASSERT_EQ(t.device->CreateRenderTarget(4, 4, kFormatA8R8G8B8, 0, 0, false, rt.Out()), kOk);
    // Green appears in none of the copied pixels, so a copy or stretch that reads outside the
    // block at (1, 1) shows up in the comparison.
    ASSERT_EQ(t.device->ColorFill(rt.Get(), nullptr, 0xFF00FF00), kOk);
    const int32_t at[2] = {1, 1};
    ASSERT_EQ(t.device->UpdateSurface(mem.Get(), nullptr, rt.Get(), at), kOk);
    // A 2 x 2 block at (3, 3) would end at 5 in a target of 4. The copy is refused as a whole, not
    // clipped.
    const int32_t outside[2] = {3, 3};
    EXPECT_EQ(t.device->UpdateSurface(mem.Get(), nullptr, rt.Get(), outside), kErrInvalidCall);
    // Stretch the 2 x 2 block at (1, 1) over the whole main target: each texel becomes 2 x 2.
    const Rect src{1, 1, 3, 3};
    ASSERT_EQ(t.device->StretchRect(rt.Get(), &src, t.target.Get(), nullptr, 0), kOk);
    const std::vector<uint32_t> px = t.Read();
    EXPECT_EQ(px, (std::vector<uint32_t>{0xFF000001, 0xFF000001, 0xFF000002, 0xFF000002,  //
                                         0xFF000001, 0xFF000001, 0xFF000002, 0xFF000002,  //
                                         0xFF000003, 0xFF000003, 0xFF000004, 0xFF000004,  //
                                         0xFF000003, 0xFF000003, 0xFF000004, 0xFF000004}));
    ASSERT_EQ(t.device->CreateOffscreenPlainSurface(3, 4, kFormatA8R8G8B8, kPoolSystemMem, back.Out()), kOk);
    EXPECT_EQ(t.device->GetRenderTargetData(rt.Get(), back.Get()), kErrInvalidCall);  // size differs
}

TEST(SceneTest, DrawsOnlyInsideAScene) {
    // TestTarget hands out its device with a scene already begun, which is what the other tests
    // that draw through it rely on.
    TestTarget t(4, 4);
    const TexturedVertex v[3] = {{0, 0, 0, ~0u, 0, 0}, {4, 0, 0, ~0u, 0, 0}, {0, 4, 0, ~0u, 0, 0}};
    EXPECT_EQ(t.device->BeginScene(), kErrInvalidCall);  // already open
    EXPECT_EQ(t.device->EndScene(), kOk);
    EXPECT_EQ(t.device->DrawPrimitiveUP(kPrimTriangleList, 1, v, sizeof v[0]), kErrInvalidCall);
    EXPECT_EQ(t.device->EndScene(), kErrInvalidCall);
    EXPECT_EQ(t.device->BeginScene(), kOk);
    EXPECT_EQ(t.device->DrawPrimitiveUP(kPrimTriangleList, 1, v, 8), kErrInvalidCall);  // stride too small
    // The log starts only after the refused draws, so the single entry expected below belongs to
    // the one that succeeds.
    t.device->EnableCallLog(true);
    EXPECT_EQ(t.device->DrawPrimitiveUP(kPrimTriangleList, 1, v, sizeof v[0]), kOk);
    const std::vector<std::string> log = t.device->TakeCallLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "DrawPrimitiveUP 4 1");
    // The two refused draws add nothing to the count.
    EXPECT_EQ(t.device->Stats().primitives, 1);
}

TEST(SceneTest, ScissorAndViewportLimitDrawingAndClears) {
    TestTarget t(6, 4);
    t.device->SetRenderState(kRsScissorTestEnable, 1);
    t.device->SetScissorRect(Rect{1, 1, 5, 3});
    t.DrawQuad(nullptr, 0, 0, 6, 4, 0xFF0000FF);
    // The scissor rectangle cuts the clear as well. Columns 0 to 1 of all four rows shrink to
    // column 1 of rows 1 and 2, so (1, 1) turns red while (2, 1) keeps the quad's blue.
    const Rect r{0, 0, 2, 4};
    t.device->Clear(1, &r, kClearTarget, 0xFFFF0000, 0, 0);
    EXPECT_EQ(Coverage(t.Read(), 6, 4), (std::vector<std::string>{"......", ".####.", ".####.", "......"}));
    EXPECT_EQ(t.Read()[6 + 1], 0xFFFF0000u);
    EXPECT_EQ(t.Read()[6 + 2], 0xFF0000FFu);
}

TEST(PresentTest, SendsChangedFramesToTheSinkOnly) {
    // Declared before the device, and so destroyed after it, because the device is given only a
    // bare pointer to it.
    MemorySink sink;
    Ref<Direct3D> d3d(CreateDirect3D(DefaultAdapterConfig()));
    PresentParameters pp;
    pp.backBufferWidth = 4;
    pp.backBufferHeight = 2;
    pp.sink = &sink;
    Ref<Device> dev;
    ASSERT_EQ(d3d->CreateDevice(0, kDeviceHal, nullptr, kCreateMultithreaded, &pp, dev.Out()), kOk);
    Ref<Surface> back;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, kBackBufferMono, back.Out()), kOk);
    ASSERT_EQ(dev->ColorFill(back.Get(), nullptr, 0xFF123456), kOk);
    EXPECT_EQ(dev->Present(), kOk);
    EXPECT_EQ(dev->Present(), kOk);  // nothing drawn: no upload
    EXPECT_EQ(sink.frames, 1);
    // Both calls count as presents although just one frame reached the sink.
    EXPECT_EQ(dev->Stats().presents, 2);
    ASSERT_EQ(sink.pixels.size(), 8u);
    EXPECT_EQ(sink.pixels[7], 0xFF123456u);
    ASSERT_EQ(dev->BeginScene(), kOk);
    EXPECT_EQ(dev->Present(), kErrInvalidCall);  // inside a scene
    // The refused Present leaves the scene open, so this clear still belongs to it. It changes the
    // picture, and that makes the next Present send a second frame.
    ASSERT_EQ(dev->Clear(0, nullptr, kClearTarget, 0xFF000000, 0, 0), kOk);
    ASSERT_EQ(dev->EndScene(), kOk);
    EXPECT_EQ(dev->Present(), kOk);
    EXPECT_EQ(sink.frames, 2);
    EXPECT_EQ(sink.pixels[0], 0xFF000000u);
}

TEST(PresentTest, SixteenBitDisplayGetsAThirtyTwoBitBackBuffer) {
    MemorySink sink;
    Ref<Direct3D> d3d(CreateDirect3D(SixteenBitAdapter()));
    PresentParameters pp;
    pp.backBufferWidth = 8;
    pp.backBufferHeight = 4;
    pp.backBufferFormat = kFormatR5G6B5;
    pp.sink = &sink;
    Ref<Device> dev;
    ASSERT_EQ(d3d->CreateDevice(0, kDeviceHal, nullptr, 0, &pp, dev.Out()), kOk);
    // CreateDevice writes the format it really chose back into the caller's parameters, so code
    // that reads them afterwards sees 32-bit colour.
    EXPECT_EQ(pp.backBufferFormat, kFormatX8R8G8B8);
    ASSERT_EQ(dev->Clear(0, nullptr, kClearTarget, 0xFF204060, 0, 0), kOk);  // writes every pixel
    EXPECT_EQ(dev->Present(), kOk);
    ASSERT_EQ(sink.pixels.size(), 32u);
    EXPECT_EQ(sink.pixels[31], 0xFF204060u);
    // Nothing stores 16-bit colour, so no such surface can be made and overrun.
    Ref<Surface> plain;
    EXPECT_TRUE(Failed(dev->CreateOffscreenPlainSurface(4, 4, kFormatR5G6B5, kPoolSystemMem, plain.Out())));
}

TEST(DeviceLossTest, LostDeviceFailsEveryPresentUntilRebuilt) {
    MemorySink sink;
    Ref<Direct3D> d3d(CreateDirect3D(DefaultAdapterConfig()));
    PresentParameters pp;
    pp.backBufferWidth = 4;
    pp.backBufferHeight = 4;
    pp.sink = &sink;
    Ref<Device> dev;
    ASSERT_EQ(d3d->CreateDevice(0, kDeviceHal, nullptr, 0, &pp, dev.Out()), kOk);
    Ref<Texture> kept;  // a resource the application still holds when the device goes
    ASSERT_EQ(dev->CreateTexture(2, 2, 1, 0, kFormatA8R8G8B8, kPoolManaged, kept.Out()), kOk);
    EXPECT_EQ(dev->Present(), kOk);
    dev->SimulateDeviceLoss();
    // The loss is lasting: asking again does not bring the device back, and only a new one
    // presents.
    EXPECT_EQ(dev->Present(), kErrDeviceLost);
    EXPECT_EQ(dev->Present(), kErrDeviceLost);
    EXPECT_TRUE(dev->IsLost());
    // Rebuild: the whole device is made again; the old resource can still be released safely.
    dev.Reset();
    // The texture outlives the application's reference to its device, so its release must not
    // depend on that reference.
    kept.Reset();
    // The same parameters, sink included, serve for the second device.
    ASSERT_EQ(d3d->CreateDevice(0, kDeviceHal, nullptr, 0, &pp, dev.Out()), kOk);
    Ref<Surface> back;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, kBackBufferMono, back.Out()), kOk);
    ASSERT_EQ(dev->ColorFill(back.Get(), nullptr, 0xFFFFFFFF), kOk);
    EXPECT_EQ(dev->Present(), kOk);
    EXPECT_EQ(sink.pixels[0], 0xFFFFFFFFu);
}

TEST(DeviceLossTest, EnvironmentLosesTheDeviceOnceAfterNPresents) {
    ::setenv("CORVANE_SW3D_LOSE_AFTER", "2", 1);
    // The variable is set before the Direct3D object and the device are made, so either of them
    // may be the one that reads it.
    Ref<Direct3D> d3d(CreateDirect3D(DefaultAdapterConfig()));
    PresentParameters pp;
    pp.backBufferWidth = 2;
    pp.backBufferHeight = 2;
    Ref<Device> dev;
    ASSERT_EQ(d3d->CreateDevice(0, kDeviceHal, nullptr, 0, &pp, dev.Out()), kOk);
    EXPECT_EQ(dev->Present(), kOk);
    EXPECT_EQ(dev->Present(), kOk);
    // With a limit of 2, two presents succeed and the third reports the loss.
    EXPECT_EQ(dev->Present(), kErrDeviceLost);
    ASSERT_EQ(d3d->CreateDevice(0, kDeviceHal, nullptr, 0, &pp, dev.Out()), kOk);
    // Four presents go past the limit of 2 with the variable still set, which shows that the loss
    // does not repeat for a second device from the same Direct3D object.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dev->Present(), kOk);
    ::unsetenv("CORVANE_SW3D_LOSE_AFTER");
}

TEST(ThreadTest, ResourcesMadeOnAnotherThreadWhileDrawing) {
    TestTarget t(32, 32);
    Ref<Texture> shown = t.MakeTexture(2, 2, {0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFFFFFFFF});
    // The loader creates, writes and releases textures while this thread draws, so the device's
    // resource calls and counts are used from both at once. Each texture is released on the
    // loader's thread at the end of its round.
    std::thread loader([&] {
        for (int i = 0; i < 200; ++i) {
            Ref<Texture> tex;
            // A failed assertion returns from the lambda only, which ends the loader early but
            // still lets the join below succeed.
            ASSERT_EQ(t.device->CreateTexture(16, 16, 1, 0, kFormatA8R8G8B8, kPoolManaged, tex.Out()), kOk);
            LockedRect lr;
            ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), kOk);
            static_cast<uint32_t*>(lr.bits)[0] = static_cast<uint32_t>(i);
            tex->UnlockRect(0);
        }
    });
    // Nothing here may return before the join, since destroying a thread that is still joinable
    // ends the process. The quads reach at most x = 19 + 7 = 26, inside the 32-pixel target.
    for (int i = 0; i < 200; ++i) t.DrawQuad(shown.Get(), static_cast<float>(i % 20), 3, 7, 9);
    loader.join();
    // The one left is the texture being shown; all 200 of the loader's are gone.
    EXPECT_EQ(t.device->Stats().texturesA8R8G8B8, 1);
}

// A pixel program that writes a constant register; the device hands it the interpolated inputs.
class ConstantProgram final : public PixelProgram {
public:
    // The result is constant times texel times diffuse colour, so it is right only if the device
    // passes on the registers, the stage 0 texture and the interpolated inputs.
    void Run(const PixelInput& in, const ShaderConstants& c, const TextureSampler& sampler, float rgba[4]) const override {
        float t[4];
        sampler.Sample(0, in.tex[0][0], in.tex[0][1], t);
        for (int i = 0; i < 4; ++i) rgba[i] = c[0][i] * t[i] * in.diffuse[i];
    }
};

TEST(ProgramTest, PixelProgramReplacesTheFixedStages) {
    TestTarget t(4, 2);
    Ref<Texture> tex = t.MakeTexture(1, 1, {0xFFFFFFFF});
    Ref<PixelProgram> program(new ConstantProgram);
    const float c0[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    ASSERT_EQ(t.device->SetPixelShaderConstantF(0, c0, 1), kOk);
    ASSERT_EQ(t.device->SetPixelShader(program.Get()), kOk);
    ApplyDrawMode(*t.device, 10);
    // Texel and diffuse colour are both white here, so the output is the constant itself.
    t.DrawQuad(tex.Get(), 0, 0, 2, 2, 0xFFFFFFFF);
    t.device->SetPixelShader(nullptr);
    // With no program set the fixed stages work again: the same texture tinted blue, untouched by
    // the constant. The target is read only after both draws, so each has to keep the program that
    // was set when it was issued.
    t.DrawQuad(tex.Get(), 2, 0, 2, 2, 0xFF0000FF);
    const std::vector<uint32_t> px = t.Read();
    EXPECT_EQ(px[0], 0xFFFF8000u);  // 0.5 * 255 rounds to 128
    EXPECT_EQ(px[3], 0xFF0000FFu);
    // Registers run from 0 to 31, so two starting at 31 go one too far. The array holds a single
    // register's four floats, so the range must be checked before anything is copied.
    EXPECT_EQ(t.device->SetPixelShaderConstantF(31, c0, 2), kErrInvalidCall);
}

}  // namespace
