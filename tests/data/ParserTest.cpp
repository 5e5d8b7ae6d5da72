/*
 * Parses small XML files written to a scratch folder and checks what the callbacks, attribute
 * getters and error handler see. A Parser subclass records start elements and clean ends of input,
 * and its switches let a test stop the parse or raise an error from inside a callback. A scoped
 * error handler collects the reported texts, so it has to exist before the parse it watches.
 * Attribute checks run inside the start callback, because the getters read the element being
 * started.
 */
#include "data/Parser.h"

#include <gtest/gtest.h>

#include <functional>

#include "DataTestFiles.h"


namespace {

// Runs a check on the attributes of every start element named "e".
class Probe : public Parser {
public:
    std::function<void(Probe&)> onE;
    std::vector<std::wstring> starts;
    // Sets the stop flag on every start element, so the first one already ends the parse.
    bool stopAtFirst = false;
    // No XML element has an empty name, so the default raises no error.
    std::wstring failAt;
    std::vector<std::wstring> endsOfInput;  // the open elements each time the input ended cleanly

    // The name is recorded before any switch acts, so the element that stops or fails the parse
    // still appears in starts.
    void OnStartElement(const std::wstring& name) override {
        starts.push_back(name);
        if (name == L"e" && onE) onE(*this);
        if (stopAtFirst) m_stop = true;
        if (name == failAt) m_errorText = L"bad " + name;
    }

protected:
    // The names arrive outermost first with a slash between them, such as "a/b"; an empty string
    // means every element was closed.
    void OnEndOfInput(const std::wstring& openElements) override {
        endsOfInput.push_back(openElements);
        if (!openElements.empty()) m_errorText = L"open " + openElements;
    }
};

// Replaces the error handler for its own lifetime and puts the previous one back at the end. The
// handler holds a pointer to this object, so the object must stay in place while a parse can
// report.
class CaptureErrors {
public:
    CaptureErrors() {
        m_previous = SetParserErrorHandler(
            [this](const std::wstring&, const std::wstring& text) { texts.push_back(text); });
    }
    ~CaptureErrors() { SetParserErrorHandler(m_previous); }
    std::vector<std::wstring> texts;

private:
    ParserErrorHandler m_previous;
};

TEST(ParserTest, GettersReadTheCurrentElement) {
    ScratchWorkingFolder scratch;
    WriteFile("g.xml",
              "<e i=\"42\" h=\"0x1F\" n=\"-7\" junk=\"12ab\" f=\"2.5\" empty=\"\" "
              "t=\"true\" one=\"1\" T=\"True\" yes=\"yes\" TRUE=\"TRUE\"/>");
    Probe probe;
    int checked = 0;
    // The counter shows that the checks really ran; a parse that never reached "e" would otherwise
    // pass without testing anything.
    probe.onE = [&](Probe& p) {
        ++checked;
        EXPECT_TRUE(p.HasAttribute(L"empty"));
        EXPECT_FALSE(p.HasAttribute(L"I")) << "names are case-sensitive";
        EXPECT_EQ(p.GetAttribute(L"i"), L"42");
        EXPECT_EQ(p.GetAttribute(L"missing"), L"");
        EXPECT_EQ(p.GetAttributeOr(L"missing", L"d"), L"d");
        EXPECT_EQ(p.GetAttributeOr(L"empty", L"d"), L"");

        EXPECT_EQ(p.GetIntAttribute(L"i"), 42);
        // The 0x prefix switches to hexadecimal: 1 * 16 + 15 = 31. Below, "12ab" gives 12 because
        // reading ends at the first character that is no digit.
        EXPECT_EQ(p.GetIntAttribute(L"h"), 31);
        EXPECT_EQ(p.GetIntAttribute(L"n"), -7);
        EXPECT_EQ(p.GetIntAttribute(L"junk"), 12);
        EXPECT_EQ(p.GetIntAttribute(L"missing"), 0);
        EXPECT_EQ(p.GetIntAttribute(L"empty"), 0);
        EXPECT_EQ(p.GetIntAttributeOr(L"missing", 5), 5);
        EXPECT_EQ(p.GetIntAttributeOr(L"empty", 5), 0) << "present, so not the default";

        EXPECT_FLOAT_EQ(p.GetFloatAttribute(L"f"), 2.5f);
        EXPECT_FLOAT_EQ(p.GetFloatAttribute(L"missing"), 0.0f);
        EXPECT_FLOAT_EQ(p.GetFloatAttributeOr(L"missing", 1.5f), 1.5f);
        EXPECT_FLOAT_EQ(p.GetFloatAttributeOr(L"f", 1.5f), 2.5f);

        EXPECT_TRUE(p.GetBoolAttribute(L"t"));
        EXPECT_TRUE(p.GetBoolAttribute(L"one"));
        // These are attribute names, not values: "T" holds "True" and "i" holds "42", and neither
        // text counts as true.
        for (const wchar_t* no : {L"T", L"yes", L"TRUE", L"empty", L"missing", L"i"})
            EXPECT_FALSE(p.GetBoolAttribute(no)) << WideToNarrow(no);
        EXPECT_TRUE(p.GetBoolAttributeOr(L"missing", true));
        // The attribute is present, so its text "True" decides and the default of true is not
        // used.
        EXPECT_FALSE(p.GetBoolAttributeOr(L"T", true));
    };
    CaptureErrors errors;
    probe.ParseFile("g.xml");
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(errors.texts.empty());
    EXPECT_EQ(Parser::StringToInt(L""), 0);
    EXPECT_EQ(Parser::StringToInt(L"0x10"), 16);
}

TEST(ParserTest, HandlerErrorIsReportedWithLineAndFileAfterTheLoop) {
    ScratchWorkingFolder scratch;
    WriteFile("properties/h.xml", "<a>\n<b/>\n<c/>\n</a>");
    Probe probe;
    probe.failAt = L"b";
    CaptureErrors errors;
    probe.LoadPropertiesFile("h.xml");
    EXPECT_EQ(probe.starts, (std::vector<std::wstring>{L"a", L"b", L"c"}));
    ASSERT_EQ(errors.texts.size(), 1u);
    EXPECT_EQ(errors.texts[0], L"bad b on Line 4 in File 'properties/h.xml'");
}

TEST(ParserTest, StopFlagEndsTheParseAndAMissingFileIsSilent) {
    ScratchWorkingFolder scratch;
    WriteFile("s.xml", "<a><b/><c/></a>");
    CaptureErrors errors;
    Probe stopper;
    stopper.stopAtFirst = true;
    stopper.ParseFile("s.xml");
    EXPECT_EQ(stopper.starts, (std::vector<std::wstring>{L"a"}));

    Probe missing;
    missing.ParseFile("absent.xml");
    EXPECT_TRUE(missing.starts.empty());
    EXPECT_TRUE(errors.texts.empty());
}

// The reader lets a file end with elements open; a reader that wants a whole file hears of it once
// the input has ended cleanly, and its error is shown like any other.
TEST(ParserTest, TheEndOfInputNamesTheElementsStillOpen) {
    ScratchWorkingFolder scratch;
    WriteFile("whole.xml", "<a><b/></a>");
    WriteFile("cut.xml", "<a>\n<b>\n<c/>");
    WriteFile("broken.xml", "<a>\n</b>");
    CaptureErrors errors;
    Probe whole, cut, broken, stopped;
    whole.ParseFile("whole.xml");
    cut.ParseFile("cut.xml");
    broken.ParseFile("broken.xml");
    // The same cut file as above, but the stop comes at "a", before the input can run out.
    stopped.stopAtFirst = true;
    stopped.ParseFile("cut.xml");
    EXPECT_EQ(whole.endsOfInput, std::vector<std::wstring>{L""});
    EXPECT_EQ(cut.endsOfInput, std::vector<std::wstring>{L"a/b"});
    EXPECT_TRUE(broken.endsOfInput.empty()) << "a syntax error is the error";
    EXPECT_TRUE(stopped.endsOfInput.empty()) << "a reader that stopped has what it wanted";
    // The texts follow the order of the parses, and the whole file adds none.
    EXPECT_EQ(errors.texts, (std::vector<std::wstring>{L"open a/b on Line 3 in File 'cut.xml'",
                                                      L"End 'b' Doesn't Match Start 'a' on Line 2 in File 'broken.xml'"}));
}

}  // namespace
