/*
 * Compiles shader text in a single pass, emitting operations while it reads instead of building a
 * syntax tree. The token list feeds a recursive descent parser; its expression methods return
 * ShaderValues, which m_ops combines through the builder of the function being parsed. As there is
 * no control flow, a variable is simply the set of values its components hold at that point, and
 * an assignment replaces them. After the whole program is parsed, Finish picks one entry point and
 * numbers the registers it reads. Errors are thrown and become text in ParseShader.
 */
#include "platform/sw3d/ShaderParser.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>

#include "platform/sw3d/Programs.h"
#include "platform/sw3d/ShaderBuilder.h"
#include "platform/sw3d/ShaderCompiler.h"
#include "platform/sw3d/ShaderLexer.h"
#include "platform/sw3d/ShaderValues.h"
#include "platform/sw3d/Types.h"

namespace platform::sw3d {
namespace {

using Value = ShaderBuilder::Value;
constexpr Value kUnset = ShaderBuilder::kUnset;
// Each level costs several nested C++ calls, so the limit keeps deeply nested source from using up
// the stack.
constexpr int kMaxDepth = 64;              // nesting of parentheses, calls, unary operators and ?:
constexpr size_t kMaxSource = 256 * 1024;  // bytes

// Serves as a test and a lookup: no value means the token is not a type a variable can have.
// sampler2D and void are not among them and are matched separately by the callers.
std::optional<int> TypeWidth(const ShaderToken& t) {
    if (t.kind != ShaderTokenKind::Identifier) return std::nullopt;
    if (t.text == "float") return 1;
    if (t.text == "float2") return 2;
    if (t.text == "float3") return 3;
    if (t.text == "float4") return 4;
    if (t.text == "float4x4") return kShaderMatrix;
    return std::nullopt;
}

// Words of the full language that the subset leaves out, with what to say about them.
std::string UnsupportedWord(const std::string& w) {
    // A word in these lists is also barred as a name, because ExpectName refuses whatever gets a
    // message here. A word in none of them yields an empty string.
    static const char* const kFlow[] = {"if", "else", "for", "while", "do", "switch", "case", "break", "continue", "discard"};
    static const char* const kTypes[] = {"int", "uint", "bool", "half", "double", "dword", "vector", "matrix",
                                         "float1", "half2", "half3", "half4", "int2", "int3", "int4", "bool2",
                                         "bool3", "bool4", "float2x2", "float3x3", "float3x4", "float4x3",
                                         "sampler", "sampler1D", "sampler3D", "samplerCUBE", "texture", "Texture2D"};
    static const char* const kWords[] = {"struct", "typedef", "static", "const", "extern", "shared", "inline",
                                         "volatile", "inout", "technique", "pass", "sampler_state", "cbuffer",
                                         "true", "false", "register", "packoffset"};
    for (const char* f : kFlow)
        if (w == f) return "'" + w + "' is not supported: there is no control flow (choose with ?: instead)";
    for (const char* t : kTypes)
        if (w == t) return "type '" + w + "' is not supported (float, float2, float3, float4, float4x4, sampler2D are)";
    for (const char* k : kWords)
        if (w == k) return "'" + w + "' is not supported";
    return {};
}

// The values index m_outputSet, so a new semantic needs a new element there.
enum class Semantic { Color, Tex0, Tex1, Position };

const char* SemanticName(Semantic s) {
    switch (s) {
    case Semantic::Color: return "COLOR0";
    case Semantic::Tex0: return "TEXCOORD0";
    case Semantic::Tex1: return "TEXCOORD1";
    default: return "POSITION";
    }
}

// Where a semantic's components go among the outputs.
int FirstOutput(Semantic s) {
    switch (s) {
    case Semantic::Color: return kOutColorR;
    case Semantic::Tex0: return kOutTex0U;
    case Semantic::Tex1: return kOutTex1U;
    default: return kOutPositionX;
    }
}
// A semantic of width 4 must be declared float4. A texture coordinate may have any vector width,
// and SetOutput takes at most two of its components.
int OutputWidth(Semantic s) { return s == Semantic::Tex0 || s == Semantic::Tex1 ? 2 : 4; }

// The position in m_constants is the constant's number: ParsePrimary hands it to the builder and
// Finish maps it to a register, so entries must not be reordered or removed.
struct Constant {
    std::string name;
    int width;
    std::vector<float> defaults;
};

// c holds the builder value each component has right now. A component nobody assigned keeps its
// initial Value, which has to equal kUnset for FinishOutputs to notice it.
struct Variable {
    int width;
    std::array<Value, kShaderMatrix> c{};
};

// An out parameter is an ordinary local while the body runs; this record lets FinishOutputs find
// its final values and where they go.
struct OutParam {
    std::string name;
    Semantic semantic;
};

// Owns its builder because the values in outputs mean something only to the builder that made
// them.
struct Function {
    ShaderStage stage;
    int line;
    std::unique_ptr<ShaderBuilder> builder;
    std::vector<Value> outputs;  // by ShaderOutput
};

// Call ParseProgram once, then Finish. The methods hold references to tokens across calls, which
// works because m_tokens is not changed after construction.
class Parser {
public:
    explicit Parser(std::vector<ShaderToken> tokens) : m_tokens(std::move(tokens)) {}

