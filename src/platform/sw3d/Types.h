/*
 * Holds the vocabulary of the software device: result codes, formats, state numbers, flag bits and
 * the plain structs passed to its calls. The numbers are part of the contract, so an enumerator
 * may be added but not renumbered. The structs own nothing: their pointers are borrowed, and their
 * defaults describe an empty or unset value that the caller fills in.
 */
#pragma once
#include <cstdint>

// Numeric values follow the public Direct3D 9 ones, so that code written against that device keeps its
// meaning (and the error texts keyed on result codes stay valid).
namespace platform::sw3d {

using Result = int32_t;

inline constexpr Result kOk = 0;
// The codes are written as unsigned hex and cast, because with the top bit set they do not fit a
// signed 32-bit value as written. The cast keeps the bits, so this one becomes -2147467259, and
// every kErr code comes out negative.
inline constexpr Result kErrFail = static_cast<Result>(0x80004005u);
inline constexpr Result kErrOutOfMemory = static_cast<Result>(0x8007000Eu);
inline constexpr Result kErrInvalidArg = static_cast<Result>(0x80070057u);
inline constexpr Result kErrNoInterface = static_cast<Result>(0x80004002u);
inline constexpr Result kErrNoAggregation = static_cast<Result>(0x80040110u);
inline constexpr Result kErrOutOfVideoMemory = static_cast<Result>(0x8876017Cu);
inline constexpr Result kErrWrongTextureFormat = static_cast<Result>(0x88760818u);
inline constexpr Result kErrUnsupportedColorOperation = static_cast<Result>(0x88760819u);
inline constexpr Result kErrUnsupportedColorArg = static_cast<Result>(0x8876081Au);
inline constexpr Result kErrUnsupportedAlphaOperation = static_cast<Result>(0x8876081Bu);
inline constexpr Result kErrUnsupportedAlphaArg = static_cast<Result>(0x8876081Cu);
inline constexpr Result kErrTooManyOperations = static_cast<Result>(0x8876081Du);
inline constexpr Result kErrConflictingTextureFilter = static_cast<Result>(0x8876081Eu);
inline constexpr Result kErrUnsupportedFactorValue = static_cast<Result>(0x8876081Fu);
inline constexpr Result kErrConflictingRenderState = static_cast<Result>(0x88760821u);
inline constexpr Result kErrUnsupportedTextureFilter = static_cast<Result>(0x88760822u);
inline constexpr Result kErrConflictingTexturePalette = static_cast<Result>(0x88760826u);
inline constexpr Result kErrDriverInternalError = static_cast<Result>(0x88760827u);
inline constexpr Result kErrNotFound = static_cast<Result>(0x88760866u);
inline constexpr Result kErrMoreData = static_cast<Result>(0x88760867u);
inline constexpr Result kErrDeviceLost = static_cast<Result>(0x88760868u);
inline constexpr Result kErrDeviceNotReset = static_cast<Result>(0x88760869u);
inline constexpr Result kErrNotAvailable = static_cast<Result>(0x8876086Au);
inline constexpr Result kErrInvalidDevice = static_cast<Result>(0x8876086Bu);
inline constexpr Result kErrInvalidCall = static_cast<Result>(0x8876086Cu);
inline constexpr Result kErrInvalidData = static_cast<Result>(0x88760B59u);  // of the matrix and shader helpers

// Tests the sign only, so kOk and a positive result both pass as success.
inline bool Failed(Result r) { return r < 0; }

// A format listed here need not be one a surface can have: Surface::BytesPerPixelOf gives 0 for
// kFormatR5G6B5 and kFormatIndex16, and Surface::Create then returns null.
enum Format : uint32_t {
    kFormatUnknown = 0,
    kFormatA8R8G8B8 = 21,
    kFormatX8R8G8B8 = 22,
    kFormatR5G6B5 = 23,
    kFormatA4R4G4B4 = 26,
    kFormatD24S8 = 75,
    kFormatIndex16 = 101,
};

enum DeviceType : uint32_t { kDeviceHal = 1 };
enum ResourceType : uint32_t { kResourceSurface = 1, kResourceTexture = 3 };
enum Pool : uint32_t { kPoolDefault = 0, kPoolManaged = 1, kPoolSystemMem = 2 };

// Usage values are single bits and may be combined.
inline constexpr uint32_t kUsageRenderTarget = 0x1;
inline constexpr uint32_t kUsageDepthStencil = 0x2;

// Surface::LockRect looks at this bit to decide whether the version rises. A caller that writes
// under a read-only lock would leave Version and IsOpaque as they were, and a presenter could skip
// the changed frame.
inline constexpr uint32_t kLockReadOnly = 0x10;
inline constexpr uint32_t kLockNoSysLock = 0x800;

inline constexpr uint32_t kCreateMultithreaded = 0x4;
inline constexpr uint32_t kCreateSoftwareVertexProcessing = 0x20;
inline constexpr uint32_t kCreateHardwareVertexProcessing = 0x40;

// Separate bits, so one clear can name several buffers: target and stencil together are 0x5.
inline constexpr uint32_t kClearTarget = 0x1;
inline constexpr uint32_t kClearZBuffer = 0x2;
inline constexpr uint32_t kClearStencil = 0x4;

inline constexpr uint32_t kDevCapsHwTransformAndLight = 0x10000;
inline constexpr uint32_t kTextureCapsPow2 = 0x2;
inline constexpr uint32_t kTextureCapsNonPow2Conditional = 0x100;
// The low half holds the major and minor version in a byte each, 0x0200 for 2.0. The high half
// tells pixel from vertex shaders, so compare a version only with one of its own kind.
inline constexpr uint32_t kPixelShaderVersion20 = 0xFFFF0200u;
inline constexpr uint32_t kVertexShaderVersion20 = 0xFFFE0200u;

inline constexpr uint32_t kSwapEffectDiscard = 1;
inline constexpr uint32_t kPresentIntervalDefault = 0;
inline constexpr uint32_t kBackBufferMono = 0;
inline constexpr uint32_t kMultisampleNone = 0;

// Vertex format bits.
inline constexpr uint32_t kFvfXyz = 0x002;
inline constexpr uint32_t kFvfNormal = 0x010;
inline constexpr uint32_t kFvfDiffuse = 0x040;
// The texture count is a number in bits 8 to 11, not a set of flags. Mask with kFvfTexCountMask
// before comparing: position, diffuse and one texture make 0x142, which masks to 0x100, a count of
// 1. Combining kFvfTex1 and kFvfTex2 would read as 3.
inline constexpr uint32_t kFvfTex1 = 0x100;
inline constexpr uint32_t kFvfTex2 = 0x200;
inline constexpr uint32_t kFvfTexCountMask = 0xF00;

enum PrimitiveType : uint32_t {
    kPrimLineStrip = 3,
    kPrimTriangleList = 4,
    kPrimTriangleStrip = 5,
};

// The world transform lies far from the other two, so these values do not suit a small array as
// direct indices.
enum TransformState : uint32_t { kTransformView = 2, kTransformProjection = 3, kTransformWorld = 256 };

enum RenderState : uint32_t {
    kRsZEnable = 7,
    kRsZWriteEnable = 14,
    kRsAlphaTestEnable = 15,
    kRsSrcBlend = 19,
    kRsDestBlend = 20,
    kRsCullMode = 22,
    kRsDitherEnable = 26,
    kRsAlphaBlendEnable = 27,
    kRsSpecularEnable = 29,
    kRsStencilEnable = 52,
    kRsStencilFail = 53,
    kRsStencilZFail = 54,
    kRsStencilPass = 55,
    kRsStencilFunc = 56,
    kRsStencilRef = 57,
    kRsStencilMask = 58,
    kRsStencilWriteMask = 59,
    kRsLighting = 137,
    kRsBlendOp = 171,
    kRsScissorTestEnable = 174,
    kRsAntialiasedLineEnable = 176,
    kRsSeparateAlphaBlendEnable = 206,
    kRsSrcBlendAlpha = 207,
    kRsDestBlendAlpha = 208,
    kRsBlendOpAlpha = 209,
    // A table size, not a state: an array of this length can be indexed directly by the states
    // above, the highest of which is 209. The numbers between them are unused gaps.
    kRenderStateCount = 256,
};

enum Blend : uint32_t { kBlendZero = 1, kBlendOne = 2, kBlendSrcAlpha = 5, kBlendInvSrcAlpha = 6 };
enum BlendOp : uint32_t { kBlendOpAdd = 1, kBlendOpRevSubtract = 3 };
enum Cull : uint32_t { kCullNone = 1, kCullCw = 2, kCullCcw = 3 };
enum Compare : uint32_t { kCmpNever = 1, kCmpEqual = 3, kCmpNotEqual = 6, kCmpAlways = 8 };
enum StencilOp : uint32_t { kStencilKeep = 1, kStencilReplace = 3, kStencilInvert = 6 };

enum SamplerState : uint32_t {
    kSampAddressU = 1,
    kSampAddressV = 2,
    kSampMagFilter = 5,
    kSampMinFilter = 6,
    kSampMipFilter = 7,
    // The size for a table indexed by sampler state; the highest state named here is 7.
    kSamplerStateCount = 14,
};
enum TextureAddress : uint32_t { kAddressWrap = 1, kAddressClamp = 3 };
enum TextureFilter : uint32_t { kFilterNone = 0, kFilterPoint = 1, kFilterLinear = 2 };

enum TextureStageState : uint32_t {
    kTssColorOp = 1,
    kTssColorArg1 = 2,
    kTssColorArg2 = 3,
    kTssAlphaOp = 4,
    kTssAlphaArg1 = 5,
    kTssAlphaArg2 = 6,
    // The size for a table indexed by stage state, one table for each texture stage.
    kTextureStageStateCount = 33,
};
enum TextureOp : uint32_t { kTopDisable = 1, kTopSelectArg1 = 2, kTopSelectArg2 = 3, kTopModulate = 4 };
enum TextureArg : uint32_t { kTaDiffuse = 0, kTaCurrent = 1, kTaTexture = 2 };

inline constexpr int kMaxTextureStages = 2;

// Edges, not a size: right and bottom lie just outside, so left 2 and right 5 cover three columns.
// The default is empty, which Surface::LockRect refuses; a null pointer is how to ask it for the
// whole surface.
struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Rect&) const = default;
};

