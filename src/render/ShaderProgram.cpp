/*
 * Compiles shader text into pixel and vertex stages, binds them to the device and restores their
 * constants after a rebuild. LoadShader gets the text through a cache and builds a ShaderProgram;
 * selecting it creates the device objects if needed, then applies both stages. Programs do their
 * device work under the device lock, which nested calls take again, so it must be re-entrant.
 * Compile errors go to a queue with a lock of its own and wait there for ShowPendingShaderErrors.
 */
#include "render/ShaderProgram.h"

#include <cstring>
#include <utility>

#include "core/CriticalSection.h"
#include "data/PakInterface.h"
#include "render/D3DInterface.h"
#include "render/DeviceHost.h"

namespace d3d = platform::sw3d;

namespace {

// Guarded by the device lock.
ShaderProgram* gCurrentShader = nullptr;

CriticalSection& SourceLock() {
    static auto* lock = new CriticalSection;
    return *lock;
}
std::map<std::string, std::string>& SourceCache() {
    static auto* cache = new std::map<std::string, std::string>;
    return *cache;
}

CriticalSection& ErrorLock() {
    static auto* lock = new CriticalSection;
    return *lock;
}
std::vector<std::string>& PendingErrors() {
    static auto* errors = new std::vector<std::string>;
    return *errors;
}

// Called while the device lock may be held, so it only stores the text and shows nothing.
void QueueShaderError(std::string text) {
    CriticalSectionGuard guard(ErrorLock());
    PendingErrors().push_back(std::move(text));
}

d3d::Device* CurrentDevice() { return gD3DInterface ? gD3DInterface->Device() : nullptr; }

}  // namespace

ShaderStage::~ShaderStage() {
    if (m_device) m_device->Release();
}

// Takes the new device's reference before dropping the old one, so the count cannot touch zero
// when both are the same device. The reference is kept even when compiling fails; Release or the
// destructor gives it back.
bool ShaderStage::Compile(std::string_view entry, std::string_view profile, d3d::CompiledShader& out) {
    if (!gD3DInterface) return false;
    CriticalSectionGuard guard(gD3DInterface->DeviceLock());
    d3d::Device* device = gD3DInterface->Device();
    if (!device) return false;
    device->AddRef();
    if (m_device) m_device->Release();
    m_device = device;
    out = d3d::CompileShader(m_source, entry, profile);
    if (out.error.empty()) return true;
    // The same text fails the same way on every rebuilt device: the player hears of it once.
    if (!m_errorReported) QueueShaderError(out.error);
    m_errorReported = true;
    return false;
}

// Handles belong to one compiled table, so stored values are moved over by name: a constant kept
// under handle 3 goes to handle 5 if the new table finds its name there. Names the new table lacks
// are dropped.
void ShaderStage::AdoptConstants(d3d::ShaderConstantTable table) {
    m_table = std::move(table);
    m_hasTable = true;
    std::map<d3d::ShaderConstantHandle, StoredConstant> kept;
    for (auto& [handle, constant] : m_constants) {
        const d3d::ShaderConstantHandle now = m_table.Find(constant.name);
        if (now != d3d::kNoShaderConstant) kept[now] = std::move(constant);
    }
    m_constants = std::move(kept);
    m_created = true;
}

void ShaderStage::Create() {}

// Leaves m_constants alone, since AdoptConstants needs the names and bytes after the next compile.
void ShaderStage::Release() {
    m_table = d3d::ShaderConstantTable();
    m_hasTable = false;
    m_created = false;
    if (m_device) m_device->Release();
    m_device = nullptr;
}

// Defaults go first, so that the stored values overwrite them; the other order would lose what
// SetConstant had set. It takes no lock itself: Select calls it with the device lock held.
void ShaderStage::Apply() {
    if (!m_hasTable || !m_device) return;
    gD3DInterface->CheckD3DError("SetDefaults", m_table.SetDefaults(*m_device));
    for (const auto& [handle, constant] : m_constants)
        if (!m_table.SetValue(*m_device, handle, constant.bytes.data(), constant.bytes.size()))
            gD3DInterface->CheckD3DError("SetValue", d3d::kErrInvalidCall);
}

