#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sw3d/ShaderCompiler.h"

// One stage of a shader program: its source, and while created the compiled program, its constant
// table and a reference on the device. Constants set by name are kept, so that a stage compiled
// again for a rebuilt device gets them back.
class ShaderStage {
public:
    explicit ShaderStage(std::string source) : m_source(std::move(source)) {}
    virtual ~ShaderStage();
    ShaderStage(const ShaderStage&) = delete;
    ShaderStage& operator=(const ShaderStage&) = delete;

    virtual void Create();
    virtual void Release();
    virtual void Apply();

    // Only while the stage has a constant table; a name the table lacks does nothing.
    void SetConstant(const std::string& name, const void* data, size_t size);
    bool IsCreated() const { return m_created; }
    bool HasConstantTable() const { return m_hasTable; }

protected:
    // Compiles the entry for the device under the lock; false when there is no device or the text
    // does not compile (the error is reported once per stage).
    bool Compile(std::string_view entry, std::string_view profile, platform::sw3d::CompiledShader& out);
    // After a successful compile: keeps the table and finds every stored constant in it again.
    void AdoptConstants(platform::sw3d::ShaderConstantTable table);

    platform::sw3d::Device* m_device = nullptr;

private:
    struct StoredConstant {
        std::vector<uint8_t> bytes;
        std::string name;
    };

    std::string m_source;
    platform::sw3d::ShaderConstantTable m_table;
    bool m_hasTable = false;
    bool m_created = false;
    bool m_errorReported = false;
    std::map<platform::sw3d::ShaderConstantHandle, StoredConstant> m_constants;
};

class PixelShader final : public ShaderStage {
public:
    using ShaderStage::ShaderStage;
    void Create() override;
    void Release() override;
    void Apply() override;

private:
    platform::sw3d::Ref<platform::sw3d::PixelProgram> m_program;
};

class VertexShader final : public ShaderStage {
public:
    using ShaderStage::ShaderStage;
    void Create() override;
    void Release() override;
    void Apply() override;

private:
    platform::sw3d::Ref<platform::sw3d::VertexProgram> m_program;
};

// A pixel and a vertex stage from one source text, each present when the text has its entry point.
// Registered with the device layer, which releases its device objects when the device goes and
// deletes it when the layer ends; it compiles again on its next selection.
class ShaderProgram {
public:
    ShaderProgram(std::string name, const std::string& source);
    ~ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    void Select();
    void SetConstant(const std::string& name, const void* data, size_t size);
    void SetFloat(const std::string& name, float value) { SetConstant(name, &value, sizeof value); }
    void CreateDeviceObjects();
    void ReleaseDeviceObjects();

    const std::string& Name() const { return m_name; }
    bool IsCreated() const { return m_created; }
    ShaderStage* PixelStage() const { return m_pixel.get(); }
    ShaderStage* VertexStage() const { return m_vertex.get(); }

private:
    std::unique_ptr<PixelShader> m_pixel;
    std::unique_ptr<VertexShader> m_vertex;
    platform::sw3d::Device* m_device = nullptr;  // referenced while created
    bool m_created = false;
    std::string m_name;
};

// A new program from "properties/" + name + ".hlsl"; null when shaders are unavailable (the file is
// not read then) or the file is missing or empty.
[[nodiscard]] ShaderProgram* LoadShader(const std::string& name);
// The text of "properties/" + file, read once and kept.
std::string ReadShaderSource(const std::string& file);
// The selected program, null when none is.
ShaderProgram* CurrentShaderProgram();
void DisableShaders();
// Gives the selected program's vertex stage the projection of the current render target.
void UpdateShaderProjection();
// Compile errors wait until no device lock is held, so that no box shows while drawing waits; the
// device layer's flush and every load pass them to the application's message hook.
void ShowPendingShaderErrors();
