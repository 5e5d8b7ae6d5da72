// The animation library reader over arbitrary bytes, then every animation it defined (the first
// few) walked by the asset collector, which must end on any script, and played on widgets of a
// headless game for a few ticks. Each input starts from an empty library and leaves no widget
// behind.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/GlobalValues.h"
#include "fuzz/FuzzSupport.h"
#include "ui/GameApp.h"
#include "ui/TitleScreen.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/script/AnimationWidget.h"
#include "ui/script/AssetCollector.h"
#include "ui/script/ScriptOutput.h"
#include "ui/script/WidgetScriptObjects.h"
#include "ui/widgets/WidgetManager.h"

namespace {

class FuzzGame final : public GameApp {
public:
    FuzzGame() : GameApp("Fuzz", "1.0", 640, 480) {}
    TitleScreen* CreateLoadingScreen() override { return new TitleScreen(nullptr); }
};

constexpr int kTicks = 4;
constexpr size_t kMaxPlayed = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One application for the run: removed widgets go through its deferred deletion.
    static FuzzGame* game = [] {
        fuzz::SilenceParserErrors();
        SetScriptOutputSink([](ScriptOutputKind, const std::wstring&) {});
        static WidgetScriptObjects objects;
        SetScriptObjectService(&objects);
        auto* app = new FuzzGame();
        SetUiHost(app);
        SetScriptHost(app);
        return app;
    }();
    fuzz::WriteBytes(fuzz::ScratchFile("animations.xml"), data, size);
    gAnimationRegistry.Clear();
    AnimationStats library(false, nullptr, "animations.xml", fuzz::ScratchFolder().string() + "/");
    std::vector<std::wstring> names = gAnimationRegistry.GetNames();
    if (names.size() > kMaxPlayed) names.resize(kMaxPlayed);
    for (const std::wstring& name : names) {
        AssetSet assets;
        CollectAnimationAssetsByName(name, assets, nullptr);
    }
    WidgetManager& manager = *game->GetWidgetManager();
    for (const std::wstring& name : names) manager.AddWidget(new AnimationWidget(name, 0, 0, false));
    for (int tick = 0; tick < kTicks; ++tick) {
        manager.UpdateWidgets();
        manager.UpdateFrameSmooth(1.0f);
        game->FlushDeferredDeletes();
    }
    manager.RemoveAllWidgets(true, true);
    game->FlushDeferredDeletes();
    gAnimationRegistry.Clear();
    CriticalSectionGuard guard(gGlobalValues.GetLock());
    gGlobalValues.GetMapLocked().clear();
    return 0;
}