// The value is stored only once the table has accepted it, so Apply does not replay a rejected
// one. The bytes are copied, and the caller's buffer need not outlive the call.
void ShaderStage::SetConstant(const std::string& name, const void* data, size_t size) {
    if (!gD3DInterface || !data) return;
    CriticalSectionGuard guard(gD3DInterface->DeviceLock());
    if (!m_hasTable || !m_device) return;
    const d3d::ShaderConstantHandle handle = m_table.Find(name);
    if (handle == d3d::kNoShaderConstant) return;
    if (!m_table.SetValue(*m_device, handle, data, size)) return;
    StoredConstant& stored = m_constants[handle];
    const auto* bytes = static_cast<const uint8_t*>(data);
    stored.bytes.assign(bytes, bytes + size);
    stored.name = name;
}

// On a failed compile the program stays empty and no table is adopted, so ShaderStage::Apply
// returns early and SetConstant does nothing.
void PixelShader::Create() {
    d3d::CompiledShader compiled;
    if (!Compile("PS", "ps_2_0", compiled)) return;
    m_program = compiled.pixel;
    AdoptConstants(std::move(compiled.constants));
}

void PixelShader::Release() {
    m_program.Reset();
    ShaderStage::Release();
}

void PixelShader::Apply() {
    ShaderStage::Apply();
    // A stage that did not compile leaves the pixel stage to the fixed pipeline.
    if (d3d::Device* device = CurrentDevice())
        gD3DInterface->CheckD3DError("SetPixelShader", device->SetPixelShader(m_program.Get()));
}

void VertexShader::Create() {
    d3d::CompiledShader compiled;
    if (!Compile("VS", "vs_2_0", compiled)) return;
    m_program = compiled.vertex;
    AdoptConstants(std::move(compiled.constants));
}

void VertexShader::Release() {
    m_program.Reset();
    ShaderStage::Release();
}

// Like the pixel stage, passes a null program when compiling failed, which clears whatever vertex
// shader was set before.
void VertexShader::Apply() {
    ShaderStage::Apply();
    if (d3d::Device* device = CurrentDevice())
        gD3DInterface->CheckD3DError("SetVertexShader", device->SetVertexShader(m_program.Get()));
}

ShaderProgram::ShaderProgram(std::string name, const std::string& source) : m_name(std::move(name)) {
    // The compiler says which entries there are: a text search would miss "PS (" or a line break
    // before the name, and the effect would silently do nothing.
    const d3d::ShaderEntries entries = d3d::FindShaderEntries(source);
    if (!entries.error.empty()) QueueShaderError(entries.error);
    if (entries.pixel) m_pixel = std::make_unique<PixelShader>(source);
    if (entries.vertex) m_vertex = std::make_unique<VertexShader>(source);
    // Without a device layer the stages exist but are neither registered nor compiled.
    if (!gD3DInterface) return;
    CriticalSectionGuard guard(gD3DInterface->DeviceLock());
    gD3DInterface->AddShader(this);
    CreateDeviceObjects();
}

// Device objects go while the lock is held and before the program is unregistered. gCurrentShader
// is cleared here as well because ReleaseDeviceObjects returns early for a program that was not
// created.
ShaderProgram::~ShaderProgram() {
    if (!gD3DInterface) return;
    CriticalSectionGuard guard(gD3DInterface->DeviceLock());
    ReleaseDeviceObjects();
    if (gCurrentShader == this) gCurrentShader = nullptr;
    m_pixel.reset();
    m_vertex.reset();
    gD3DInterface->RemoveShader(this);
}

void ShaderProgram::CreateDeviceObjects() {
    if (m_created || !gD3DInterface) return;
    CriticalSectionGuard guard(gD3DInterface->DeviceLock());
    d3d::Device* device = gD3DInterface->Device();
    if (!device) return;  // made on the next selection, once there is a device again
    device->AddRef();
    m_device = device;
    if (m_pixel) m_pixel->Create();
    if (m_vertex) m_vertex->Create();
    // Set even if a stage failed to compile, so a broken shader is not compiled again at each
    // selection, only after ReleaseDeviceObjects.
    m_created = true;
}

void ShaderProgram::ReleaseDeviceObjects() {
    if (!m_created) return;
    CriticalSectionGuard guard(gD3DInterface->DeviceLock());
    // Unbinds the program from the device before its stages drop their compiled code.
    if (gCurrentShader == this) DisableShaders();
    if (m_pixel) m_pixel->Release();
    if (m_vertex) m_vertex->Release();
    m_device->Release();
    m_device = nullptr;
    m_created = false;
}

