/*
 * Turns shader source into a runnable pixel or vertex program and the table that ties its
 * constants to device registers. CompileShader checks the entry and profile, lets ParseShader
 * produce the operation list, then moves that list into a program object. Its Run or RunSpan lays
 * the inputs out in ShaderInput order and hands them to the shader machine. The table keeps no
 * device: SetDefaults and SetValue are given one and both go through Write, so defaults reach the
 * registers only once SetDefaults is called.
 */
#include "platform/sw3d/ShaderCompiler.h"

#include <algorithm>
#include <cstring>

#include "platform/sw3d/ShaderMachine.h"
#include "platform/sw3d/ShaderParser.h"

namespace platform::sw3d {

// A friend of the table, so it can fill private fields that have no public setter. The order
// pushed here fixes the handles.
struct ShaderConstantTableBuilder {
    static ShaderConstantTable Make(bool pixel, const std::vector<ShaderConstantInfo>& infos) {
        ShaderConstantTable t;
        t.m_pixel = pixel;
        for (const ShaderConstantInfo& i : infos) t.m_constants.push_back({i.name, i.rows, i.columns, i.reg, i.defaults});
        return t;
    }
};

namespace {

class CompiledPixelProgram final : public PixelProgram {
public:
    explicit CompiledPixelProgram(ShaderCode code) : m_code(std::move(code)) {
        // Relies on the numbering of ShaderInput: 0 to 3 are diffuse, 4 and 5 the first texture
        // coordinates. So kInTex0V (5) sets kReadsTex0 and kInTex1U (6) falls through to
        // kReadsTex1.
        for (ShaderInput in : m_code.inputs) {
            if (in <= kInDiffuseA) m_reads |= kReadsDiffuse;
            else if (in <= kInTex0V) m_reads |= kReadsTex0;
            else m_reads |= kReadsTex1;
        }
    }
    void Run(const PixelInput& in, const ShaderConstants& constants, const TextureSampler& sampler,
             float rgba[4]) const override {
        const float inputs[kShaderInputCount] = {in.diffuse[0], in.diffuse[1], in.diffuse[2], in.diffuse[3],
                                                 in.tex[0][0],  in.tex[0][1],  in.tex[1][0],  in.tex[1][1]};
        RunShaderOnce(m_code, inputs, constants, &sampler, rgba);
    }
    void RunSpan(const PixelSpan& in, const ShaderConstants& constants, const TextureSampler& sampler,
                 float* const rgba[4]) const override {
        // Same order as ShaderInput. The three position entries are left out and so are null; a
        // pixel entry's code must not list them as inputs.
        const float* inputs[kShaderInputCount] = {in.diffuse[0], in.diffuse[1], in.diffuse[2], in.diffuse[3],
                                                  in.tex[0][0],  in.tex[0][1],  in.tex[1][0],  in.tex[1][1]};
        RunShaderSpan(m_code, inputs, in.same, in.count, constants, sampler, rgba, in.vectorWidth);
    }
    uint32_t Reads() const override { return m_reads; }

private:
    ShaderCode m_code;
    uint32_t m_reads = 0;
};

class CompiledVertexProgram final : public VertexProgram {
public:
    explicit CompiledVertexProgram(ShaderCode code) : m_code(std::move(code)) {}
    void Run(const VertexInput& in, const ShaderConstants& constants, VertexOutput& out) const override {
        float inputs[kShaderInputCount] = {in.diffuse[0], in.diffuse[1], in.diffuse[2], in.diffuse[3],
                                           in.tex[0][0],  in.tex[0][1],  in.tex[1][0],  in.tex[1][1],
                                           in.position[0], in.position[1], in.position[2]};
        float o[kShaderOutputCount];
        // The null sampler holds because tex2D is for PS only. o starts uninitialised and relies
        // on a vertex entry having all twelve outputs.
        RunShaderOnce(m_code, inputs, constants, nullptr, o);
        std::copy(o + kOutColorR, o + kOutColorR + 4, out.diffuse);
        std::copy(o + kOutPositionX, o + kOutPositionX + 4, out.position);
        std::copy(o + kOutTex0U, o + kOutTex0U + 2, out.tex[0]);
        std::copy(o + kOutTex1U, o + kOutTex1U + 2, out.tex[1]);
    }

private:
    ShaderCode m_code;
};

}  // namespace

ShaderConstantHandle ShaderConstantTable::Find(std::string_view name) const {
    // The handle is the index in this table, so it means nothing to the table of another compiled
    // entry.
    for (size_t i = 0; i < m_constants.size(); ++i)
        if (m_constants[i].name == name) return static_cast<ShaderConstantHandle>(i);
    return kNoShaderConstant;
}

Result ShaderConstantTable::Write(Device& device, const Constant& c, const float* values, size_t count) const {
    float regs[4][4] = {};
    // Each row starts a new register: value 6 of a four-column matrix lands in regs[1][2], while a
    // float3 fills regs[0][0..2] and leaves the fourth component 0.
    for (size_t i = 0; i < count; ++i) regs[i / static_cast<size_t>(c.columns)][i % static_cast<size_t>(c.columns)] = values[i];
    const uint32_t start = static_cast<uint32_t>(c.reg), rows = static_cast<uint32_t>(c.rows);
    return m_pixel ? device.SetPixelShaderConstantF(start, regs[0], rows) : device.SetVertexShaderConstantF(start, regs[0], rows);
}

Result ShaderConstantTable::SetDefaults(Device& device) const {
    // Stops at the first failure; constants written before it keep their new values.
    for (const Constant& c : m_constants)
        if (const Result r = Write(device, c, c.defaults.data(), c.defaults.size()); Failed(r)) return r;
    return kOk;
}

bool ShaderConstantTable::SetValue(Device& device, ShaderConstantHandle handle, const void* bytes, size_t size) const {
    if (handle < 0 || static_cast<size_t>(handle) >= m_constants.size() || !bytes) return false;
    const Constant& c = m_constants[static_cast<size_t>(handle)];
    // The size of the defaults is the constant's capacity, so one with four floats takes 4, 8, 12
    // or 16 bytes. This cap also keeps the copy below within values, as the largest type holds 16
    // floats.
    if (size == 0 || size % sizeof(float) != 0 || size > c.defaults.size() * sizeof(float)) return false;
    float values[16];
    std::memcpy(values, bytes, size);
    return !Failed(Write(device, c, values, size / sizeof(float)));
}

CompiledShader CompileShader(std::string_view source, std::string_view entry, std::string_view profile) {
    CompiledShader out;
    ShaderStage stage;
    if (!ShaderStageOf(entry, stage)) {
        out.error = "entry point '" + std::string(entry) + "' is not supported; PS and VS are";
        return out;
    }
    const bool pixel = stage == ShaderStage::Pixel;
    if (profile != "ps_2_0" && profile != "vs_2_0") {
        out.error = "profile '" + std::string(profile) + "' is not supported; ps_2_0 and vs_2_0 are";
        return out;
    }
    // The profile is one of the two known names by now, so one comparison settles both stages: PS
    // with vs_2_0 gives false against true and is refused.
    if ((profile == "ps_2_0") != pixel) {
        out.error = "entry point " + std::string(entry) + " needs profile " + (pixel ? "ps_2_0" : "vs_2_0");
        return out;
    }
    ParsedShader parsed;
    // ParseShader writes its message straight into out.error, and both program references are
    // still unset here.
    if (!ParseShader(source, entry, parsed, out.error)) return out;
    out.constants = ShaderConstantTableBuilder::Make(pixel, parsed.constants);
    if (pixel)
        out.pixel = Ref<PixelProgram>(new CompiledPixelProgram(std::move(parsed.code)));
    else
        out.vertex = Ref<VertexProgram>(new CompiledVertexProgram(std::move(parsed.code)));
    return out;
}

}  // namespace platform::sw3d
