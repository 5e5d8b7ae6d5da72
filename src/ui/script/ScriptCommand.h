#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/AssetSet.h"

class ExpressionProgram;

// An attribute's text and the compiled form made from it once, at load; every read still
// evaluates, through the compiled form when the text has one.
struct ScriptExpression {
    std::wstring text;
    // Null when the text must be evaluated in one pass every time.
    std::shared_ptr<const ExpressionProgram> program;

    ScriptExpression() = default;
    explicit ScriptExpression(std::wstring source);
    bool empty() const { return text.empty(); }
};

// The built-in commands the interpreter knows, found once from the keyword at load. The group a
// command belongs to decides whether its "id" names a target.
enum class ScriptKeyword : uint8_t {
    kUnknown,
    // Tested for every command.
    kWaitFor, kPersist, kNoticeMenu, kStop, kPlay, kSpawn, kOverlay, kCall, kLoadAfter,
    kDefine, kDefineGlobal, kAssign, kAssignGlobal,
    kAdd, kAddButton, kAddLabel, kAddRect,
    // Only with a target.
    kSet, kConfigButton, kConfigLabel, kDefineIn, kUndefineIn, kAssignIn, kPlayIn,
    // Controllers, filters, drawing state, cels and the widget tree.
    kChange, kPropel, kBind, kStopController, kOscillate, kStopOscillation, kStopOscillations, kClamp, kStopClamp,
    kStopClamps, kArc, kRotationAxis, kSetCenter, kFlip, kBlend, kCull, kTesselate, kTileTexture, kShader,
    kSetShaderConstant, kCircle, kFlash, kCycle, kCycleMask, kSetFrame, kFadeToFrame, kSetMaskFrame, kMaskRect,
    kRecursive, kShear, kSetMask, kAttach, kResize, kReplace, kChildImage, kCache, kCheckPixels, kUseHandCursor,
    kWhenDone, kRemove, kRemoveChildren, kShow, kHide, kEnable, kDisable, kSetDepth, kBringToFront, kBringToBack,
    kMerge, kGetPoint, kPick, kBatch, kBatchByDepth, kCrossfade, kAllowMouse, kUpdate, kMouseVisible,
    kSetLayer,
    // Only without one.
    kDo, kPushLayer, kPopLayer, kLoop, kFor, kBreak, kContinue, kIf, kUnless, kPrint,
    kUndefine, kUndefineGlobal, kSignal, kBreakpoint,
    // Order among siblings, text measurement, sound and music.
    kPutInFront, kPutBehind, kAnalyze, kSound, kStopSound, kStopSounds, kPlayTrack, kStopTrack, kStopTracks, kPauseTracks,
    kResumeTracks, kStartSoundloop, kStopSoundloop,
};

ScriptKeyword FindScriptKeyword(std::wstring_view name);
inline bool IsTargetedKeyword(ScriptKeyword k) { return k >= ScriptKeyword::kSet && k <= ScriptKeyword::kSetLayer; }
inline bool IsUntargetedKeyword(ScriptKeyword k) { return k >= ScriptKeyword::kDo; }

// One command element of a script: its keyword, its attributes (raw texts, ordered by name,
// without "if" and "unless"), the "if" and "unless" conditions and the nested commands.
class ScriptCommand {
public:
    using Attribute = std::pair<std::wstring, ScriptExpression>;

    ScriptCommand() = default;
    ScriptCommand(std::wstring name, std::vector<std::pair<std::wstring, std::wstring>> attributes);

    const std::wstring& GetName() const { return m_name; }
    ScriptKeyword GetKeyword() const { return m_keyword; }
    // Null when absent.
    const ScriptExpression* Find(std::wstring_view name) const {
        // A handful of short names, read by every command: compared here rather than in a
        // library call per name.
        for (const Attribute& a : m_attributes) {
            if (a.first.size() == name.size() && std::equal(name.begin(), name.end(), a.first.begin())) {
                return &a.second;
            }
        }
        return nullptr;
    }
    bool Has(std::wstring_view name) const { return Find(name) != nullptr; }
    const std::vector<Attribute>& GetAttributes() const { return m_attributes; }
    const ScriptExpression& GetIf() const { return m_if; }
    const ScriptExpression& GetUnless() const { return m_unless; }
    const std::vector<ScriptCommand>& GetChildren() const { return m_children; }
    std::vector<ScriptCommand>& GetChildren() { return m_children; }

private:
    std::wstring m_name;
    ScriptKeyword m_keyword = ScriptKeyword::kUnknown;
    std::vector<Attribute> m_attributes;
    ScriptExpression m_if;
    ScriptExpression m_unless;
    std::vector<ScriptCommand> m_children;
};

// One animation of the library: its name, its top-level commands and the cache of the assets it
// names (filled by the asset collector; a later definition of the name is a new record with an
// empty cache).
struct AnimationRecord {
    std::wstring name;
    std::vector<ScriptCommand> commands;
    AssetSet assets;
};

// The interpreter's name for a library entry.
using AnimationScript = AnimationRecord;