    void ParseProgram();
    ParsedShader Finish(std::string_view entry);

private:
    // ---- tokens ----
    const ShaderToken& Peek(size_t ahead = 0) const { return m_tokens[std::min(m_pos + ahead, m_tokens.size() - 1)]; }
    // Does not move past the last token, so the End token is returned again and again; Peek clamps
    // in the same way. Both need a list with at least one token, which LexShader's End provides.
    const ShaderToken& Next() {
        const ShaderToken& t = Peek();
        if (m_pos + 1 < m_tokens.size()) ++m_pos;
        return t;
    }
    // The kind is checked as well because an End token carries text too, and that text must not
    // match.
    static bool Is(const ShaderToken& t, std::string_view text) {
        return (t.kind == ShaderTokenKind::Identifier || t.kind == ShaderTokenKind::Punct) && t.text == text;
    }
    bool Accept(std::string_view text) {
        if (!Is(Peek(), text)) return false;
        Next();
        return true;
    }
    void Expect(std::string_view text) {
        if (!Accept(text)) Found(Peek(), "'" + std::string(text) + "'");
    }
    static std::string Quote(const ShaderToken& t) { return t.kind == ShaderTokenKind::End ? t.text : "'" + t.text + "'"; }
    [[noreturn]] static void Fail(int line, const std::string& text) { ShaderFail(line, text); }
    // A word the subset leaves out gets its own explanation instead of the general message: a
    // statement starting with 'if' is told that there is no control flow, not that a declaration
    // was expected.
    [[noreturn]] static void Found(const ShaderToken& t, const std::string& expected) {
        if (t.kind == ShaderTokenKind::Identifier) {
            const std::string why = UnsupportedWord(t.text);
            if (!why.empty()) Fail(t.line, why);
        }
        Fail(t.line, "found " + Quote(t) + ", expected " + expected);
    }
    std::string ExpectName(const std::string& what);

    // ---- declarations ----
    void DeclareGlobal(const ShaderToken& at);
    void ParseSampler();
    void ParseConstant();
    std::vector<float> ParseDefault(const std::string& name, int width, int line);
    void ParseFunction();
    void ParseParameter(Function& f);
    Semantic ParseSemantic(bool output);
    void SetOutput(Semantic s, const std::array<Value, kShaderMatrix>& c, int width, int line);
    void FinishOutputs(int line);

    // ---- statements ----
    void ParseStatement();
    void ParseDeclaration();
    void ParseAssignment();
    void ParseReturn();

    // ---- expressions ----
    ShaderValue ParseExpression();
    ShaderValue ParseTernary();
    ShaderValue ParseEquality();
    ShaderValue ParseRelational();
    ShaderValue ParseAdditive();
    ShaderValue ParseMultiplicative();
    ShaderValue ParseUnary();
    ShaderValue ParsePostfix();
    ShaderValue ParsePrimary();
    ShaderValue ParseCall(const ShaderToken& name);
    ShaderValue ParseConstructor(const ShaderToken& type);
    const std::string& SwizzleText();

    // Counts one level for as long as it lives, so every way out of a method, including an
    // exception further in, takes the level off again. Level 64 passes and level 65 fails.
    struct DepthGuard {
        explicit DepthGuard(Parser& p) : parser(p) {
            if (++parser.m_depth > kMaxDepth)
                Fail(parser.Peek().line, "expression nested deeper than " + std::to_string(kMaxDepth) + " levels");
        }
        ~DepthGuard() { --parser.m_depth; }
        Parser& parser;
    };

    std::vector<ShaderToken> m_tokens;
    size_t m_pos = 0;
    int m_depth = 0;

    std::vector<Constant> m_constants;
    std::vector<std::pair<std::string, int>> m_samplers;  // name, stage
    std::map<std::string, std::unique_ptr<Function>> m_functions;

    ShaderValueOps m_ops;  // its builder is the current function's, or an initialiser's

