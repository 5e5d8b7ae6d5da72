// The command tables: every name of every vocabulary finds one handler per group, the built-ins
// are the interpreter's three groups, the hooks answer from the vocabularies a widget class and the
// application register (widget first, then application, then the built-ins), and the library
// names what no vocabulary knows.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/StringUtil.h"
#include "support/Files.h"
#include "support/ScriptTables.h"
#include "support/TempFolder.h"
#include "ui/GameApp.h"
#include "ui/TitleScreen.h"
#include "ui/script/AnimationWidget.h"
#include "ui/script/ScriptVocabulary.h"
#include "ui/widgets/WidgetManager.h"
#include "support/HostScopes.h"

namespace {

using enum ScriptGroup;
using Names = std::set<std::wstring>;

// Writes who took the command into the widget's variable of the command's name.
ScriptOutcome Record(ScriptCall& call, const wchar_t* who) {
    call.GetWidget().SetVariable(call.GetCommand()->GetName(), PropertyValue(std::wstring(who)));
    return ScriptOutcome::kNext;
}

ScriptOutcome WidgetTakes(ScriptCall& call) { return Record(call, L"widget"); }
ScriptOutcome ApplicationTakes(ScriptCall& call) { return Record(call, L"application"); }

// Does its work and still answers 0, as some of the game's commands do.
ScriptOutcome ApplicationPays(ScriptCall& call) {
    call.GetWidget().SetVariable(L"paid", PropertyValue(call.GetIntParameter(L"amount")));
    return ScriptOutcome::kNotHandled;
}

ScriptOutcome ApplicationHolds(ScriptCall&) { return ScriptOutcome::kWait; }

ScriptOutcome ApplicationPokes(ScriptCall& call) {
    auto* target = dynamic_cast<AnimationWidget*>(&call.GetTarget());
    if (target) target->SetVariable(L"poked", PropertyValue(true));
    return ScriptOutcome::kNext;
}

// A widget class's vocabulary and the application's, as the game's folders register theirs.
constexpr ScriptVerb kWidgetRows[] = {
    {L"greet", kAlways, WidgetTakes},
    {L"print", kAlways, WidgetTakes},
};
constexpr ScriptVerb kApplicationRows[] = {
    {L"greet", kAlways, ApplicationTakes},
    {L"pay", kAlways, ApplicationPays},
    {L"hold", kAlways, ApplicationHolds},
    {L"poke", kTargeted, ApplicationPokes},
};
const ScriptVocabulary kWidgetVocabulary(L"greeter", {kWidgetRows});
const ScriptVocabulary kApplicationVocabulary(std::wstring(ScriptVocabularies::kApplication), {kApplicationRows});

const ScriptVerb* RowOf(const ScriptVerbs& verbs, ScriptGroup group) {
    return group == kAlways ? verbs.always : group == kTargeted ? verbs.targeted : verbs.untargeted;
}

TEST(ScriptVocabularyTest, EveryNameFindsOneHandlerPerGroup) {
    ScriptVocabularies vocabularies;
    vocabularies.Register(kWidgetVocabulary);
    vocabularies.Register(kApplicationVocabulary);
    for (const ScriptVocabulary* vocabulary : vocabularies.GetAll()) {
        SCOPED_TRACE(WideToNarrow(vocabulary->GetName()));
        EXPECT_TRUE(vocabulary->GetDuplicates().empty());
        for (const ScriptVerb* row : vocabulary->GetRows()) {
            EXPECT_NE(row->handler, nullptr) << WideToNarrow(row->name);
            const ScriptVerbs* verbs = vocabulary->Find(row->name);
            ASSERT_NE(verbs, nullptr) << WideToNarrow(row->name);
            EXPECT_EQ(RowOf(*verbs, row->group), row) << WideToNarrow(row->name);
        }
    }
    const ScriptVerbs* stop = BuiltInScriptVocabulary().Find(L"stop");
    ASSERT_NE(stop, nullptr);
    EXPECT_TRUE(stop->always && stop->targeted && !stop->untargeted) << "\"stop\" ends the script, or a target's motion";

    // A table that gives a name twice in one group is caught; the first row keeps the name.
    static constexpr ScriptVerb kTwice[] = {
        {L"twice", kAlways, WidgetTakes}, {L"twice", kTargeted, WidgetTakes}, {L"twice", kAlways, ApplicationTakes}};
    const ScriptVocabulary twice(L"twice", {kTwice});
    EXPECT_EQ(twice.GetDuplicates(), std::vector<std::wstring>{L"twice (always)"});
    EXPECT_EQ(twice.Find(L"twice")->always, &kTwice[0]);
}

// Every command of the interpreter's three groups has its row in its group ("requires" only names
// assets); a name stands in one group, but for "stop".
TEST(ScriptVocabularyTest, TheBuiltInsHoldTheThreeGroups) {
    const Names always = {L"wait-for", L"persist", L"notice-menu", L"stop", L"play", L"spawn", L"overlay",
                          L"call", L"load-after", L"define", L"define-global", L"assign", L"assign-global",
                          L"add", L"add-button", L"add-label", L"add-rect"};
    const Names targeted = {
        L"set", L"change", L"propel", L"bind", L"stop-controller", L"oscillate", L"stop-oscillation",
        L"stop-oscillations", L"clamp", L"stop-clamp", L"stop-clamps", L"stop", L"arc", L"rotation-axis",
        L"set-center", L"flip", L"blend", L"cull", L"tesselate", L"tile-texture", L"shader",
        L"set-shader-constant", L"circle", L"flash", L"cycle", L"cycle-mask", L"set-frame", L"fade-to-frame",
        L"set-mask-frame", L"mask-rect", L"recursive", L"shear", L"set-mask", L"attach", L"resize", L"replace",
        L"child-image", L"cache", L"check-pixels", L"use-hand-cursor", L"config-button", L"config-label",
        L"define-in", L"undefine-in", L"assign-in", L"play-in", L"when-done", L"remove", L"remove-children",
        L"show", L"hide", L"enable", L"disable", L"set-depth", L"bring-to-front", L"bring-to-back", L"merge",
        L"get-point", L"pick", L"batch", L"batch-by-depth", L"crossfade", L"allow-mouse", L"update",
        L"mouse-visible", L"set-layer"};
    const Names untargeted = {L"do", L"analyze", L"push-layer", L"pop-layer", L"put-in-front", L"put-behind",
                              L"loop", L"for", L"break", L"continue", L"if", L"unless", L"print", L"sound",
                              L"stop-sound", L"stop-sounds", L"play-track", L"stop-track", L"stop-tracks",
                              L"pause-tracks", L"resume-tracks", L"start-soundloop", L"stop-soundloop",
                              L"undefine", L"undefine-global", L"signal", L"breakpoint", L"requires"};
    struct Group {
        ScriptGroup group;
        const char* name;
        const Names* names;
    };
    for (const Group& g : {Group{kAlways, "always", &always}, Group{kTargeted, "targeted", &targeted},
                           Group{kUntargeted, "untargeted", &untargeted}}) {
        for (const std::wstring& name : *g.names) {
            const ScriptVerbs* verbs = BuiltInScriptVocabulary().Find(name);
            EXPECT_TRUE(verbs && RowOf(*verbs, g.group)) << WideToNarrow(name) << " in the " << g.name << " group";
        }
    }
    for (const ScriptVerb* row : BuiltInScriptVocabulary().GetRows()) {
        const ScriptVerbs& verbs = *BuiltInScriptVocabulary().Find(row->name);
        const int groups = (verbs.always != nullptr) + (verbs.targeted != nullptr) + (verbs.untargeted != nullptr);
        EXPECT_EQ(groups, std::wstring(row->name) == L"stop" ? 2 : 1) << WideToNarrow(row->name);
    }
}

class VocabularyGame final : public GameApp {
public:
    VocabularyGame() : GameApp("Vocabularies", "1.0", 640, 480) {
        GetScriptVocabularies().Register(kWidgetVocabulary);
        GetScriptVocabularies().Register(kApplicationVocabulary);
    }
    TitleScreen* CreateLoadingScreen() override { return new TitleScreen(nullptr); }
    int HandleScriptCommand(const ScriptCommand& command, AnimationWidget* widget) override {
        asked.push_back(command.GetName());
        return GameApp::HandleScriptCommand(command, widget);
    }

