#pragma once
// Every process-wide table a script test touches, saved when it starts and given back when it
// ends: those of SavedDataTables, the animation library and the font registry (both start empty),
// and the script output sink (the default until the test installs its own). For suites that link
// ui.
#include <utility>

#include "render/Font.h"
#include "render/FontRegistry.h"
#include "support/DataTables.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/script/ScriptOutput.h"

class SavedScriptTables : public SavedDataTables {
public:
    SavedScriptTables()
        : m_animations(gAnimationRegistry.Exchange({})),
          m_fonts(gFontRegistry.Exchange({})),
          m_sink(SetScriptOutputSink(nullptr)) {}
    ~SavedScriptTables() {
        SetScriptOutputSink(std::move(m_sink));
        gFontRegistry.Exchange(std::move(m_fonts));
        gAnimationRegistry.Exchange(std::move(m_animations));
    }

    // For the rest of the test; an empty sink restores the default.
    void SetOutputSink(ScriptOutputSink sink) { SetScriptOutputSink(std::move(sink)); }

private:
    AnimationRegistry::Records m_animations;
    FontRegistry::Fonts m_fonts;
    ScriptOutputSink m_sink;
};
