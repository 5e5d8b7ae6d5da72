// The shader compiler: what the subset computes, the errors outside it, the constant table and the
// vertex stage on a real device.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Sw3dTestHelpers.h"
#include "platform/sw3d/ShaderCompiler.h"

namespace {

using namespace sw3dtest;

// Reads back where it was asked to read: (u, v, stage, 1).
class CoordSampler final : public TextureSampler {
public:
    // The stage comes back in the blue component, so a case with two samplers can tell which stage
    // each of them was bound to, and not just that both were read.
    void Sample(int stage, float u, float v, float rgba[4]) const override {
        rgba[0] = u;
        rgba[1] = v;
        rgba[2] = static_cast<float>(stage);
        rgba[3] = 1.0f;
    }
};

// Every case runs with TEXCOORD0 = (0.25, 0.75), COLOR0 = (0.1, 0.2, 0.3, 0.4), TEXCOORD1 = (0.5, 0.125).
std::array<float, 4> RunPixel(const std::string& source,
                              const PixelInput& in = {{0.1f, 0.2f, 0.3f, 0.4f}, {{0.25f, 0.75f}, {0.5f, 0.125f}}, 0, 0}) {
    const CompiledShader c = CompileShader(source, "PS", "ps_2_0");
    // The expectation does not stop the function, because the fatal gtest form needs a void
    // function. The check for a missing program below is what keeps a failed compile from being
    // run.
    EXPECT_EQ(c.error, "");
    if (!c.pixel) return {};
    // All registers are zero, which is enough because the cases that come through here declare no
    // global numbers, only samplers.
    static const ShaderConstants kZero{};
    std::array<float, 4> out{};
    // The temporary sampler lives until the end of this statement, so it outlasts the call that
    // reads through it.
    c.pixel->Run(in, kZero, CoordSampler(), out.data());
    return out;
}

// One row of the table: globals go in front of the entry point, body becomes the statements of PS,
// and want holds the four components it must return.
struct EvalCase {
    const char* name;
    std::string globals, body;
    std::array<float, 4> want;
};
// gtest finds this overload by argument type and prints the case name in its messages instead of
// dumping the bytes of the struct.
void PrintTo(const EvalCase& c, std::ostream* os) { *os << c.name; }
const EvalCase kEval[] = {
    {"swizzles_and_constructors", "", "return float4(t.yx, c.ab);", {0.75f, 0.25f, 0.4f, 0.3f}},
    {"write_masks", "", "float4 r = c; r.gb = t; r.a = 1; return r;", {0.1f, 0.25f, 0.75f, 1}},
    {"compound_assignments", "", "float4 r = c; r *= 2; r.x += 1; r.w -= 0.5; r.yz /= 4; return r;",
     {1.2f, 0.1f, 0.15f, 0.3f}},
    {"float_widens_to_vector", "", "return 1 - c * 2;", {0.8f, 0.6f, 0.4f, 0.2f}},
    {"narrowing_assignment", "", "float2 n = c; return float4(n, n);", {0.1f, 0.2f, 0.1f, 0.2f}},
    {"texcoord_read_as_float4", "", "return q;", {0.5f, 0.125f, 0, 1}},
    {"ternary_per_component", "", "return c > 0.25 ? 1 : 0;", {0, 0, 1, 1}},
    {"ternary_float_condition_chooses_vectors", "", "return t.x < t.y ? c : 1 - c;", {0.1f, 0.2f, 0.3f, 0.4f}},
    {"ternary_nests_to_the_right", "", "return t.x > 0.5 ? 1 : t.x > 0.2 ? 0.5 : 0;", {0.5f, 0.5f, 0.5f, 0.5f}},
    {"comparisons", "",
     "return float4(t.x == 0.25 ? 1 : 0, t.x != 0.25 ? 1 : 0, c.r <= 0.1 ? 1 : 0, c.r >= 0.2 ? 1 : 0);", {1, 0, 1, 0}},
    {"lerp_and_step", "", "return float4(lerp(0.5, 1, t.x), lerp(c.rg, c.ba, 0.5), step(0.5, t.y));",
     {0.625f, 0.2f, 0.3f, 1}},
    {"saturate_clamp_min_max", "",
     "return float4(saturate(c.r * 20 - 1), clamp(t.y, 0.3, 0.5), min(t.x, c.b), max(-t.x, c.a));", {1, 0.5f, 0.25f, 0.4f}},
    {"abs_sqrt_frac", "", "return float4(abs(-c.g), sqrt(t.x), frac(-t.x), frac(t.y + 2));", {0.2f, 0.5f, 0.75f, 0.75f}},
    {"pow", "", "return float4(pow(t.x, 0.5), pow(t.y, 2), pow(2, 3 * t.y + 0.25), pow(0, t.x));",
     {0.5f, 0.5625f, 5.656854f, 0}},
    {"dot", "", "return float4(dot(c, c), dot(t, t), dot(c.rgb, 1), 0);", {0.3f, 0.625f, 0.6f, 0}},
    {"mul_row_vector_by_matrix", "",
     "float4x4 m = float4x4(1, 0, 0, t.x, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); return mul(float4(1, 2, 3, 4), m);",
     {1, 2, 3, 4.25f}},
    {"mul_matrix_by_column_vector", "",
     "float4x4 m = float4x4(1, 0, 0, t.x, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); return mul(m, float4(1, 2, 3, 4));",
     {2, 2, 3, 4}},
    {"mul_matrices", "",
     "float4x4 a = float4x4(1, t.x, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);"
     "float4x4 b = float4x4(1, 0, 0, 0, t.y, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);"
     "return mul(float4(1, 1, 0, 0), mul(a, b));",
     {1.9375f, 1.25f, 0, 0}},
    {"comments", "", "/* a\n b */ return /* c */ c; // d", {0.1f, 0.2f, 0.3f, 0.4f}},
    {"samplers_by_register_then_lowest_free_stage", "sampler2D A : register(s1);\nsampler2D B;\n",
     "return tex2D(A, t) + tex2D(B, q.xy) * 10;", {5.25f, 2.0f, 1, 11}},
    {"unary_minus", "", "return -(-c) * - - 1;", {0.1f, 0.2f, 0.3f, 0.4f}},
    {"uppercase_and_default_semantics", "", "return float4(t, q.xy);", {0.25f, 0.75f, 0.5f, 0.125f}},
};
class ShaderEvalTest : public testing::TestWithParam<EvalCase> {};
TEST_P(ShaderEvalTest, ComputesWhatHlslComputes) {
    const EvalCase& c = GetParam();
    // The header spells its semantics as TEXCOORD without an index and color0 in lower case, so
    // every row also depends on a missing index meaning 0 and on case being ignored. The float4 q
    // is wider than the two coordinates given and is filled up with 0 and 1.
    const std::string source = c.globals +
                               "float4 PS(float2 t : TEXCOORD, float4 c : color0, float4 q : TEXCOORD1) : COLOR\n{\n" +
                               c.body + "\n}\n";
    const std::array<float, 4> got = RunPixel(source);
    // The tolerance is absolute up to 1 and relative above it: a wanted 0 allows 2e-6, a wanted 11
    // allows 2.2e-5.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.want[i], 2e-6f * std::max(1.0f, std::abs(c.want[i]))) << "component " << i;
}
// The row name becomes part of the test name, so it must be unique in the table and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ShaderEvalTest, testing::ValuesIn(kEval),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain test beside the parameterized ones: it uses no table row and builds its own sources. The
// first program returns through an out parameter that is written whole and then has one component
// replaced.
TEST(ShaderEvalTest, OutParametersAndAPowerCurve) {
    // pow over its whole range against the library: the series must hold to the 6th digit.
    const std::array<float, 4> out =
        RunPixel("void PS(float4 c : COLOR0, out float4 o : COLOR) { o = c.abgr; o.y = pow(c.g, 2.2); }");
    // The swizzle abgr puts alpha 0.4 first and red 0.1 last. These two must survive the later
    // write to o.y, which replaces only the second component.
    EXPECT_FLOAT_EQ(out[0], 0.4f);
    EXPECT_NEAR(out[1], std::pow(0.2f, 2.2f), 1e-6f);
    EXPECT_FLOAT_EQ(out[3], 0.1f);
    // Bases from tiny to huge are paired with negative, zero, fractional and whole exponents, and
    // 1.0 and 0.999 sit at and just below the point where the logarithm is zero.
    for (float x : {1e-30f, 1e-3f, 0.3f, 0.999f, 1.0f, 7.5f, 1e20f})
        for (float y : {-3.0f, -0.5f, 0.0f, 0.45f, 1.0f, 2.2f, 4.0f}) {
            // Base and exponent travel in the red and green of the input colour, so pow has to be
            // computed when the program runs and cannot be worked out from literals.
            const float got = RunPixel("float4 PS(float4 c : COLOR0) : COLOR { return pow(c.r, c.g); }",
                                       {{x, y, 0, 0}, {}, 0, 0})[0];
            const float want = std::pow(x, y);
            // This also drops results that leave the float range altogether, such as 1e-30 to the
            // power -3, which is infinite, or 1e20 to the power -3, which is 0.
            if (want > 1e37f || want < 1e-37f) continue;  // near the ends of the float range the series flushes
            // The error is purely relative here, so small results are held to as many digits as
            // large ones.
            EXPECT_NEAR(got, want, 2e-6f * want) << "pow(" << x << ", " << y << ")";
        }
}

// ---- errors ----

struct ErrorCase {
    // A row usually gives three values; entry and profile fall back to the pixel pair, and only
    // rows about the vertex stage or about a wrong entry or profile fill them in.
    const char* name;
    std::string source;
    // The complete message, including its line number.
    std::string error;
    const char* entry = "PS";
    const char* profile = "ps_2_0";
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }
const std::string kHead = "float4 PS(float2 t : TEXCOORD0, float4 c : COLOR0) : COLOR\n{\n";
// Called while kErrors is being initialized, so kHead has to stay defined above that table;
// objects in one source file are initialized in order of definition.
std::string Body(const std::string& statements) { return kHead + statements + "\n}\n"; }
// Wraps c in depth pairs of parentheses. The table asks for 70, which is past the limit of 64
// levels.
std::string Nested(int depth) { return std::string(static_cast<size_t>(depth), '(') + "c" + std::string(static_cast<size_t>(depth), ')'); }
// Builds a long expression without parentheses, so that the operation limit is reached and not the
// nesting limit. The 1100 turns add one multiplication and one addition each, 2200 operators in
// the source, so the limit of 4096 is not a count of operators as written.
std::string LongChain() {
    std::string e = "c";
    for (int i = 1; i <= 1100; ++i) e += " * c.x + " + std::to_string(i);
    return e;
}
// Nine matrices of four registers each need 36, and eight would exactly fill the 32 of the device.
std::string ManyMatrices() {
    std::string s;
    for (int i = 0; i < 9; ++i) s += "float4x4 M" + std::to_string(i) + ";\n";
    s += kHead + "float4 v = c;\n";
    // Each matrix has to take part in the result, because the limit covers only constants that PS
    // reads; merely declaring nine would not reach it.
    for (int i = 0; i < 9; ++i) s += "v = mul(v, M" + std::to_string(i) + ");\n";
    return s + "return v;\n}\n";
}
const ErrorCase kErrors[] = {
    {"if_statement", Body("if (t.x > 0) return c;"), "line 3: 'if' is not supported: there is no control flow (choose with ?: instead)"},
    {"loop", Body("for (;;) {}"), "line 3: 'for' is not supported: there is no control flow (choose with ?: instead)"},
    {"helper_function", "float f(float x) { return x; }\n" + Body("return c;"),
     "line 1: function 'f': only the entry points PS and VS may be defined"},
    {"int_type", Body("int i = 1; return c;"), "line 3: type 'int' is not supported (float, float2, float3, float4, float4x4, sampler2D are)"},
    {"struct", "struct S { float4 a; };\n" + Body("return c;"), "line 1: 'struct' is not supported"},
    {"unknown_function", Body("return sin(c);"), "line 3: 'sin' is not a supported function"},
    {"undeclared_name", Body("return c * gain;"), "line 3: 'gain' is not declared"},
    {"sizes_do_not_combine", Body("return float4(t + c.rgb, 1);"), "line 3: cannot combine float2 and float3 in '+'"},
    {"comparison_as_value", Body("return t.x > 0;"), "line 3: a comparison can only be the condition of ?:"},
    {"float_condition", Body("return t.x ? c : 0;"), "line 3: the condition of ?: must be a comparison, found float"},
    {"swizzle_past_end", Body("return t.xyzz;"), "line 3: '.xyzz' reads past the end of float2"},
    {"mixed_swizzle", Body("return c.xg;"), "line 3: '.xg' is not a swizzle (up to four of xyzw or of rgba)"},
    {"mask_repeats", Body("float4 r = c; r.xx = t; return r;"), "line 3: write mask '.xx' names a component twice"},
    {"constructor_size", Body("return float4(t, 0);"), "line 3: float4() needs 4 values, found 3"},
    {"missing_semicolon", Body("return c"), "line 4: found '}', expected ';'"},
    {"missing_return", Body("float4 r = c;"), "line 4: PS ends without returning a value"},
    {"statement_after_return", Body("return c;\nc = 1;"), "line 4: found 'c' after return; return must be the last statement"},
    {"read_before_set", Body("float4 r; r.rgb = c.rgb; return r;"), "line 3: 'r' is used before it is set"},
    {"preprocessor", "#define X 1\n" + Body("return c;"), "line 1: found '#'; preprocessor lines are not supported"},
    {"open_comment", Body("return c; /* never\nclosed"), "line 3: comment opened with /* is never closed"},
    {"stray_character", Body("return c @ 2;"), "line 3: unexpected '@'"},
    {"control_byte", Body("return c;\x01"), "line 3: unexpected byte 0x01"},
    {"hex_number", Body("return c * 0x10;"), "line 3: malformed number '0x10'"},
    {"huge_number", Body("return c * 1e99;"), "line 3: number '1e99' is out of range"},
    {"modulo", Body("return c % 2;"), "line 3: operator '%' is not supported"},
    {"logical_and", Body("return t.x > 0 && t.y > 0 ? c : 0;"), "line 3: operator '&&' is not supported"},
    {"not", Body("return !c;"), "line 3: operator '!' is not supported"},
    {"cast", Body("return (float4)t.x;"), "line 3: casts are not supported; use a constructor such as float4(...)"},
    {"indexing", Body("return c[0];"), "line 3: indexing with [] is not supported"},
    {"third_sampler", "sampler2D a;\nsampler2D b;\nsampler2D d;\n" + Body("return c;"),
     "line 3: sampler 'd' would need stage 2; the device has stages 0 and 1"},
    {"shared_stage", "sampler2D a;\nsampler2D b : register(s0);\n" + Body("return c;"),
     "line 2: samplers 'a' and 'b' both use stage 0"},
    {"sampler_in_arithmetic", "sampler2D S;\n" + Body("return S * 2;"), "line 4: sampler 'S' can only be read with tex2D"},
    {"tex2D_wide_coordinates", "sampler2D S;\n" + Body("return tex2D(S, c.xyz);"), "line 4: tex2D needs float2 coordinates, found float3"},
    {"tex2D_needs_sampler", Body("return tex2D(c, t);"), "line 3: the first argument of tex2D must be a sampler2D, found float4"},
    {"argument_count", Body("return lerp(c, t.x);"), "line 3: lerp() takes 3 arguments"},
    {"unknown_semantic", "float4 PS(float3 n : NORMAL) : COLOR { return 1; }", "line 1: semantic 'NORMAL' is not supported (POSITION, COLOR0, TEXCOORD0, TEXCOORD1 are)"},
    {"no_semantic", "float4 PS(float2 t) : COLOR { return 1; }", "line 1: parameter 't' needs a semantic"},
    {"narrow_colour_output", "float3 PS(float2 t : TEXCOORD0) : COLOR { return 1; }", "line 1: the COLOR0 output must be float4"},
    {"pixel_writes_texcoord", "void PS(out float2 o : TEXCOORD0) { o = 1; }", "line 1: PS cannot write TEXCOORD0"},
    {"assign_to_global", "float4 K;\n" + Body("K = c; return K;"), "line 4: 'K' is global and cannot be assigned"},
    {"default_not_numbers", "float4 K = float4(1, 2, 3, 4);\nfloat4 L = K * 2;\n" + Body("return L;"),
     "line 2: the default of 'L' must be made of numbers"},
    {"default_count", "float3 K = {1, 2};\n" + Body("return c;"), "line 1: the default of 'K' has 2 values; float3 needs 3"},
    {"matrix_arithmetic", "float4x4 M;\n" + Body("return (M + M)[0];"), "line 4: float4x4 cannot be used in '+'; only mul() takes a matrix"},
    {"matrix_with_float3", "float4x4 M;\n" + Body("return float4(mul(c.rgb, M).xyz, 1);"),
     "line 4: mul() of float3 and float4x4: the vector needs 4 components"},
    {"nested_too_deep", Body("return " + Nested(70) + ";"), "line 3: expression nested deeper than 64 levels"},
    {"too_many_operations", Body("return " + LongChain() + ";"), "line 3: the program needs more than 4096 operations"},
    {"too_many_registers", ManyMatrices(), "the constants PS reads need 36 registers; the device has 32"},
    {"defined_twice", Body("return c;") + Body("return c;"), "line 5: PS is defined twice"},
    {"unclosed_body", kHead + "return c;", "line 3: found end of file, expected '}'"},
    {"no_pixel_entry", "void VS(out float4 p : POSITION) { p = 0; }", "the source has no entry point PS"},
    {"vertex_without_position", "void VS(float4 c : COLOR0, out float4 o : COLOR0) { o = c; }", "line 1: VS writes no POSITION output", "VS",
     "vs_2_0"},
    {"vertex_out_not_set", "void VS(float3 p : POSITION, out float4 o : POSITION) { o.xyz = p; }",
     "line 1: out parameter 'o' is not fully set", "VS", "vs_2_0"},
    {"tex2D_in_vertex", "sampler2D S;\nvoid VS(float2 t : TEXCOORD0, out float4 o : POSITION) { o = tex2D(S, t); }",
     "line 2: tex2D can only be used in PS", "VS", "vs_2_0"},
    {"unknown_profile", Body("return c;"), "profile 'ps_3_0' is not supported; ps_2_0 and vs_2_0 are", "PS", "ps_3_0"},
    {"unknown_entry", Body("return c;"), "entry point 'main' is not supported; PS and VS are", "main", "ps_2_0"},
    {"entry_and_profile_disagree", Body("return c;"), "entry point PS needs profile ps_2_0", "PS", "vs_2_0"},
    {"too_large", "//" + std::string(300000, 'x') + "\n" + Body("return c;"), "the source is 300076 bytes; at most 262144 are read"},
};
class ShaderErrorTest : public testing::TestWithParam<ErrorCase> {};
TEST_P(ShaderErrorTest, NamesTheLineWhatCameAndWhatWasExpected) {
    const ErrorCase& c = GetParam();
    const CompiledShader s = CompileShader(c.source, c.entry, c.profile);
    // The text is compared exactly, so rewording a message in the compiler means changing its row
    // here too.
    EXPECT_EQ(s.error, c.error);
    // A failed compile must hand out no program of either kind, so callers can test the pointer as
    // well as the error text.
    EXPECT_FALSE(s.pixel);
    EXPECT_FALSE(s.vertex);
}
INSTANTIATE_TEST_SUITE_P(Cases, ShaderErrorTest, testing::ValuesIn(kErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// The entry point is looked up only for the stage that is asked for: the same source compiles as
// PS and fails as VS, and a successful compile fills in just its own kind of program.
TEST(ShaderCompilerTest, APixelOnlySourceHasNoVertexEntry) {
    const std::string source = "float4 PS(float4 c : COLOR0) : COLOR { return c; }";
    const CompiledShader ps = CompileShader(source, "PS", "ps_2_0");
    EXPECT_TRUE(ps.pixel);
    EXPECT_FALSE(ps.vertex);
    const CompiledShader vs = CompileShader(source, "VS", "vs_2_0");
    EXPECT_EQ(vs.error, "the source has no entry point VS");
    EXPECT_FALSE(vs.vertex);
}

// ---- constants, observed through a real device: a 1 x 1 target drawn by a program that returns them ----

struct ConstantRig {
    // The target is a single pixel, so whatever the program returns for the quad is the entire
    // picture.
    TestTarget t{1, 1};
    CompiledShader shader;

    // A constructor cannot use the fatal gtest checks, so a compile error is recorded here and the
    // test carries on.
    explicit ConstantRig(const std::string& source) : shader(CompileShader(source, "PS", "ps_2_0")) {
        EXPECT_EQ(shader.error, "");
        ApplyDrawMode(*t.device, 10);
        t.device->SetPixelShader(shader.pixel.Get());
    }
    // Draws over the one pixel and returns it as 0xAARRGGBB. No texture is passed, since the
    // result is meant to come from the constants.
    uint32_t Draw() {
        t.DrawQuad(nullptr, 0, 0, 1, 1);
        return t.Read()[0];
    }
    // Looks the name up on each call, so a name that PS does not read yields the unknown handle
    // and the result is false. The size is in bytes, and 0 stands for all the given values.
    bool Set(const char* name, std::vector<float> values, size_t size = 0) {
        return shader.constants.SetValue(*t.device, shader.constants.Find(name), values.data(),
                                         size ? size : values.size() * sizeof(float));
    }
};

// The row vector (1, 0, 0, 0) picks out the first row of M, so that row is simply added to Tint *
// Gain and shows up in the colour.
const char* kConstantSource =
    "float Gain = 0.5;\n"
    "float3 Tint = {0.2, 0.4, 0.6};\n"
    "float4 Unused = {1, 1, 1, 1};\n"
    "float4x4 M;\n"
    "float4 PS(float4 c : COLOR0) : COLOR {\n"
    "    float4 v = mul(float4(1, 0, 0, 0), M);\n"
    "    return float4(Tint * Gain, 1) + v;\n"
    "}\n";

TEST(ShaderConstantTest, DefaultsNamesAndSizes) {
    ConstantRig rig(kConstantSource);
    const ShaderConstantTable& k = rig.shader.constants;
    EXPECT_NE(k.Find("Gain"), kNoShaderConstant);
    EXPECT_NE(k.Find("M"), kNoShaderConstant);
    EXPECT_EQ(k.Find("Unused"), kNoShaderConstant);  // declared, never read by PS
    // Names are matched with their case.
    EXPECT_EQ(k.Find("gain"), kNoShaderConstant);
    EXPECT_EQ(k.Find("Clock"), kNoShaderConstant);

    ASSERT_EQ(k.SetDefaults(*rig.t.device), kOk);
    // 0.1 * 255 = 25.5 becomes 26 (0x1A), 0.2 gives 51 (0x33) and 0.3 * 255 = 76.5 becomes 77
    // (0x4D).
    EXPECT_EQ(rig.Draw(), 0xFF1A334Du);  // (0.1, 0.2, 0.3) in bytes; M is 0

    // With a gain of 1 the tint comes through as it is: 0.2, 0.4 and 0.6 are 51, 102 and 153, or
    // 0x33, 0x66 and 0x99.
    EXPECT_TRUE(rig.Set("Gain", {1.0f}));
    EXPECT_EQ(rig.Draw(), 0xFF336699u);
    EXPECT_TRUE(rig.Set("Tint", {0.8f, 0.6f}));  // a shorter value: the rest of the constant becomes 0
    EXPECT_EQ(rig.Draw(), 0xFFCC9900u);
    // The 0.2 in the first row adds 51 (0x33) to blue. The nines are there to be noticed: if rows
    // and columns were swapped, one of them would land in green and drive it to 0xFF.
    EXPECT_TRUE(rig.Set("M", {0, 0, 0.2f, 0, 9, 9, 9, 9}));  // two rows: only the first reaches the result
    EXPECT_EQ(rig.Draw(), 0xFFCC9933u);

    // Refused: an unknown handle, no bytes, a part of a float, more than the constant holds.
    const float many[17] = {};
    EXPECT_FALSE(k.SetValue(*rig.t.device, kNoShaderConstant, many, 4));
    // A number that was never handed out as a handle is refused just like the named unknown one.
    EXPECT_FALSE(k.SetValue(*rig.t.device, 99, many, 4));
    EXPECT_FALSE(k.SetValue(*rig.t.device, k.Find("Gain"), nullptr, 4));
    EXPECT_FALSE(k.SetValue(*rig.t.device, k.Find("Gain"), many, 0));
    // Six bytes would fit in the twelve of Tint, but they end in the middle of the second float.
    EXPECT_FALSE(k.SetValue(*rig.t.device, k.Find("Tint"), many, 6));
    // Two floats for a constant that holds one.
    EXPECT_FALSE(k.SetValue(*rig.t.device, k.Find("Gain"), many, 8));
    // 17 floats are 68 bytes, one float more than the 64 of a float4x4.
    EXPECT_FALSE(k.SetValue(*rig.t.device, k.Find("M"), many, sizeof many));
    EXPECT_EQ(rig.Draw(), 0xFFCC9933u);  // none of those changed a register

    // Setting the defaults again must undo every earlier Set, including M, which has no default of
    // its own and has to go back to 0 for the first colour to return.
    ASSERT_EQ(k.SetDefaults(*rig.t.device), kOk);
    EXPECT_EQ(rig.Draw(), 0xFF1A334Du);
}

// Runs the pulse.hlsl content file over a grey texel and checks the brightness at chosen times, so
// changing the period or depth in that file changes the numbers expected here.
TEST(ShaderConstantTest, PulseFollowsTheClock) {
    ConstantRig rig(ReadContent("pulse.hlsl"));
    Ref<Texture> grey = rig.t.MakeTexture(1, 1, {0xFF808080});
    rig.t.device->SetTexture(0, grey.Get());
    ASSERT_EQ(rig.shader.constants.SetDefaults(*rig.t.device), kOk);
    // Sets the clock, redraws the pixel and returns its blue byte; on a grey texel that one
    // channel is enough to follow the brightness. The check on Set makes a missing Clock constant
    // fail here and not pass as an unchanged picture.
    auto at = [&](float clock) {
        EXPECT_TRUE(rig.Set("Clock", {clock}));
        rig.t.DrawQuad(grey.Get(), 0, 0, 1, 1);
        return rig.t.Read()[0] & 0xFF;
    };
    // Period 1.5 s, depth 0.3: darkest at the start of a period, brightest in its middle.
    EXPECT_EQ(at(0.0f), 90u);     // 128 * 0.7
    EXPECT_EQ(at(0.75f), 166u);   // 128 * 1.3
    // One full period later the value is the same as at time 0.
    EXPECT_EQ(at(1.5f), 90u);
    // Both times lie in the first half of the period, where the brightness is still rising.
    EXPECT_LT(at(0.4f), at(0.6f));
}

// ---- the vertex stage ----

TEST(ShaderVertexTest, ProjectsAQuadAsTheFixedTransformDoes) {
    // The program does by hand what the device does without one: it projects the position and
    // passes colour and coordinates on. Shift is added before the projection, so it is measured in
    // the same units as the quad position.
    const char* source =
        "float4x4 ProjMatrix;\n"
        "float2 Shift;\n"
        "void VS(float3 p : POSITION, float4 c : COLOR0, float2 t : TEXCOORD0,\n"
        "        out float4 o : POSITION, out float4 oc : COLOR0, out float2 ot : TEXCOORD0)\n"
        "{\n"
        "    o = mul(float4(p.xy + Shift, p.z, 1), ProjMatrix);\n"
        "    oc = c;\n"
        "    ot = t;\n"
        "}\n";
    const CompiledShader vs = CompileShader(source, "VS", "vs_2_0");
    ASSERT_EQ(vs.error, "");
    const Matrix proj = TargetProjection(8, 6);
    // Draws the same textured quad on a fresh target, either through the program or through the
    // fixed transform, so no state carries over between the two. The compiled program is shared by
    // all the devices, while its constants are set on each device anew.
    auto draw = [&](bool program, float shift) {
        TestTarget t(8, 6);
        Ref<Texture> tex = t.MakeTexture(2, 2, {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0x80808080});
        ApplyDrawMode(*t.device, 10);
        if (program) {
            const float s[2] = {shift, 0};
            // The matrix goes in as it is stored, because a constant takes its first four floats
            // as row 0 and mul with the vector on the left uses those rows.
            EXPECT_TRUE(vs.constants.SetValue(*t.device, vs.constants.Find("ProjMatrix"), proj.m, sizeof proj.m));
            EXPECT_TRUE(vs.constants.SetValue(*t.device, vs.constants.Find("Shift"), s, sizeof s));
            t.device->SetVertexShader(vs.vertex.Get());
        }
        // With the program the quad stays at x = 1 and the Shift constant moves it; without it the
        // vertices themselves are moved. Both should put the left edge at 1 + shift.
        t.DrawQuad(tex.Get(), 1 + (program ? 0 : shift), 1, 4, 3);
        return t.Read();
    };
    // The pictures must be equal in every pixel, with no tolerance, so colours and texture
    // coordinates have to pass through the program unchanged too.
    for (float shift : {0.0f, 2.0f}) EXPECT_EQ(draw(true, shift), draw(false, shift)) << "shift " << shift;
    // Equal pictures could both be empty or misplaced, so the covered area is checked on its own:
    // a shift of 2 puts the 4 x 3 quad on columns 3 to 6 and rows 1 to 3.
    EXPECT_EQ(Coverage(draw(true, 2.0f), 8, 6),
              (std::vector<std::string>{"........", "...####.", "...####.", "...####.", "........", "........"}));
}

}  // namespace