    std::vector<std::wstring> asked;
};

// A widget of a class with a vocabulary of its own.
class Greeter final : public AnimationWidget {
public:
    Greeter() : AnimationWidget(L"greeter", 0, 0, false) { SetScriptVocabulary(L"greeter"); }
};

// The widget's vocabulary answers first, the application's next, the built-ins last; an answer of
// 0 after work lets the next one try, 1 holds the script, 2 goes on. A targeted row needs an "id"
// that names a widget. A library read with the registered vocabularies answers the same, and asks
// the hooks nothing about the commands only the built-ins know.
TEST(ScriptVocabularyTest, HooksAnswerFromTheRegisteredVocabulariesInOrder) {
    for (const bool withVocabularies : {false, true}) {
        SCOPED_TRACE(withVocabularies ? "read with the vocabularies" : "read without");
        SavedScriptTables tables;
        std::vector<std::wstring> printed;
        tables.SetOutputSink([&](ScriptOutputKind, const std::wstring& text) { printed.push_back(text); });
        TempFolder folder;
        WriteFile(folder / "a.xml", R"x(<animations>
            <animation name="greeter"><greet/><pay amount="5"/><print message="literal(by the widget)"/>
              <define before="1"/><hold/><define after="1"/></animation>
            <animation name="plain"><greet/><print message="literal(built in)"/><poke/><poke id="self"/></animation>
          </animations>)x");
        VocabularyGame game;
        AppHosts hosts{game};
        AnimationStats(false, nullptr, "a.xml", folder.str(),
                       withVocabularies ? &game.GetScriptVocabularies() : nullptr);
        WidgetManager& manager = *game.GetWidgetManager();
        auto* greeter = new Greeter();
        auto* plain = new AnimationWidget(L"plain", 0, 0, false);
        manager.AddWidget(greeter);
        manager.AddWidget(plain);

        EXPECT_EQ(greeter->FindVariable(L"greet")->ToString(), L"widget");
        EXPECT_EQ(greeter->FindVariable(L"paid")->ToInt(), 5);
        EXPECT_EQ(greeter->FindVariable(L"print")->ToString(), L"widget");
        EXPECT_NE(greeter->FindVariable(L"before"), nullptr);
        EXPECT_EQ(greeter->FindVariable(L"after"), nullptr) << "the application's answer 1 holds the script";
        EXPECT_FALSE(greeter->IsScriptDone());
        EXPECT_EQ(plain->FindVariable(L"greet")->ToString(), L"application");
        EXPECT_EQ(printed, std::vector<std::wstring>{L"built in"});
        EXPECT_TRUE(plain->FindVariable(L"poked")->ToBool()) << "once, by the command whose id named the widget";
        std::vector<std::wstring> asked = {L"pay", L"hold", L"greet", L"print", L"poke", L"poke"};
        if (!withVocabularies) asked.insert(asked.begin() + 1, L"define");
        EXPECT_EQ(game.asked, asked);
        manager.RemoveAllWidgets(true, false);
        game.FlushDeferredDeletes();
    }
}

// A misspelt command is said aloud once per load, with the file and line where it first stands;
// names of a registered vocabulary are known.
TEST(ScriptVocabularyTest, TheLibraryNamesEachUnknownCommandOncePerLoad) {
    SavedScriptTables tables;
    std::vector<std::wstring> warnings;
    tables.SetOutputSink([&](ScriptOutputKind kind, const std::wstring& text) {
        if (kind == ScriptOutputKind::kWarning) warnings.push_back(text);
    });
    ScriptVocabularies vocabularies;
    vocabularies.Register(kWidgetVocabulary);
    for (int load = 0; load < 2; ++load) {
        warnings.clear();
        AnimationStats(false, nullptr, "misspelt_command.xml", std::string(CORVANE_FIXTURES) + "/ui/", &vocabularies);
        EXPECT_EQ(warnings, std::vector<std::wstring>{L"AnimationStats: no vocabulary knows the command 'chnage' on "
                                                      L"line 5 of 'misspelt_command.xml'; it does nothing"})
            << "load " << load;
    }
    EXPECT_TRUE(AnimationStats::HasAnimation(L"main")) << "the library loads all the same";
}

}  // namespace
