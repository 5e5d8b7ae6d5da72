#pragma once
// Every process-wide table a script test touches, saved when it starts and given back when it
// ends: those of SavedDataTables, the animation library and the font registry (both start empty),
// the script output sink and the script limits (the defaults until the test sets its own). For
// suites that link ui.
#include <utility>

#include "render/Font.h"
#include "render/FontRegistry.h"
#include "support/DataTables.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/script/AnimationWidget.h"
#include "ui/script/ScriptOutput.h"

class SavedScriptTables : public SavedDataTables {
public:
    SavedScriptTables()
        : m_animations(gAnimationRegistry.Exchange({})),
          m_fonts(gFontRegistry.Exchange({})),
          m_sink(SetScriptOutputSink(nullptr)),
          m_limits(GetScriptLimits()) {
        SetScriptLimits(ScriptLimits());
    }
    ~SavedScriptTables() {
        SetScriptLimits(m_limits);
        SetScriptOutputSink(std::move(m_sink));
        gFontRegistry.Exchange(std::move(m_fonts));
        gAnimationRegistry.Exchange(std::move(m_animations));
    }

    // For the rest of the test; an empty sink restores the default.
    void SetOutputSink(ScriptOutputSink sink) { SetScriptOutputSink(std::move(sink)); }
    void SetLimits(const ScriptLimits& limits) { SetScriptLimits(limits); }

private:
    AnimationRegistry::Records m_animations;
    FontRegistry::Fonts m_fonts;
    ScriptOutputSink m_sink;
    ScriptLimits m_limits;
};
