#include "ui/script/ScriptCommand.h"

#include <algorithm>
#include <unordered_map>

#include "data/ExpressionProgram.h"

ScriptExpression::ScriptExpression(std::wstring source) : text(std::move(source)) {
    if (!text.empty()) program = ExpressionProgram::Compile(text);
}

ScriptKeyword FindScriptKeyword(std::wstring_view name) {
    using K = ScriptKeyword;
    static const std::unordered_map<std::wstring_view, ScriptKeyword> kKeywords = {
        {L"wait-for", K::kWaitFor},     {L"persist", K::kPersist},
        {L"notice-menu", K::kNoticeMenu}, {L"stop", K::kStop},
        {L"play", K::kPlay},            {L"spawn", K::kSpawn},
        {L"overlay", K::kOverlay},      {L"call", K::kCall},
        {L"load-after", K::kLoadAfter}, {L"define", K::kDefine},
        {L"define-global", K::kDefineGlobal}, {L"assign", K::kAssign},
        {L"assign-global", K::kAssignGlobal}, {L"set", K::kSet},
        {L"define-in", K::kDefineIn},   {L"undefine-in", K::kUndefineIn},
        {L"assign-in", K::kAssignIn},   {L"play-in", K::kPlayIn},
        {L"set-layer", K::kSetLayer},   {L"do", K::kDo},
        {L"push-layer", K::kPushLayer}, {L"pop-layer", K::kPopLayer},
        {L"loop", K::kLoop},            {L"for", K::kFor},
        {L"break", K::kBreak},          {L"continue", K::kContinue},
        {L"if", K::kIf},                {L"unless", K::kUnless},
        {L"print", K::kPrint},          {L"undefine", K::kUndefine},
        {L"undefine-global", K::kUndefineGlobal}, {L"signal", K::kSignal},
        {L"breakpoint", K::kBreakpoint},
        {L"add", K::kAdd},              {L"add-button", K::kAddButton},
        {L"add-label", K::kAddLabel},   {L"add-rect", K::kAddRect},
        {L"config-button", K::kConfigButton}, {L"config-label", K::kConfigLabel},
        {L"change", K::kChange}, {L"propel", K::kPropel}, {L"bind", K::kBind},
        {L"stop-controller", K::kStopController}, {L"oscillate", K::kOscillate},
        {L"stop-oscillation", K::kStopOscillation}, {L"stop-oscillations", K::kStopOscillations},
        {L"clamp", K::kClamp}, {L"stop-clamp", K::kStopClamp}, {L"stop-clamps", K::kStopClamps},
        {L"arc", K::kArc}, {L"rotation-axis", K::kRotationAxis}, {L"set-center", K::kSetCenter},
        {L"flip", K::kFlip}, {L"blend", K::kBlend}, {L"cull", K::kCull}, {L"tesselate", K::kTesselate},
        {L"tile-texture", K::kTileTexture}, {L"shader", K::kShader},
        {L"set-shader-constant", K::kSetShaderConstant}, {L"circle", K::kCircle}, {L"flash", K::kFlash},
        {L"cycle", K::kCycle}, {L"cycle-mask", K::kCycleMask}, {L"set-frame", K::kSetFrame},
        {L"fade-to-frame", K::kFadeToFrame}, {L"set-mask-frame", K::kSetMaskFrame}, {L"mask-rect", K::kMaskRect},
        {L"recursive", K::kRecursive}, {L"shear", K::kShear}, {L"set-mask", K::kSetMask},
        {L"attach", K::kAttach}, {L"resize", K::kResize}, {L"replace", K::kReplace},
        {L"child-image", K::kChildImage}, {L"cache", K::kCache}, {L"check-pixels", K::kCheckPixels},
        {L"use-hand-cursor", K::kUseHandCursor}, {L"when-done", K::kWhenDone}, {L"remove", K::kRemove},
        {L"remove-children", K::kRemoveChildren}, {L"show", K::kShow}, {L"hide", K::kHide},
        {L"enable", K::kEnable}, {L"disable", K::kDisable}, {L"set-depth", K::kSetDepth},
        {L"bring-to-front", K::kBringToFront}, {L"bring-to-back", K::kBringToBack}, {L"merge", K::kMerge},
        {L"get-point", K::kGetPoint}, {L"pick", K::kPick}, {L"batch", K::kBatch},
        {L"batch-by-depth", K::kBatchByDepth}, {L"crossfade", K::kCrossfade}, {L"allow-mouse", K::kAllowMouse},
        {L"update", K::kUpdate}, {L"mouse-visible", K::kMouseVisible},
        {L"put-in-front", K::kPutInFront}, {L"put-behind", K::kPutBehind}, {L"analyze", K::kAnalyze}, {L"sound", K::kSound},
        {L"stop-sound", K::kStopSound}, {L"stop-sounds", K::kStopSounds}, {L"play-track", K::kPlayTrack},
        {L"stop-track", K::kStopTrack}, {L"stop-tracks", K::kStopTracks}, {L"pause-tracks", K::kPauseTracks},
        {L"resume-tracks", K::kResumeTracks}, {L"start-soundloop", K::kStartSoundloop},
        {L"stop-soundloop", K::kStopSoundloop},
    };
    const auto it = kKeywords.find(name);
    return it == kKeywords.end() ? K::kUnknown : it->second;
}

ScriptCommand::ScriptCommand(std::wstring name, std::vector<std::pair<std::wstring, std::wstring>> attributes)
    : m_name(std::move(name)), m_keyword(FindScriptKeyword(m_name)) {
    std::sort(attributes.begin(), attributes.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [key, text] : attributes) {
        if (key == L"if") {
            m_if = ScriptExpression(std::move(text));
        } else if (key == L"unless") {
            m_unless = ScriptExpression(std::move(text));
        } else {
            m_attributes.emplace_back(std::move(key), ScriptExpression(std::move(text)));
        }
    }
}