// Texels drawn 1:1 at whole pixels: texel (tx + i, ty + j) of stage 0's texture onto target pixel
// (x + i, y + j) for i < width, j < height, tinted by color as a vertex colour tints.
struct TexelRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t tx = 0, ty = 0;
    // Opaque white, the tint that leaves texels unchanged when colours are multiplied.
    uint32_t color = 0xFFFFFFFFu;
};

// A corner and a size, unlike Rect, and unsigned, so it cannot start left of or above the target.
struct Viewport {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    float minZ = 0.0f, maxZ = 1.0f;
    // Compares the depth range as floats, so a viewport holding a NaN is unequal even to itself.
    bool operator==(const Viewport&) const = default;
};

struct DisplayMode {
    uint32_t width = 0, height = 0, refreshRate = 0;
    Format format = kFormatUnknown;
};

// The defaults do not describe a usable surface: Surface::Create refuses the zero size and the
// unknown format until both are filled in.
struct SurfaceDesc {
    Format format = kFormatUnknown;
    ResourceType type = kResourceSurface;
    uint32_t usage = 0;
    Pool pool = kPoolDefault;
    uint32_t multiSampleType = kMultisampleNone;
    uint32_t width = 0, height = 0;
};

struct LockedRect {
    // Bytes from one row to the next, which can exceed the width times the pixel size: step rows
    // by this, never by the width.
    int32_t pitch = 0;
    // Points at the first pixel of the locked rectangle, not of the surface.
    void* bits = nullptr;
};

struct Caps {
    uint32_t devCaps = 0;
    uint32_t textureCaps = 0;
    uint32_t maxTextureWidth = 0, maxTextureHeight = 0;
    uint32_t maxTextureAspectRatio = 0;
    uint32_t maxTextureBlendStages = 0;
    uint32_t maxSimultaneousTextures = 0;
    uint32_t pixelShaderVersion = 0, vertexShaderVersion = 0;
};

class PresentSink;

struct PresentParameters {
    uint32_t backBufferWidth = 0, backBufferHeight = 0;
    Format backBufferFormat = kFormatUnknown;
    uint32_t backBufferCount = 1;
    uint32_t multiSampleType = kMultisampleNone;
    uint32_t swapEffect = kSwapEffectDiscard;
    void* window = nullptr;  // an SDL_Window*, or null for a headless device
    bool windowed = true;
    bool enableAutoDepthStencil = false;
    uint32_t flags = 0;
    uint32_t fullScreenRefreshRate = 0;
    uint32_t presentationInterval = kPresentIntervalDefault;
    PresentSink* sink = nullptr;  // where frames go instead of the window (tests, headless capture)
};

}  // namespace platform::sw3d