void ShaderProgram::Select() {
    if (!gD3DInterface) return;
    CriticalSectionGuard guard(gD3DInterface->DeviceLock());
    CreateDeviceObjects();
    // Selecting the current program again costs no device calls. Creation comes before this test,
    // so with no device the previous selection stays as it is.
    if (!m_created || gCurrentShader == this) return;
    // Set before the stages are applied because UpdateShaderProjection below works on
    // gCurrentShader.
    gCurrentShader = this;
    if (m_pixel)
        m_pixel->Apply();
    else
        gD3DInterface->CheckD3DError("Disable Pixel Shader", m_device->SetPixelShader(nullptr));
    if (m_vertex) {
        m_vertex->Apply();
        // The projection is otherwise only given at a change of target, which may have come first.
        UpdateShaderProjection();
    } else {
        gD3DInterface->CheckD3DError("Disable Vertex Shader", m_device->SetVertexShader(nullptr));
    }
}

void ShaderProgram::SetConstant(const std::string& name, const void* data, size_t size) {
    if (!gD3DInterface) return;
    CriticalSectionGuard guard(gD3DInterface->DeviceLock());
    if (m_pixel) m_pixel->SetConstant(name, data, size);
    if (m_vertex) m_vertex->SetConstant(name, data, size);
}

// The caller does not own the result: the constructor registers it with the device layer. Errors
// are shown after the constructor has returned and let go of its device lock.
ShaderProgram* LoadShader(const std::string& name) {
    if (!gD3DInterface || !gD3DInterface->Capabilities().shadersAvailable) return nullptr;
    const std::string source = ReadShaderSource(name + ".hlsl");
    if (source.empty()) return nullptr;
    auto* program = new ShaderProgram(name, source);
    ShowPendingShaderErrors();
    return program;
}

// The lock is not held while the file is read, so two threads may both read it; the later one just
// stores its text over the other's. An empty text does not count as cached and is looked for
// again.
std::string ReadShaderSource(const std::string& file) {
    {
        CriticalSectionGuard guard(SourceLock());
        const auto it = SourceCache().find(file);
        if (it != SourceCache().end() && !it->second.empty()) return it->second;
    }
    PakFileHandle* handle = PakOpen("properties/" + file, "r");
    if (!handle) return {};
    std::string text;
    char piece[512];
    while (!PakAtEnd(handle) && PakGetLine(piece, static_cast<int>(sizeof piece), handle)) text += piece;
    PakClose(handle);
    CriticalSectionGuard guard(SourceLock());
    SourceCache()[file] = text;
    return text;
}

ShaderProgram* CurrentShaderProgram() { return gCurrentShader; }

// Puts both stages back to the fixed pipeline. With no device there is nothing to unbind, but the
// selection is still forgotten, so the next Select applies its program in full.
void DisableShaders() {
    if (!gD3DInterface) {
        gCurrentShader = nullptr;
        return;
    }
    CriticalSectionGuard guard(gD3DInterface->DeviceLock());
    if (!gCurrentShader) return;
    if (d3d::Device* device = gD3DInterface->Device()) {
        gD3DInterface->CheckD3DError("Disable Pixel Shader", device->SetPixelShader(nullptr));
        gD3DInterface->CheckD3DError("Disable Vertex Shader", device->SetVertexShader(nullptr));
    }
    gCurrentShader = nullptr;
}

// Goes through SetConstant, so the matrix is also stored and replayed by later Apply calls; a
// shader without a ProjMatrix constant is left untouched.
void UpdateShaderProjection() {
    if (!gD3DInterface) return;
    CriticalSectionGuard guard(gD3DInterface->DeviceLock());
    if (!gCurrentShader || !gCurrentShader->VertexStage()) return;
    const d3d::Matrix& projection = gD3DInterface->Projection();
    gCurrentShader->VertexStage()->SetConstant("ProjMatrix", &projection.m[0][0], sizeof projection.m);
}

void ShowPendingShaderErrors() {
    std::vector<std::string> texts;
    {
        CriticalSectionGuard guard(ErrorLock());
        // Emptied under the lock and shown outside it, so another thread can queue errors while a
        // message is open.
        texts.swap(PendingErrors());
    }
    if (!gD3DInterface) return;
    for (const std::string& text : texts) gD3DInterface->Host().ShowMessage(text);
}