    // The function being parsed.
    Function* m_function = nullptr;
    // Parameters and variables share this map. A function has one scope only, since a nested '{'
    // is not a statement here.
    std::map<std::string, Variable> m_locals;
    std::vector<OutParam> m_outParams;
    int m_returnWidth = 0;
    std::optional<Semantic> m_returnSemantic;
    bool m_returned = false;
    bool m_outputSet[4] = {};  // by Semantic
};

// Refuses types, intrinsics, keywords and unsupported words. Expressions decide by the word alone
// whether they see a type or a call, so a variable with such a name could not be read back.
std::string Parser::ExpectName(const std::string& what) {
    const ShaderToken& t = Peek();
    if (t.kind != ShaderTokenKind::Identifier || TypeWidth(t) || IsShaderIntrinsic(t.text) || !UnsupportedWord(t.text).empty() ||
        t.text == "return" || t.text == "uniform" || t.text == "in" || t.text == "out" || t.text == "void" ||
        t.text == "sampler2D")
        Found(t, what);
    return Next().text;
}

// Checks only; the caller records the name. Parameters and local variables are checked too, so a
// local cannot hide a global declared before it. PS and VS are reserved for the entry points.
void Parser::DeclareGlobal(const ShaderToken& at) {
    const bool taken = std::any_of(m_constants.begin(), m_constants.end(), [&](const Constant& c) { return c.name == at.text; }) ||
                       std::any_of(m_samplers.begin(), m_samplers.end(), [&](const auto& s) { return s.first == at.text; }) ||
                       at.text == "PS" || at.text == "VS";
    if (taken) Fail(at.line, "'" + at.text + "' is already declared");
}

// Globals and functions may be mixed, but a name has to be declared above its use, because bodies
// are compiled as they are read.
void Parser::ParseProgram() {
    while (Peek().kind != ShaderTokenKind::End) {
        const bool uniform = Accept("uniform");
        const ShaderToken& t = Peek();
        if (Is(t, "sampler2D")) {
            ParseSampler();
        } else if (TypeWidth(t) && (uniform || !(Peek(1).kind == ShaderTokenKind::Identifier && Is(Peek(2), "(")))) {
            // After 'uniform' any type means a constant. Otherwise a name and '(' behind the type
            // make it a function: 'float4 tint;' comes here, 'float4 PS(' does not.
            ParseConstant();
        } else if (!uniform && (TypeWidth(t) || Is(t, "void"))) {
            ParseFunction();
        } else {
            Found(t, uniform ? "a type" : "a global declaration or a function");
        }
    }
}

void Parser::ParseSampler() {
    Next();
    const ShaderToken& nameTok = Peek();
    ExpectName("a sampler name");
    DeclareGlobal(nameTok);
    int stage = -1;
    if (Accept(":")) {
        Expect("register");
        Expect("(");
        const ShaderToken& r = Next();
        // An s and one to three digits, so stoi below gets digits only and cannot overflow.
        const bool ok = r.kind == ShaderTokenKind::Identifier && r.text.size() >= 2 && r.text.size() <= 4 &&
                        (r.text[0] == 's' || r.text[0] == 'S') &&
                        std::all_of(r.text.begin() + 1, r.text.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!ok) Found(r, "a sampler register such as s0");
        stage = std::stoi(r.text.substr(1));
        Expect(")");
    }
    Expect(";");
    // Takes the lowest stage no earlier sampler uses: after one on s0, the next gets 1. Later
    // declarations are not foreseen, so an unnumbered sampler followed by one on s0 ends in the
    // clash reported below.
    if (stage < 0)
        for (stage = 0;; ++stage)
            if (std::none_of(m_samplers.begin(), m_samplers.end(), [&](const auto& s) { return s.second == stage; })) break;
    if (stage >= kMaxTextureStages)
        Fail(nameTok.line, "sampler '" + nameTok.text + "' would need stage " + std::to_string(stage) +
                               "; the device has stages 0 and 1");
    for (const auto& [other, used] : m_samplers)
        if (used == stage)
            Fail(nameTok.line, "samplers '" + other + "' and '" + nameTok.text + "' both use stage " + std::to_string(stage));
    m_samplers.emplace_back(nameTok.text, stage);
}

void Parser::ParseConstant() {
    const int width = *TypeWidth(Next());
    do {
        const ShaderToken& nameTok = Peek();
        ExpectName("a constant name");
        DeclareGlobal(nameTok);
        std::vector<float> defaults(static_cast<size_t>(width), 0.0f);
        if (Accept("=")) defaults = ParseDefault(nameTok.text, width, nameTok.line);
        // Recorded only after its default is parsed, so an initialiser that names its own constant
        // finds it undeclared.
        m_constants.push_back({nameTok.text, width, std::move(defaults)});
    } while (Accept(","));
    Expect(";");
}

// An initialiser is parsed like any expression into a builder of its own; folding must leave numbers.
std::vector<float> Parser::ParseDefault(const std::string& name, int width, int line) {
    ShaderBuilder scratch;
    ShaderBuilder* outer = m_ops.builder;
    // scratch ends with this call, so the previous pointer is put back before returning; m_ops
    // would otherwise keep the address of a dead builder.
    m_ops.builder = &scratch;
    std::vector<Value> values;
    const int braceLine = Peek().line;
    // Elements may be vectors and are laid end to end: {float2(1, 2), 3} gives the three values of
    // a float3. The total has to match exactly; missing values are not filled in.
    if (Accept("{")) {
        do {
            const int at = Peek().line;
            const ShaderValue e = ParseExpression();
            m_ops.RequireVector(e, "an initialiser list", at);
            m_ops.Use(e, at);
            values.insert(values.end(), e.c.begin(), e.c.begin() + e.width);
        } while (Accept(","));
        Expect("}");
        if (values.size() != static_cast<size_t>(width))
            Fail(braceLine, "the default of '" + name + "' has " + std::to_string(values.size()) + " values; " +
                                ShaderTypeName(ShaderKind::Float, width) + " needs " + std::to_string(width));
    } else {
        const ShaderValue e = ParseExpression();
        const auto c = m_ops.Convert(e, width, "'" + name + "'", braceLine);
        values.assign(c.begin(), c.begin() + width);
    }
    std::vector<float> out;
    // Arithmetic on numbers has been folded by now. A default that reads another constant leaves
    // something other than a literal and is refused.
    for (Value v : values) {
        float f = 0.0f;
        if (!scratch.IsLiteral(v, &f)) Fail(line, "the default of '" + name + "' must be made of numbers");
        out.push_back(f);
    }
    m_ops.builder = outer;
    return out;
}

// Works in a fixed order: header, fresh state, parameters, return semantic, body, then the checks
// on what was written. The parameters need the builder and the empty maps, and the body needs the
// names the parameters declare.
void Parser::ParseFunction() {
    const ShaderToken& typeTok = Next();
    const int width = Is(typeTok, "void") ? 0 : *TypeWidth(typeTok);
    const ShaderToken& nameTok = Peek();
    if (nameTok.kind != ShaderTokenKind::Identifier) Found(nameTok, "a function name");
    Next();
    ShaderStage stage;
    if (!ShaderStageOf(nameTok.text, stage))
        Fail(nameTok.line, "function '" + nameTok.text + "': only the entry points PS and VS may be defined");
    if (m_functions.count(nameTok.text)) Fail(nameTok.line, nameTok.text + " is defined twice");
    if (width == kShaderMatrix) Fail(typeTok.line, nameTok.text + " cannot return float4x4");
    auto f = std::make_unique<Function>();
    f->stage = stage;
    f->line = nameTok.line;
    f->builder = std::make_unique<ShaderBuilder>();
    // A pixel function has the four colour components only; a vertex function has the full set.
    // kUnset marks what nobody has written yet.
    f->outputs.assign(stage == ShaderStage::Pixel ? 4 : kShaderOutputCount, kUnset);
    // PS and VS share these members, so all of them are reset before the parameters are read.
    // Leftovers would show up as duplicate names or as outputs already taken.
    m_function = f.get();
    m_ops.builder = f->builder.get();
    m_locals.clear();
    m_outParams.clear();
    m_returnWidth = width;
    m_returnSemantic.reset();
    m_returned = false;
    std::fill(std::begin(m_outputSet), std::end(m_outputSet), false);

    Expect("(");
    if (!Accept(")")) {
        do ParseParameter(*f);
        while (Accept(","));
        Expect(")");
    }
    if (Accept(":")) {
        if (width == 0) Fail(Peek().line, nameTok.text + " returns nothing, so its return value has no semantic");
        const int line = Peek().line;
        m_returnSemantic = ParseSemantic(true);
        // The out parameters have marked their semantics by now, so a return value that repeats
        // one is caught here.
        if (m_outputSet[static_cast<int>(*m_returnSemantic)])
            Fail(line, std::string("two outputs of ") + nameTok.text + " use " + SemanticName(*m_returnSemantic));
        m_outputSet[static_cast<int>(*m_returnSemantic)] = true;
        if (OutputWidth(*m_returnSemantic) == 4 && width != 4)
            Fail(line, std::string("the ") + SemanticName(*m_returnSemantic) + " output must be float4");
    } else if (width != 0) {
        // A function with a return type always gets past this point with m_returnSemantic set,
        // which ParseReturn relies on when it dereferences it.
        Found(Peek(), "':' and the semantic of the return value");
    }
    Expect("{");
    while (!Is(Peek(), "}")) {
        // Without this test the end of the text would be reported as a bad statement rather than a
        // missing brace.
        if (Peek().kind == ShaderTokenKind::End) Found(Peek(), "'}'");
        ParseStatement();
    }
    const int closing = Next().line;
    // Without a return statement the out parameters are collected here, at the closing brace; with
    // one, ParseReturn has already done it.
    if (!m_returned) {
        if (width != 0) Fail(closing, nameTok.text + " ends without returning a value");
        FinishOutputs(closing);
    }
    // What an entry must write, and what an output it leaves alone holds.
    const bool pixel = stage == ShaderStage::Pixel;
    if (pixel && !m_outputSet[static_cast<int>(Semantic::Color)]) Fail(f->line, "PS writes no COLOR0 output");
    if (!pixel && !m_outputSet[static_cast<int>(Semantic::Position)]) Fail(f->line, "VS writes no POSITION output");
    // Colour components become 1 and the rest 0. A VS that writes only POSITION thus sends out
    // opaque white and zero texture coordinates, and a TEXCOORD0 given as a single float gets 0
    // for its second component.
    for (size_t o = 0; o < f->outputs.size(); ++o)
        if (f->outputs[o] == kUnset) f->outputs[o] = m_ops.builder->Literal(o <= kOutColorA ? 1.0f : 0.0f);
    m_functions.emplace(nameTok.text, std::move(f));
    // Also tells ParseCall that no function is open, so a call inside a constant's initialiser
    // does not count as pixel code.
    m_function = nullptr;
    m_ops.builder = nullptr;
    m_locals.clear();
}

Semantic Parser::ParseSemantic(bool output) {
    const ShaderToken& t = Peek();
    if (t.kind != ShaderTokenKind::Identifier) Found(t, "a semantic");
    std::string s = t.text;
    // Semantics ignore case, in ASCII letters only. The copy is changed and not the token, so
    // messages show the word as written. A missing index means 0.
    for (char& ch : s) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
    Semantic sem;
    if (s == "COLOR" || s == "COLOR0") sem = Semantic::Color;
    else if (s == "TEXCOORD" || s == "TEXCOORD0") sem = Semantic::Tex0;
    else if (s == "TEXCOORD1") sem = Semantic::Tex1;
    else if (s == "POSITION" || s == "POSITION0") sem = Semantic::Position;
    else Fail(t.line, "semantic '" + t.text + "' is not supported (POSITION, COLOR0, TEXCOORD0, TEXCOORD1 are)");
    Next();
    // A pixel function may read colour and texture coordinates and write colour alone. A vertex
    // function may read and write all four.
    const bool pixel = m_function->stage == ShaderStage::Pixel;
    if (pixel && sem == Semantic::Position) Fail(t.line, std::string("PS cannot ") + (output ? "write" : "read") + " POSITION");
    if (pixel && output && sem != Semantic::Color) Fail(t.line, std::string("PS cannot write ") + SemanticName(sem));
    return sem;
}

// An in parameter is bound to builder inputs at once. An out parameter starts without values, and
// each of its components must be assigned before the function ends.
void Parser::ParseParameter(Function& f) {
    const ShaderToken& first = Peek();
    const bool out = Accept("out");
    if (!out) Accept("in");
    const ShaderToken& typeTok = Peek();
    const std::optional<int> width = TypeWidth(typeTok);
    if (!width) Found(typeTok, Is(first, "uniform") ? "a parameter (declare uniform values as globals)" : "a parameter type");
    if (*width == kShaderMatrix) Fail(typeTok.line, "a parameter cannot be float4x4");
    Next();
    const ShaderToken& nameTok = Peek();
    ExpectName("a parameter name");
    if (m_locals.count(nameTok.text)) Fail(nameTok.line, "'" + nameTok.text + "' is already declared");
    DeclareGlobal(nameTok);
    if (!Accept(":")) Fail(Peek().line, "parameter '" + nameTok.text + "' needs a semantic");
    const int semLine = Peek().line;
    const Semantic sem = ParseSemantic(out);
    Variable v{*width};
    if (out) {
        if (m_outputSet[static_cast<int>(sem)])
            Fail(semLine, std::string("two outputs of ") + (f.stage == ShaderStage::Pixel ? "PS" : "VS") + " use " + SemanticName(sem));
        m_outputSet[static_cast<int>(sem)] = true;
        if (OutputWidth(sem) == 4 && *width != 4) Fail(semLine, std::string("the ") + SemanticName(sem) + " output must be float4");
        m_outParams.push_back({nameTok.text, sem});
    } else {
        ShaderInput base;
        switch (sem) {
        case Semantic::Color: base = kInDiffuseR; break;
        case Semantic::Tex0: base = kInTex0U; break;
        case Semantic::Tex1: base = kInTex1U; break;
        default: base = kInPositionX; break;
        }
        const int given = sem == Semantic::Color ? 4 : sem == Semantic::Position ? 3 : 2;  // the rest read 0, 0, 1
        // A float4 on POSITION gets three inputs and w = 1; a float4 on TEXCOORD0 gets its two
        // coordinates, then 0 and 1. Narrower parameters just take the first components.
        for (int i = 0; i < *width; ++i)
            v.c[static_cast<size_t>(i)] = i < given ? m_ops.builder->Input(static_cast<ShaderInput>(base + i))
                                                    : m_ops.builder->Literal(i == 3 ? 1.0f : 0.0f);
    }
    m_locals.emplace(nameTok.text, v);
}

void Parser::SetOutput(Semantic s, const std::array<Value, kShaderMatrix>& c, int width, int line) {
    // The smaller width counts: a float4 sent to TEXCOORD0 loses its last two components, while a
    // float sets only the first and leaves the second to the default in ParseFunction.
    const int first = FirstOutput(s), n = std::min(width, OutputWidth(s));
    for (int i = 0; i < n; ++i) m_function->outputs[static_cast<size_t>(first + i)] = c[static_cast<size_t>(i)];
}

// Takes the values the out parameters hold at this moment, so it has to run after the last
// statement. Every declared component must be set, even one that SetOutput then drops.
void Parser::FinishOutputs(int line) {
    for (const OutParam& p : m_outParams) {
        const Variable& v = m_locals.at(p.name);
        for (int i = 0; i < v.width; ++i)
            if (v.c[static_cast<size_t>(i)] == kUnset) Fail(line, "out parameter '" + p.name + "' is not fully set");
        SetOutput(p.semantic, v.c, v.width, line);
    }
}

// ---- statements ----

void Parser::ParseStatement() {
    const ShaderToken& t = Peek();
    // Tested before the empty statement, so even a lone ';' after return is refused.
    if (m_returned) Fail(t.line, "found " + Quote(t) + " after return; return must be the last statement");
    if (Accept(";")) return;
    if (TypeWidth(t)) {
        ParseDeclaration();
    } else if (Is(t, "return")) {
        ParseReturn();
    } else if (t.kind == ShaderTokenKind::Identifier && m_locals.count(t.text)) {
        ParseAssignment();
    } else if (t.kind == ShaderTokenKind::Identifier && UnsupportedWord(t.text).empty() && !IsShaderIntrinsic(t.text) &&
               (Is(Peek(1), "=") || Is(Peek(1), ".") || Is(Peek(1), "+=") || Is(Peek(1), "-=") || Is(Peek(1), "*=") ||
                Is(Peek(1), "/="))) {
        // The statement looks like an assignment, but its target is no local. Globals and unknown
        // names get different messages.
        const bool global = std::any_of(m_constants.begin(), m_constants.end(), [&](const Constant& c) { return c.name == t.text; }) ||
                            std::any_of(m_samplers.begin(), m_samplers.end(), [&](const auto& s) { return s.first == t.text; });
        Fail(t.line, global ? "'" + t.text + "' is global and cannot be assigned" : "'" + t.text + "' is not declared");
    } else {
        Found(t, "a declaration, an assignment or return");
    }
}

void Parser::ParseDeclaration() {
    const int width = *TypeWidth(Next());
    do {
        const ShaderToken& nameTok = Peek();
        ExpectName("a variable name");
        if (m_locals.count(nameTok.text)) Fail(nameTok.line, "'" + nameTok.text + "' is already declared");
        DeclareGlobal(nameTok);
        Variable v{width};
        if (Accept("=")) {
            const int line = Peek().line;
            v.c = m_ops.Convert(ParseExpression(), width, "'" + nameTok.text + "'", line);
        }
        // Added after the initialiser, so 'float a = a;' does not see itself, while 'float a = 1,
        // b = a;' works.
        m_locals.emplace(nameTok.text, v);
    } while (Accept(","));
    Expect(";");
}

void Parser::ParseAssignment() {
    const ShaderToken& nameTok = Next();
    // ParseStatement comes here only for a name it found in m_locals, so at() succeeds.
    Variable& var = m_locals.at(nameTok.text);
    // mask[i] is the component that receives value i. With {2, 0} the first value goes to z and
    // the second to x. Without a '.' it covers the whole variable in order.
    std::vector<int> mask;
    if (Accept(".")) {
        const int line = Peek().line;
        mask = m_ops.WriteMask(SwizzleText(), var.width, line);
    } else {
        for (int i = 0; i < var.width; ++i) mask.push_back(i);
    }
    const ShaderToken& opTok = Peek();
    if (!(Is(opTok, "=") || Is(opTok, "+=") || Is(opTok, "-=") || Is(opTok, "*=") || Is(opTok, "/=")))
        Found(opTok, "'=' or a compound assignment");
    Next();
    const int line = Peek().line;
    ShaderValue value = ParseExpression();
    if (!Is(opTok, "=")) {
        // A compound assignment becomes a plain one: for 'v.xy += e' the current x and y form the
        // left operand, '+' is cut from '+=', and the result is stored through the same mask.
        ShaderValue current;
        current.kind = ShaderKind::Float;
        current.width = static_cast<int>(mask.size());
        current.name = nameTok.text;
        for (size_t i = 0; i < mask.size(); ++i) current.c[i] = var.c[static_cast<size_t>(mask[i])];
        value = m_ops.Binary(opTok.text.substr(0, 1), current, value, opTok.line);
    }
    const std::string what = "'" + nameTok.text + (mask.size() != static_cast<size_t>(var.width) ? "." : "") + "'";
    const auto c = m_ops.Convert(value, static_cast<int>(mask.size()), what, line);
    // The right side is complete in c before any component changes, so 'v.xy = v.yx' swaps the
    // two.
    for (size_t i = 0; i < mask.size(); ++i) var.c[static_cast<size_t>(mask[i])] = c[i];
    Expect(";");
}

void Parser::ParseReturn() {
    const ShaderToken& ret = Next();
    const char* name = m_function->stage == ShaderStage::Pixel ? "PS" : "VS";
    if (m_returnWidth == 0) {
        if (!Is(Peek(), ";")) Fail(Peek().line, std::string(name) + " returns nothing; found a value after return");
    } else {
        const int line = Peek().line;
        const auto c = m_ops.Convert(ParseExpression(), m_returnWidth, "the return value", line);
        SetOutput(*m_returnSemantic, c, m_returnWidth, line);
    }
    Expect(";");
    m_returned = true;
    // Runs after the value has been parsed and before the closing brace; ParseFunction sees
    // m_returned and does not collect a second time.
    FinishOutputs(ret.line);
}

// ---- expressions ----

ShaderValue Parser::ParseExpression() {
    ShaderValue e = ParseTernary();
    const ShaderToken& t = Peek();
    // Whatever no level below consumed ends the expression. Naming these operators here beats a
    // message about a missing ';' from the caller.
    for (const char* op : {"&&", "||", "&", "|", "^", "%", "!", "~", "++", "--"})
        if (Is(t, op)) Fail(t.line, "operator '" + t.text + "' is not supported");
    return e;
}

ShaderValue Parser::ParseTernary() {
    // Parentheses, arguments and constructor values all reach this method through ParseExpression,
    // so a guard here counts their nesting too.
    DepthGuard guard(*this);
    ShaderValue cond = ParseEquality();
    if (!Is(Peek(), "?")) return cond;
    const int line = Next().line;
    if (cond.kind != ShaderKind::Bool) Fail(line, "the condition of ?: must be a comparison, found " + ShaderTypeName(cond));
    const ShaderValue a = ParseExpression();
    Expect(":");
    // The last operand is parsed by this same method, so a ? b : c ? d : e groups as a ? b : (c ?
    // d : e). Both choices have been built before Choose combines them; nothing jumps.
    return m_ops.Choose(cond, a, ParseTernary(), line);
}

// The loosest binary level: a == b < c groups as a == (b < c).
ShaderValue Parser::ParseEquality() {
    ShaderValue l = ParseRelational();
    while (Is(Peek(), "==") || Is(Peek(), "!=")) {
        const ShaderToken& op = Next();
        l = m_ops.Compare(op.text, l, ParseRelational(), op.line);
    }
    return l;
}

ShaderValue Parser::ParseRelational() {
    ShaderValue l = ParseAdditive();
    while (Is(Peek(), "<") || Is(Peek(), ">") || Is(Peek(), "<=") || Is(Peek(), ">=")) {
        const ShaderToken& op = Next();
        l = m_ops.Compare(op.text, l, ParseAdditive(), op.line);
    }
    return l;
}

// Loops rather than recursing on the right, so equal operators group from the left: 8 - 3 - 2 is
// (8 - 3) - 2 = 3.
ShaderValue Parser::ParseAdditive() {
    ShaderValue l = ParseMultiplicative();
    while (Is(Peek(), "+") || Is(Peek(), "-")) {
        const ShaderToken& op = Next();
        l = m_ops.Binary(op.text, l, ParseMultiplicative(), op.line);
    }
    return l;
}

// Called for each operand of a sum, which makes it bind tighter: in 2 + 3 * 4 the product is
// complete before the sum is built, giving 14.
ShaderValue Parser::ParseMultiplicative() {
    ShaderValue l = ParseUnary();
    while (Is(Peek(), "*") || Is(Peek(), "/")) {
        const ShaderToken& op = Next();
        l = m_ops.Binary(op.text, l, ParseUnary(), op.line);
    }
    return l;
}

ShaderValue Parser::ParseUnary() {
    const ShaderToken& t = Peek();
    if (Is(t, "-") || Is(t, "+")) {
        // Signs recurse without passing through ParseTernary, so a long row of them needs its own
        // guard.
        DepthGuard guard(*this);
        Next();
        // The operand includes any swizzle, so -v.x negates v.x. A '+' takes the same path, with
        // its text telling the two apart.
        return m_ops.Negate(ParseUnary(), t.text, t.line);
    }
    for (const char* op : {"!", "~", "++", "--"})
        if (Is(t, op)) Fail(t.line, "operator '" + t.text + "' is not supported");
    return ParsePostfix();
}

ShaderValue Parser::ParsePostfix() {
    // Looping lets swizzles follow one another, as in v.xyz.x, each applied to the result of the
    // one before.
    ShaderValue e = ParsePrimary();
    for (;;) {
        if (Accept(".")) {
            const int line = Peek().line;
            e = m_ops.Swizzle(e, SwizzleText(), line);
        } else if (Is(Peek(), "[")) {
            Fail(Peek().line, "indexing with [] is not supported");
        } else {
            return e;
        }
    }
}

ShaderValue Parser::ParsePrimary() {
    const ShaderToken& t = Peek();
    if (t.kind == ShaderTokenKind::Number) {
        Next();
        return m_ops.Literal(t.value);
    }
    if (Is(t, "(")) {
        Next();
        // A type directly followed by ')' can only be a cast such as (float4)x; a constructor in
        // parentheses has '(' after the type.
        if (TypeWidth(Peek()) && Is(Peek(1), ")"))
            Fail(t.line, "casts are not supported; use a constructor such as float4(...)");
        ShaderValue e = ParseExpression();
        Expect(")");
        return e;
    }
    if (t.kind != ShaderTokenKind::Identifier) Found(t, "an expression");
    if (TypeWidth(t)) return ParseConstructor(Next());
    // Only intrinsics can be called, so PS and VS cannot call each other.
    if (Is(Peek(1), "(")) {
        if (!IsShaderIntrinsic(t.text)) {
            const std::string why = UnsupportedWord(t.text);
            Fail(t.line, why.empty() ? "'" + t.text + "' is not a supported function" : why);
        }
        return ParseCall(Next());
    }
    Next();
    ShaderValue e;
    e.name = t.text;
    if (auto it = m_locals.find(t.text); it != m_locals.end()) {
        e.width = it->second.width;
        // Copies the values held now, so a later assignment to the variable does not alter an
        // expression already built from it.
        e.c = it->second.c;
        return e;
    }
    for (size_t i = 0; i < m_constants.size(); ++i)
        if (m_constants[i].name == t.text) {
            e.width = m_constants[i].width;
            // Names the constant by its number and component; the register is decided in Finish,
            // once it is known which constants the entry reads.
            for (int k = 0; k < e.width; ++k) e.c[static_cast<size_t>(k)] = m_ops.builder->Constant(static_cast<int>(i), k);
            return e;
        }
    for (const auto& [name, stage] : m_samplers)
        if (name == t.text) {
            e.kind = ShaderKind::Sampler;
            e.width = 1;
            e.stage = stage;
            return e;
        }
    // These words cannot be names, so they are reported as unexpected here rather than as
    // undeclared.
    if (!UnsupportedWord(t.text).empty() || t.text == "return" || t.text == "uniform" || t.text == "in" ||
        t.text == "out" || t.text == "void" || t.text == "sampler2D")
        Found(t, "an expression");
    Fail(t.line, "'" + t.text + "' is not declared");
}

// Lays the components of its arguments end to end: float4(v.xy, 0, 1) takes 2 + 1 + 1. The count
// must be exact, so float4(1) is refused and is not spread over four components.
ShaderValue Parser::ParseConstructor(const ShaderToken& type) {
    const int width = *TypeWidth(type);
    Expect("(");
    std::vector<Value> values;
    if (!Is(Peek(), ")")) {
        do {
            const int line = Peek().line;
            const ShaderValue e = ParseExpression();
            m_ops.RequireVector(e, type.text + "()", line);
            m_ops.Use(e, line);
            values.insert(values.end(), e.c.begin(), e.c.begin() + e.width);
            // No type holds more than this, so reading on is pointless. The count check below then
            // fails before anything is copied into e.c.
            if (values.size() > kShaderMatrix) break;
        } while (Accept(","));
    }
    if (values.size() != static_cast<size_t>(width))
        Fail(type.line, type.text + "() needs " + std::to_string(width) + " values, found " + std::to_string(values.size()));
    Expect(")");
    ShaderValue e;
    e.width = width;
    std::copy(values.begin(), values.end(), e.c.begin());
    return e;
}

ShaderValue Parser::ParseCall(const ShaderToken& nameTok) {
    Expect("(");
    std::vector<ShaderValue> args;
    if (!Is(Peek(), ")")) {
        do {
            args.push_back(ParseExpression());
        } while (args.size() <= 3 && Accept(","));
    }
    const int arity = ShaderIntrinsicArity(nameTok.text);
    // The loop above reads at most four arguments. A fifth leaves a ',' where ')' is wanted, so it
    // fails this test as well.
    if (args.size() != static_cast<size_t>(arity) || !Is(Peek(), ")"))
        Fail(nameTok.line, nameTok.text + "() takes " + std::to_string(arity) + (arity == 1 ? " argument" : " arguments"));
    Next();
    return m_ops.Call(nameTok.text, args, m_function && m_function->stage == ShaderStage::Pixel, nameTok.line);
}

// The letters after a '.', as a swizzle or write mask.
const std::string& Parser::SwizzleText() {
    const ShaderToken& t = Peek();
    if (t.kind != ShaderTokenKind::Identifier) Found(t, "a swizzle such as .xyz");
    return Next().text;
}

// Hands out registers in the order ConstantsRead gives, to the constants it lists alone. A matrix
// takes four and anything else one: a float4x4, a float3 and a float get 0, 4 and 5, and next ends
// at 6.
ParsedShader Parser::Finish(std::string_view entry) {
    const auto it = m_functions.find(std::string(entry));
    if (it == m_functions.end()) throw ShaderCompileError{"the source has no entry point " + std::string(entry)};
    Function& f = *it->second;
    const std::vector<int> read = f.builder->ConstantsRead(f.outputs);
    ParsedShader out;
    // Indexed by declaration, not by register; -1 stays for a constant this entry does not read.
    std::vector<int> regs(m_constants.size(), -1), columns(m_constants.size(), 1);
    int next = 0;
    for (int i : read) {
        const Constant& c = m_constants[static_cast<size_t>(i)];
        ShaderConstantInfo info{c.name, c.width == kShaderMatrix ? 4 : 1, c.width == kShaderMatrix ? 4 : c.width, c.defaults, next};
        regs[static_cast<size_t>(i)] = next;
        columns[static_cast<size_t>(i)] = info.columns;
        next += info.rows;
        out.constants.push_back(std::move(info));
    }
    if (next > kShaderConstantCount)
        throw ShaderCompileError{"the constants " + std::string(entry) + " reads need " + std::to_string(next) +
                           " registers; the device has " + std::to_string(kShaderConstantCount)};
    out.code = f.builder->Finish(f.outputs, regs, columns);
    return out;
}

}  // namespace

// Case counts here, unlike in semantics. On false, stage is left as it was, so test the result
// before using it.
bool ShaderStageOf(std::string_view entry, ShaderStage& stage) {
    if (entry == "PS") stage = ShaderStage::Pixel;
    else if (entry == "VS") stage = ShaderStage::Vertex;
    else return false;
    return true;
}

namespace {

// The size is checked before any token is made, for both callers alike.
bool ReadTokens(std::string_view source, std::vector<ShaderToken>& tokens, std::string& error) {
    if (source.size() > kMaxSource) {
        error = "the source is " + std::to_string(source.size()) + " bytes; at most " + std::to_string(kMaxSource) + " are read";
        return false;
    }
    return LexShader(source, tokens, error);
}

}  // namespace

// A function PS or VS outside every body, however the blanks and line breaks around its name fall.
ShaderEntries FindShaderEntries(std::string_view source) {
    ShaderEntries out;
    std::vector<ShaderToken> tokens;
    if (!ReadTokens(source, tokens, out.error)) return out;
    int depth = 0;
    // Stops before the last token so that tokens[i + 1] exists.
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        const ShaderToken& t = tokens[i];
        // Braces are counted before the name test, so inside a body, where depth is at least 1, a
        // PS followed by '(' is passed over.
        if (t.kind == ShaderTokenKind::Punct && (t.text == "{" || t.text == "}")) depth += t.text == "{" ? 1 : -1;
        if (depth != 0 || t.kind != ShaderTokenKind::Identifier || tokens[i + 1].text != "(") continue;
        ShaderStage stage;
        if (ShaderStageOf(t.text, stage)) (stage == ShaderStage::Pixel ? out.pixel : out.vertex) = true;
    }
    if (!out.pixel && !out.vertex) out.error = "the source defines neither entry point, PS nor VS";
    return out;
}

// The whole source is parsed whichever entry is wanted, so a mistake in VS also fails a request
// for PS. out is assigned only on success. Exceptions of other types, such as a failed allocation,
// pass through to the caller.
bool ParseShader(std::string_view source, std::string_view entry, ParsedShader& out, std::string& error) {
    std::vector<ShaderToken> tokens;
    if (!ReadTokens(source, tokens, error)) return false;
    try {
        Parser parser(std::move(tokens));
        parser.ParseProgram();
        out = parser.Finish(entry);
        return true;
    } catch (const ShaderCompileError& e) {
        error = e.text;
        return false;
    }
}

}  // namespace platform::sw3d
