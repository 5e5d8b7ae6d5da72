/*
 * Turns typed shader operands into builder operations, one scalar component at a time, and rejects
 * operands that do not fit together. Operators and intrinsics follow one path: check the kinds,
 * check that every component read has been set, agree on a result width, then emit an operation
 * per component. Results are new ShaderValues holding the builder's value handles, so calls nest
 * and the output of one can be an operand of the next. Errors leave as exceptions from ShaderFail,
 * with no result returned. The builder pointer must be set before anything that makes literals or
 * code is called.
 */
#include "platform/sw3d/ShaderValues.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <string_view>

namespace platform::sw3d {
namespace {

using Value = ShaderBuilder::Value;
constexpr Value kUnset = ShaderBuilder::kUnset;

size_t At(const ShaderValue& v, int i) { return static_cast<size_t>(v.width == 1 ? 0 : i); }  // a float widens

// Maps each intrinsic to its argument count. A new intrinsic needs an entry here and a branch in
// Call, ahead of the lerp code at its end.
const std::map<std::string, int> kIntrinsics = {
    {"lerp", 3}, {"saturate", 1}, {"clamp", 3}, {"min", 2}, {"max", 2}, {"abs", 1}, {"dot", 2},
    {"mul", 2},  {"pow", 2},      {"sqrt", 1},  {"frac", 1}, {"step", 2}, {"tex2D", 2}};

}  // namespace

// Callers count on this never returning: Combine, for one, has no return statement after its
// failure case.
void ShaderFail(int line, const std::string& text) {
    throw ShaderCompileError{"line " + std::to_string(line) + ": " + text};
}

std::string ShaderTypeName(ShaderKind kind, int width) {
    if (kind == ShaderKind::Bool) return "a comparison";
    if (kind == ShaderKind::Sampler) return "sampler2D";
    if (width == kShaderMatrix) return "float4x4";
    return width == 1 ? "float" : "float" + std::to_string(width);
}

std::string ShaderTypeName(const ShaderValue& v) { return ShaderTypeName(v.kind, v.width); }

bool IsShaderIntrinsic(const std::string& name) { return kIntrinsics.count(name) != 0; }

// The name must have passed IsShaderIntrinsic; for an unknown one, at() throws std::out_of_range,
// which is not a ShaderCompileError.
int ShaderIntrinsicArity(const std::string& name) { return kIntrinsics.at(name); }

ShaderValue ShaderValueOps::Literal(float f) const {
    ShaderValue v;
    v.c[0] = builder->Literal(f);
    return v;
}

// Puts one scalar operation into the builder and charges the size limit to the source line that
// asked for it. Operands the operation does not take stay kUnset.
Value ShaderValueOps::Emit(ShaderOpCode code, int line, Value a, Value b, Value c) {
    const Value v = builder->Op(code, a, b, c);
    if (builder->Full()) ShaderFail(line, "the program needs more than " + std::to_string(ShaderBuilder::kMaxOps) + " operations");
    return v;
}

// A negative width checks the whole value. Variables may be set component by component, so one
// component can be unset while its neighbours are usable.
void ShaderValueOps::Use(const ShaderValue& v, int line, int width) const {
    const int n = width < 0 ? v.width : width;
    for (int i = 0; i < n; ++i)
        if (v.c[static_cast<size_t>(i)] == kUnset)
            ShaderFail(line, "'" + (v.name.empty() ? std::string("a value") : v.name) + "' is used before it is set");
}

// The kind is tested before the width, so the width only has a say for Float values. Mul and
// Convert, which do accept matrices, call this just for the other kinds, where it always fails.
void ShaderValueOps::RequireVector(const ShaderValue& v, const std::string& what, int line) const {
    if (v.kind == ShaderKind::Bool) ShaderFail(line, "a comparison can only be the condition of ?:");
    if (v.kind == ShaderKind::Sampler) ShaderFail(line, "sampler '" + v.name + "' can only be read with tex2D");
    if (v.width == kShaderMatrix) ShaderFail(line, "float4x4 cannot be used in " + what + "; only mul() takes a matrix");
}

// Equal widths stay as they are and a float adapts to the other side: float with float3 gives 3,
// while float2 with float3 fails.
int ShaderValueOps::Combine(const ShaderValue& a, const ShaderValue& b, const std::string& what, int line) const {
    if (a.width == b.width || b.width == 1) return a.width;
    if (a.width == 1) return b.width;
    ShaderFail(line, "cannot combine " + ShaderTypeName(a) + " and " + ShaderTypeName(b) + " in " + what);
}

// The width element-wise arguments make together, as in arithmetic.
int ShaderValueOps::CombineAll(const std::vector<const ShaderValue*>& args, const std::string& what, int line) const {
    // The default shape is a float of width 1, which combines with anything, so it is a neutral
    // start. Arguments float, float3, float take the width through 1, 3 and 3.
    ShaderValue shape;
    for (const ShaderValue* a : args) {
        RequireVector(*a, what, line);
        Use(*a, line);
        shape.width = Combine(shape, *a, what, line);
    }
    return shape.width;
}

std::array<Value, kShaderMatrix> ShaderValueOps::Convert(const ShaderValue& v, int width, const std::string& what,
                                                          int line) const {
    if (v.kind != ShaderKind::Float) RequireVector(v, what, line);
    // A matrix converts only to a matrix, so not even a float widens to one. Otherwise float3 to
    // float2 drops z, float to float4 repeats its value, and float3 to float4 fails.
    if ((width == kShaderMatrix) != (v.width == kShaderMatrix) || (v.width < width && v.width != 1))
        ShaderFail(line, "cannot assign " + ShaderTypeName(v) + " to " + what + " of type " +
                             ShaderTypeName(ShaderKind::Float, width));
    // Just the components that survive need to be set: a float4 with only x and y written can
    // still be assigned to a float2.
    Use(v, line, std::min(v.width, width));
    std::array<Value, kShaderMatrix> out{};
    for (int i = 0; i < width; ++i) out[static_cast<size_t>(i)] = v.c[At(v, i)];
    return out;
}

// Picks components by copying handles, so no code is emitted. Unset components are copied too, and
// the variable's name goes with them so that a later Use can report it.
ShaderValue ShaderValueOps::Swizzle(const ShaderValue& v, const std::string& s, int line) const {
    RequireVector(v, "a swizzle", line);
    const bool xyzw = s.find_first_not_of("xyzw") == std::string::npos;
    const bool rgba = s.find_first_not_of("rgba") == std::string::npos;
    // Letters must all come from one set, so '.xg' fails both tests.
    if (s.size() > 4 || (!xyzw && !rgba)) ShaderFail(line, "'." + s + "' is not a swizzle (up to four of xyzw or of rgba)");
    ShaderValue r;
    r.width = static_cast<int>(s.size());
    r.name = v.name;
    for (size_t i = 0; i < s.size(); ++i) {
        const int k = static_cast<int>((xyzw ? std::string_view("xyzw") : std::string_view("rgba")).find(s[i]));
        // On a float2, 'z' is index 2 and is refused. A float has just index 0, so '.xxx' turns it
        // into a float3.
        if (k >= v.width) ShaderFail(line, "'." + s + "' reads past the end of " + ShaderTypeName(v));
        r.c[i] = v.c[static_cast<size_t>(k)];
    }
    return r;
}

// Gives component indices in the order written, so '.zx' is {2, 0}.
std::vector<int> ShaderValueOps::WriteMask(const std::string& text, int width, int line) const {
    if (width == kShaderMatrix) ShaderFail(line, "write masks of float4x4 are not supported");
    ShaderValue whole;
    whole.width = width;
    // The result is dropped; the call is made for its checks. Swizzle does not look at whether
    // components are set, so a blank value of the right width will do.
    Swizzle(whole, text, line);  // the same letters and limits
    std::vector<int> mask;
    for (char ch : text) {
        const size_t xyzw = std::string_view("xyzw").find(ch);
        const int i = static_cast<int>(xyzw != std::string_view::npos ? xyzw : std::string_view("rgba").find(ch));
        // Reading '.xx' is fine, but as a target it would give one component two values.
        if (std::find(mask.begin(), mask.end(), i) != mask.end())
            ShaderFail(line, "write mask '." + text + "' names a component twice");
        mask.push_back(i);
    }
    return mask;
}

// For any operator but '-' the operand passes through without code. The name is cleared because
// the result is no longer the variable itself.
ShaderValue ShaderValueOps::Negate(const ShaderValue& v, const std::string& op, int line) {
    RequireVector(v, "unary '" + op + "'", line);
    Use(v, line);
    ShaderValue r = v;
    r.name.clear();
    if (op == "-")
        for (int i = 0; i < r.width; ++i) r.c[static_cast<size_t>(i)] = Emit(ShaderOpCode::Neg, line, v.c[static_cast<size_t>(i)]);
    return r;
}

ShaderValue ShaderValueOps::Binary(const std::string& op, const ShaderValue& l, const ShaderValue& r, int line) {
    const std::string what = "'" + op + "'";
    RequireVector(l, what, line);
    RequireVector(r, what, line);
    Use(l, line);
    Use(r, line);
    const int width = Combine(l, r, what, line);
    // Whatever is not +, - or * becomes a division, so the caller must pass only the four
    // operators.
    const ShaderOpCode code = op == "+" ? ShaderOpCode::Add : op == "-" ? ShaderOpCode::Sub
                            : op == "*" ? ShaderOpCode::Mul : ShaderOpCode::Div;
    ShaderValue e;
    e.width = width;
    for (int i = 0; i < width; ++i) e.c[static_cast<size_t>(i)] = Emit(code, line, l.c[At(l, i)], r.c[At(r, i)]);
    return e;
}

// The result has kind Bool and one component per compared pair. RequireVector refuses that kind,
// which keeps comparisons out of arithmetic.
ShaderValue ShaderValueOps::Compare(const std::string& op, const ShaderValue& l, const ShaderValue& r, int line) {
    const std::string what = "'" + op + "'";
    RequireVector(l, what, line);
    RequireVector(r, what, line);
    Use(l, line);
    Use(r, line);
    const int width = Combine(l, r, what, line);
    ShaderValue e;
    e.kind = ShaderKind::Bool;
    e.width = width;
    for (int i = 0; i < width; ++i) {
        Value a = l.c[At(l, i)], b = r.c[At(r, i)];
        ShaderOpCode code;
        if (op == "<") code = ShaderOpCode::Less;
        else if (op == "<=") code = ShaderOpCode::LessEqual;
        else if (op == "==") code = ShaderOpCode::Equal;
        else if (op == "!=") code = ShaderOpCode::NotEqual;
        else {
            // Negating a <= b instead would make the result true when an operand is NaN.
            std::swap(a, b);  // a > b is b < a, NaN included
            code = op == ">" ? ShaderOpCode::Less : ShaderOpCode::LessEqual;
        }
        e.c[static_cast<size_t>(i)] = Emit(code, line, a, b);
    }
    return e;
}

// Both alternatives are already code when they arrive here, so this selects between two finished
// values and skips no work.
ShaderValue ShaderValueOps::Choose(const ShaderValue& cond, const ShaderValue& a, const ShaderValue& b, int line) {
    if (cond.kind != ShaderKind::Bool)
        ShaderFail(line, "the condition of ?: must be a comparison, found " + ShaderTypeName(cond));
    RequireVector(a, "?:", line);
    RequireVector(b, "?:", line);
    Use(a, line);
    Use(b, line);
    int width = Combine(a, b, "?:", line);
    // A single condition picks whole vectors, and a wide one can pick between two floats: three
    // components choosing between floats give a float3. Three components with float2 values fail.
    if (cond.width != 1 && width != 1 && cond.width != width)
        ShaderFail(line, "a condition of " + std::to_string(cond.width) + " components cannot choose " +
                             ShaderTypeName(ShaderKind::Float, width) + " values");
    width = std::max(width, cond.width);
    ShaderValue r;
    r.width = width;
    for (int i = 0; i < width; ++i)
        r.c[static_cast<size_t>(i)] = Emit(ShaderOpCode::Select, line, cond.c[At(cond, i)], a.c[At(a, i)], b.c[At(b, i)]);
    return r;
}

// Applies one operation across the arguments, repeating floats as needed. It takes at most three,
// the number of operands Emit has.
ShaderValue ShaderValueOps::Each(ShaderOpCode code, const std::vector<const ShaderValue*>& args, const std::string& what,
                                 int line) {
    const int width = CombineAll(args, what, line);
    ShaderValue e;
    e.width = width;
    for (int i = 0; i < width; ++i) {
        Value v[3] = {kUnset, kUnset, kUnset};
        for (size_t k = 0; k < args.size(); ++k) v[k] = args[k]->c[At(*args[k], i)];
        e.c[static_cast<size_t>(i)] = Emit(code, line, v[0], v[1], v[2]);
    }
    return e;
}

// The meaning depends on the shapes: scaling if either side is a float, a dot product for two
// vectors, and matrix products otherwise.
ShaderValue ShaderValueOps::Mul(const ShaderValue& a, const ShaderValue& b, int line) {
    for (const ShaderValue* e : {&a, &b}) {
        if (e->kind != ShaderKind::Float) RequireVector(*e, "mul()", line);
        Use(*e, line);
    }
    const bool am = a.width == kShaderMatrix, bm = b.width == kShaderMatrix;
    ShaderValue r;
    // Sums left to right, as written out by hand.
    auto sum = [&](int n, auto term) {
        // Four terms become ((t0 + t1) + t2) + t3. Floating-point addition is not associative, so
        // regrouping could change the result.
        Value s = term(0);
        for (int k = 1; k < n; ++k) s = Emit(ShaderOpCode::Add, line, s, term(k));
        return s;
    };
    auto product = [&](Value x, Value y) { return Emit(ShaderOpCode::Mul, line, x, y); };
    if (!am && !bm) {
        if (a.width == 1 || b.width == 1) return Binary("*", a, b, line);
        if (a.width != b.width)
            ShaderFail(line, "mul() of " + ShaderTypeName(a) + " and " + ShaderTypeName(b) + " needs equal sizes");
        r.c[0] = sum(a.width, [&](int k) { return product(a.c[static_cast<size_t>(k)], b.c[static_cast<size_t>(k)]); });
        return r;
    }
    if ((am && !bm && b.width == 1) || (bm && !am && a.width == 1)) {
        const ShaderValue& m = am ? a : b;
        const Value s = am ? b.c[0] : a.c[0];
        r.width = kShaderMatrix;
        for (size_t i = 0; i < kShaderMatrix; ++i) r.c[i] = product(m.c[i], s);
        return r;
    }
    // With floats handled above, a lone non-matrix operand is a vector here, and it must match the
    // four rows or columns.
    if (am != bm && (am ? b.width : a.width) != 4)
        ShaderFail(line, "mul() of " + ShaderTypeName(a) + " and " + ShaderTypeName(b) + ": the vector needs 4 components");
    // Row 2, column 1 is component 2 * 4 + 1 = 9.
    auto at = [](const ShaderValue& m, int row, int col) { return m.c[static_cast<size_t>(row * 4 + col)]; };
    // Result component 1 uses column 1 of the matrix, components 1, 5, 9 and 13. With the operands
    // the other way round it uses row 1, components 4 to 7.
    if (!am) {  // row vector times matrix
        r.width = 4;
        for (int j = 0; j < 4; ++j)
            r.c[static_cast<size_t>(j)] = sum(4, [&](int i) { return product(a.c[static_cast<size_t>(i)], at(b, i, j)); });
    } else if (!bm) {  // matrix times column vector
        r.width = 4;
        for (int i = 0; i < 4; ++i)
            r.c[static_cast<size_t>(i)] = sum(4, [&](int j) { return product(at(a, i, j), b.c[static_cast<size_t>(j)]); });
    } else {
        // Each of the 16 results takes four products and three sums, so one matrix product makes
        // 112 calls to Emit.
        r.width = kShaderMatrix;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                r.c[static_cast<size_t>(i * 4 + j)] = sum(4, [&](int k) { return product(at(a, i, k), at(b, k, j)); });
    }
    return r;
}

// Arguments are indexed without a size check, so the caller must first match their number to
// ShaderIntrinsicArity. A name that no branch matches is compiled as lerp.
ShaderValue ShaderValueOps::Call(const std::string& name, const std::vector<ShaderValue>& args, bool inPixelEntry,
                                 int line) {
    const ShaderValue zero = Literal(0.0f), one = Literal(1.0f);
    const std::string what = name + "()";
    if (name == "tex2D") {
        if (!inPixelEntry) ShaderFail(line, "tex2D can only be used in PS");
        if (args[0].kind != ShaderKind::Sampler)
            ShaderFail(line, "the first argument of tex2D must be a sampler2D, found " + ShaderTypeName(args[0]));
        RequireVector(args[1], what, line);
        if (args[1].width != 2) ShaderFail(line, "tex2D needs float2 coordinates, found " + ShaderTypeName(args[1]));
        Use(args[1], line);
        const auto rgba = builder->Sample(args[0].stage, args[1].c[0], args[1].c[1]);
        // Sample goes to the builder directly, not through Emit, so the limit is checked again
        // here.
        if (builder->Full()) ShaderFail(line, "the program needs more than " + std::to_string(ShaderBuilder::kMaxOps) + " operations");
        ShaderValue e;
        e.width = 4;
        std::copy(rgba.begin(), rgba.end(), e.c.begin());
        return e;
    }
    if (name == "mul") return Mul(args[0], args[1], line);
    if (name == "dot") {
        const int width = CombineAll({&args[0], &args[1]}, what, line);
        // Mul would treat a float beside a vector as scaling, so the float is first spread to full
        // width: dot(2, (1, 2, 3)) becomes 2 + 4 + 6 = 12.
        ShaderValue wide[2] = {args[0], args[1]};
        for (ShaderValue& w : wide) {
            for (int i = 1; i < width && w.width == 1; ++i) w.c[static_cast<size_t>(i)] = w.c[0];
            w.width = width;
        }
        return width == 1 ? Binary("*", wide[0], wide[1], line) : Mul(wide[0], wide[1], line);
    }
    if (name == "abs") return Each(ShaderOpCode::Abs, {&args[0]}, what, line);
    if (name == "sqrt") return Each(ShaderOpCode::Sqrt, {&args[0]}, what, line);
    if (name == "min") return Each(ShaderOpCode::Min, {&args[0], &args[1]}, what, line);
    if (name == "max") return Each(ShaderOpCode::Max, {&args[0], &args[1]}, what, line);
    if (name == "pow") return Each(ShaderOpCode::Pow, {&args[0], &args[1]}, what, line);
    // Subtracting the floor keeps the result non-negative for negative input: -0.25 has floor -1
    // and gives 0.75.
    if (name == "frac") {
        const ShaderValue f = Each(ShaderOpCode::Floor, {&args[0]}, what, line);
        return Each(ShaderOpCode::Sub, {&args[0], &f}, what, line);
    }
    if (name == "saturate") {
        const ShaderValue lo = Each(ShaderOpCode::Max, {&args[0], &zero}, what, line);
        return Each(ShaderOpCode::Min, {&lo, &one}, what, line);
    }
    if (name == "clamp") {
        // Checks all three arguments together before any code for the clamp is emitted.
        CombineAll({&args[0], &args[1], &args[2]}, what, line);
        // The upper bound is applied last and wins if the bounds cross: clamp(5, 8, 3) goes to 8
        // and then to 3.
        const ShaderValue lo = Each(ShaderOpCode::Max, {&args[0], &args[1]}, what, line);
        return Each(ShaderOpCode::Min, {&lo, &args[2]}, what, line);
    }
    if (name == "step") {  // step(edge, x): 1 where x >= edge
        // Each leaves the mask's kind as Float, so the second Each accepts it; a result of Compare
        // would be refused there.
        ShaderValue mask = Each(ShaderOpCode::LessEqual, {&args[0], &args[1]}, what, line);
        return Each(ShaderOpCode::Select, {&mask, &one, &zero}, what, line);
    }
    // lerp(a, b, t) = a + t (b - a)
    CombineAll({&args[0], &args[1], &args[2]}, what, line);
    // lerp(2, 10, 0.25) gives d = 8, td = 2 and the result 4.
    const ShaderValue d = Each(ShaderOpCode::Sub, {&args[1], &args[0]}, what, line);
    const ShaderValue td = Each(ShaderOpCode::Mul, {&args[2], &d}, what, line);
    return Each(ShaderOpCode::Add, {&args[0], &td}, what, line);
}

}  // namespace platform::sw3d
