/*
 * Compiles small shader programs on a fake device and checks which stages they get, what they draw
 * and what happens to them when the device is rebuilt. The fixture sets up the device layer and a
 * 2 x 2 sprite; its draw helper renders that sprite through a program onto a fresh target and
 * returns the pixels, and drawing with no program gives the fixed pipeline's result to compare
 * with. Compile errors are held back until they are asked for or a load passes them on. Programs
 * are created lazily after a rebuild, so a draw has to come before their state on the new device
 * can be judged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/D3DInterface.h"
#include "render/FakeDeviceHost.h"
#include "render/Graphics.h"
#include "render/ImageSurface.h"
#include "render/ShaderProgram.h"
#include "support/Files.h"
#include "support/TempFolder.h"
#include "support/WorkingFolder.h"

namespace {

// A colour from a constant, whatever is drawn.
const char* kSolid =
    "float4 Colour = {0, 0, 1, 1};\n"
    "float4 PS(float4 c : COLOR0) : COLOR { return Colour; }\n";

// Both stages, placing and colouring as the fixed pipeline does.
const char* kProjected =
    "float4x4 ProjMatrix;\n"
    "sampler2D Image;\n"
    "void VS(float3 p : POSITION, float4 c : COLOR0, float2 t : TEXCOORD0,\n"
    "        out float4 o : POSITION, out float4 oc : COLOR0, out float2 ot : TEXCOORD0)\n"
    "{\n"
    "    o = mul(float4(p, 1), ProjMatrix);\n"
    "    oc = c;\n"
    "    ot = t;\n"
    "}\n"
    "float4 PS(float2 t : TEXCOORD0, float4 c : COLOR0) : COLOR { return tex2D(Image, t) * c; }\n";

class Shaders : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(di.Init(nullptr, true, false), 0);
        const std::vector<uint32_t> px{0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0x80808080u};
        sprite.SetBits(px.data(), 2, 2, false);
    }

    // Takes the same steps as recovery from a real loss: the device is lost, its objects are
    // released and a new one is made. Programs made before it stay alive as objects and have to be
    // created again.
    void Rebuild() {
        di.Device()->SimulateDeviceLoss();
        di.Cleanup();
        ASSERT_EQ(di.Init(nullptr, true, false), 0);
    }

    // A 2 x 2 sprite of mixed colours drawn at (1, 1) of a fresh w x h target through the program.
    std::vector<uint32_t> Draw(ShaderProgram* program, int w = 4, int h = 4) {
        ImageSurface target;
        target.Create(w, h);
        {
            // The Graphics ends with this block, before the pixels are read. Copy mode puts the
            // shader's result on the target unblended, so tests can compare exact values.
            Graphics g(&target);
            g.SetDrawMode(DrawMode::Copy);
            g.SetShader(program);
            g.DrawImageCel(&sprite, 0, 1, 1);
        }
        const uint32_t* bits = target.GetBits();
        // In a 4 x 4 result the sprite's first pixel, drawn at (1, 1), is index 1 * 4 + 1 = 5, the
        // one most tests look at.
        return bits ? std::vector<uint32_t>(bits, bits + static_cast<size_t>(w) * h) : std::vector<uint32_t>{};
    }

    std::vector<std::string> CallsWhile(const std::function<void()>& action) {
        di.Device()->EnableCallLog(true);
        action();
        // The log is taken before logging is switched off and holds just the calls made by the
        // action.
        std::vector<std::string> calls = di.Device()->TakeCallLog();
        di.Device()->EnableCallLog(false);
        return calls;
    }

    // The order matters: the interface is built on the host, and members are destroyed in reverse,
    // so the sprite goes first and the host last.
    FakeDeviceHost host{16, 12};
    D3DInterface di{host};
    ImageSurface sprite;
};

bool Has(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

TEST_F(Shaders, APixelOnlyProgramDisablesTheVertexStageWhenSelected) {
    ShaderProgram solid("solid", kSolid);
    ShaderProgram projected("projected", kProjected);
    EXPECT_NE(solid.PixelStage(), nullptr);
    EXPECT_EQ(solid.VertexStage(), nullptr);
    ASSERT_NE(projected.VertexStage(), nullptr);
    // This leaves a vertex shader bound, so that choosing the pixel-only program has something to
    // remove. Left in place, it would go on transforming vertices for a program that has no such
    // stage.
    projected.Select();
    const std::vector<std::string> calls = CallsWhile([&] { solid.Select(); });
    EXPECT_TRUE(Has(calls, "SetPixelShader program"));
    EXPECT_TRUE(Has(calls, "SetVertexShader null"));
    EXPECT_EQ(CurrentShaderProgram(), &solid);
    EXPECT_TRUE(CallsWhile([&] { solid.Select(); }).empty()) << "selecting the current program again is free";
    EXPECT_EQ(Draw(&solid)[5], 0xFF0000FFu);
}

TEST_F(Shaders, TheVertexStageIsGivenTheProjectionOfEveryTarget) {
    ShaderProgram projected("projected", kProjected);
    ASSERT_TRUE(projected.VertexStage()->IsCreated());
    // The same draw through the program on two targets of different sizes, with no draw without
    // it in between: the second target's projection must reach the program too.
    EXPECT_EQ(Draw(&projected, 4, 4), Draw(nullptr, 4, 4));
    const std::vector<uint32_t> fixed = Draw(nullptr, 8, 6);
    std::vector<uint32_t> second;
    {
        ImageSurface a, b;
        a.Create(4, 4);
        b.Create(8, 6);
        Graphics ga(&a), gb(&b);
        // Both targets are open at once with the same program, so it stays selected while the
        // target changes from 4 x 4 to 8 x 6. With the first projection still in place, x = 1 of 4
        // would land at x = 2 of 8.
        for (Graphics* g : {&ga, &gb}) {
            g->SetDrawMode(DrawMode::Copy);
            g->SetShader(&projected);
        }
        ga.DrawImageCel(&sprite, 0, 1, 1);
        gb.DrawImageCel(&sprite, 0, 1, 1);
        // The pixels, 8 * 6 = 48 of them, are copied out before the target is destroyed at the end
        // of the block.
        second.assign(b.GetBits(), b.GetBits() + 48);
    }
    EXPECT_EQ(second, fixed);
}

TEST_F(Shaders, ConstantsNeedATableAndOutliveADeviceRebuild) {
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    // The fixture has already made a device, so it is taken away again to build a program without
    // one.
    di.Cleanup();
    ShaderProgram solid("solid", kSolid);  // no device: nothing compiled yet
    EXPECT_FALSE(solid.IsCreated());
    solid.SetConstant("Colour", red, sizeof red);  // no table to take it
    // Initialising does not touch the waiting program; the draw below is what compiles it.
    ASSERT_EQ(di.Init(nullptr, true, false), 0);
    EXPECT_EQ(Draw(&solid)[5], 0xFF0000FFu) << "the default, not the value set without a table";

    solid.SetConstant("Colour", green, sizeof green);
    solid.SetConstant("Missing", red, sizeof red);
    solid.SetConstant("Colour", red, 3);  // not whole floats: refused, the green stays
    EXPECT_EQ(Draw(&solid)[5], 0xFF00FF00u);
    Rebuild();
    // A rebuild leaves the program without its device objects until the next draw. The green set
    // earlier is kept by the program itself and handed to the new constant table.
    EXPECT_FALSE(solid.IsCreated());
    EXPECT_EQ(Draw(&solid)[5], 0xFF00FF00u);
    // A second rebuild shows that the value is still held after it has been restored once.
    Rebuild();
    EXPECT_EQ(Draw(&solid)[5], 0xFF00FF00u);
}

TEST_F(Shaders, ACompileErrorIsToldOnceAndLeavesTheStageToTheFixedPipeline) {
    ShaderProgram broken("broken", "float4 Colour;\nfloat4 PS(float4 c : COLOR0) : COLOR { return Colour + ; }\n");
    EXPECT_TRUE(host.messages.empty()) << "nothing is shown while the device lock may be held";
    // Errors are queued when the compile fails and reach the host here, so this has to be called
    // at a moment when showing a message is allowed.
    ShowPendingShaderErrors();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("line 2"), std::string::npos) << host.messages[0];
    const float red[4] = {1, 0, 0, 1};
    // Setting a constant on a program that failed to compile has no effect on drawing, even though
    // its source names that constant.
    broken.SetConstant("Colour", red, sizeof red);
    // A program with no usable stage draws just as if none had been set.
    EXPECT_EQ(Draw(&broken), Draw(nullptr));
    Rebuild();
    EXPECT_EQ(Draw(&broken), Draw(nullptr));
    ShowPendingShaderErrors();
    EXPECT_EQ(host.messages.size(), 1u) << "the same text fails again on the rebuilt device; told once";
}

struct EntryCase {
    const char* name;
    const char* source;
    // Whether each stage is expected to exist. Both are false for a source that defines no entry
    // point and for one that cannot be read.
    bool pixel, vertex;
    const char* message;  // what the player is told; empty for nothing
};
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

const char* kNeither = "the source defines neither entry point, PS nor VS";
// A plain search for "PS(" would miss the name followed by a blank and would wrongly find the one
// in the comment. The tab and line break cases do the same to a search that expects a single space
// around the name.
const EntryCase kEntryCases[] = {
    {"blank_before_parenthesis", "float4 Colour = {0, 0, 1, 1};\nfloat4 PS (float4 c : COLOR0) : COLOR { return Colour; }\n",
     true, false, ""},
    {"line_break_before_name", "float4 Colour = {0, 0, 1, 1};\nfloat4\nPS(float4 c : COLOR0) : COLOR { return Colour; }\n",
     true, false, ""},
    {"vertex_with_tab", "void VS\t(float3 p : POSITION, out float4 o : POSITION) { o = float4(p, 1); }\n", false, true, ""},
    {"neither", "float4 Colour = {0, 0, 1, 1};\n", false, false, kNeither},
    {"only_in_a_comment", "// float4 PS(float4 c : COLOR0) : COLOR\nfloat4 Colour;\n", false, false, kNeither},
    {"unreadable", "float4 Colour; $\n", false, false, "line 1: unexpected '$'"},
};

class ShaderEntryTest : public Shaders, public testing::WithParamInterface<EntryCase> {};

// The compiler, not a search of the text, says which entry points a source defines.
TEST_P(ShaderEntryTest, StagesAreMadeForTheEntriesTheSourceDefines) {
    const EntryCase& c = GetParam();
    ShaderProgram program("effect", c.source);
    EXPECT_EQ(program.PixelStage() != nullptr, c.pixel);
    EXPECT_EQ(program.VertexStage() != nullptr, c.vertex);
    ShowPendingShaderErrors();
    // The first character of the expected message is 0 when the text is empty, and then the host
    // must have been told nothing at all.
    EXPECT_EQ(host.messages, *c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    // The sources with a pixel stage all return the same blue constant, so one expected value
    // serves them all.
    if (c.pixel) {
        EXPECT_EQ(Draw(&program)[5], 0xFF0000FFu) << "the effect draws";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ShaderEntryTest, testing::ValuesIn(kEntryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Shaders, ALoadedProgramReplacesOneDeletedAtTheSameAddress) {
    // The back end's cache of applied state must not take a new program for the old one.
    auto first = std::make_unique<ShaderProgram>("solid", kSolid);
    EXPECT_EQ(Draw(first.get())[5], 0xFF0000FFu);
    const float green[4] = {0, 1, 0, 1};
    // An allocator often hands a freed block straight back but does not have to, so the swap is
    // repeated to make a reused address likely.
    for (int i = 0; i < 4; ++i) {
        ImageSurface target;
        target.Create(4, 4);
        Graphics g(&target);
        g.SetDrawMode(DrawMode::Copy);
        g.SetShader(first.get());
        g.DrawImageCel(&sprite, 0, 1, 1);
        // The program is deleted while the Graphics still has it set, so the new one must be set
        // before the next draw.
        first.reset();
        first = std::make_unique<ShaderProgram>("solid", kSolid);
        first->SetConstant("Colour", green, sizeof green);
        // If the applied state were matched by address alone, this could pass for no change, and
        // the new program's green would not reach the device.
        g.SetShader(first.get());
        g.DrawImageCel(&sprite, 0, 1, 1);
        EXPECT_EQ(target.GetBits()[5], 0xFF00FF00u);
    }
}

TEST_F(Shaders, LoadReadsPropertiesOnlyWhenShadersCanRun) {
    TempFolder folder;
    WriteFile(folder / "properties/load_solid.hlsl", kSolid);
    WriteFile(folder / "properties/load_broken.hlsl", "float4 PS(float4 c : COLOR0) : COLOR { return ; }\n");
    WriteFile(folder / "properties/load_empty.hlsl", "");
    WriteFile(folder / "properties/load_unread.hlsl", kSolid);
    // LoadShader is given a bare name and looks for properties/name.hlsl under the working folder,
    // so that has to be the temporary folder.
    WorkingFolder here(folder.path());

    const std::unique_ptr<ShaderProgram> solid(LoadShader("load_solid"));
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(solid->Name(), "load_solid");
    EXPECT_TRUE(solid->IsCreated());
    // An empty file and a missing one both give null, while a file that fails to compile still
    // gives a program object, one that draws as the fixed pipeline.
    EXPECT_EQ(LoadShader("load_empty"), nullptr);
    EXPECT_EQ(LoadShader("load_missing"), nullptr);
    const std::unique_ptr<ShaderProgram> broken(LoadShader("load_broken"));
    EXPECT_NE(broken, nullptr);
    EXPECT_EQ(host.messages.size(), 1u) << "the load itself passes the error on";

    // The capabilities are changed on the adapter, and the layer is rebuilt so that it works with
    // the new values.
    host.adapter.caps.pixelShaderVersion = 0;
    di.Cleanup();
    ASSERT_EQ(di.Init(nullptr, true, false), 0);
    EXPECT_EQ(LoadShader("load_unread"), nullptr);
    // Had the file been read, its text would be kept and found again without it.
    std::filesystem::remove(folder / "properties/load_unread.hlsl");
    host.adapter.caps.pixelShaderVersion = platform::sw3d::kPixelShaderVersion20;
    di.Cleanup();
    ASSERT_EQ(di.Init(nullptr, true, false), 0);
    // Shaders can run again, but the file is gone and its text was not kept, so the load finds
    // nothing.
    EXPECT_EQ(LoadShader("load_unread"), nullptr);
}

TEST(ShaderRegistryTest, TheDeviceLayerDeletesTheProgramsStillRegisteredWhenItEnds) {
    FakeDeviceHost host(8, 8);
    // The interface is on the heap so that the test can end it while the host it refers to still
    // exists.
    auto di = std::make_unique<D3DInterface>(host);
    ASSERT_EQ(di->Init(nullptr, true, false), 0);
    new ShaderProgram("left over", kSolid);  // owned by nobody but the registry
    di.reset();                              // leak and sanitizer checks do the rest
    // The deleted program must not remain the current one, or later code would follow a dangling
    // pointer.
    EXPECT_EQ(CurrentShaderProgram(), nullptr);
}

}  // namespace
