#pragma once
// The transcript of a scripted run, for tests that play script fixtures: every line carries the
// tick it came in, and the whole is compared with a <name>.expected file beside the fixture
// (CORVANE_UPDATE_GOLDEN=1 rewrites it; read each one before committing it). For suites that link ui.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/StringUtil.h"
#include "data/PropertyValue.h"
#include "data/VariableMap.h"
#include "support/ScriptTables.h"
#include "ui/script/ScriptOutput.h"
#include "ui/widgets/DynamicWidget.h"
#include "ui/widgets/Widget.h"

struct ScriptTranscript {
    int tick = 0;
    std::vector<std::string> lines;

    void Add(const std::string& text) { lines.push_back(std::to_string(tick) + ": " + text); }
    void AddUntimed(const std::string& text) { lines.push_back(text); }

    // Prints and warnings of the interpreter go into the transcript for the rest of the test.
    void CaptureOutput(SavedScriptTables& tables) {
        tables.SetOutputSink([this](ScriptOutputKind kind, const std::wstring& text) {
            Add((kind == ScriptOutputKind::kPrint ? "print " : "warn ") + WideToNarrow(text));
        });
    }

    std::string Text() const {
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        return text;
    }
};

// A value as the transcript shows it: its text and its kind; a widget by its name, "dead" once gone.
inline std::string DescribeScriptValue(const PropertyValue& value) {
    static const char* const kTags[] = {"bool", "int", "real", "string", "color", "widget", "image", "object"};
    std::string text;
    if (value.GetTag() == PropertyValue::kWidget) {
        DynamicWidget* widget = value.ToWidget();
        text = widget && IsLiveWidget(widget) ? "'" + WideToNarrow(widget->GetIdName()) + "'" : "dead";
    } else {
        text = WideToNarrow(value.ToString());
    }
    return text + " (" + kTags[value.GetTag()] + ")";
}

// One line "var <name> = <value>" per variable, "self" left out, in the map's order.
inline void AddVariableLines(ScriptTranscript& transcript, const VariableMap& variables, const char* prefix = "var ") {
    for (const auto& [name, value] : variables) {
        if (name != L"self") transcript.AddUntimed(prefix + WideToNarrow(name) + " = " + DescribeScriptValue(value));
    }
}

inline std::string ReadTranscriptFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Compares the transcript with the expected file; CORVANE_UPDATE_GOLDEN=1 writes it instead.
inline void ExpectTranscript(const ScriptTranscript& transcript, const std::string& expectedPath) {
    const std::string actual = transcript.Text();
    if (std::getenv("CORVANE_UPDATE_GOLDEN")) std::ofstream(expectedPath, std::ios::binary) << actual;
    EXPECT_EQ(actual, ReadTranscriptFile(expectedPath)) << "actual:\n" << actual;
}
