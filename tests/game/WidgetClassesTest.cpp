// Every widget class of the program, the game's and the world's included, read from its source:
// the main loop waits through the ticks the widgets call quiet, so a class that acts in Update
// must not pass for quiet on the word of a base whose Update does less.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ClassInfo {
    std::string file;
    std::vector<std::string> bases;
    bool overridesUpdate = false;
    bool answersQuiet = false;      // declares OwnQuietTicks
    bool answersAlwaysBusy = false;  // ... as "{ return 0; }"
};

bool IsName(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The text with comments and string literals blanked, so that neither is read as code.
std::string CodeOnly(const std::string& text) {
    std::string out = text;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out.compare(i, 2, "//") == 0) {
            while (i < out.size() && out[i] != '\n') out[i++] = ' ';
        } else if (out.compare(i, 2, "/*") == 0) {
            const size_t end = out.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? out.size() : end + 2;
            for (; i < stop; ++i)
                if (out[i] != '\n') out[i] = ' ';
            --i;
        } else if (out[i] == 'R' && i + 1 < out.size() && out[i + 1] == '"' && !(i > 0 && IsName(out[i - 1]))) {
            // A raw string: R"delim( ... )delim".
            const size_t open = out.find('(', i);
            if (open == std::string::npos) break;
            const std::string close = ")" + out.substr(i + 2, open - i - 2) + "\"";
            const size_t end = out.find(close, open);
            const size_t stop = end == std::string::npos ? out.size() : end + close.size();
            for (; i < stop; ++i)
                if (out[i] != '\n') out[i] = ' ';
            --i;
        } else if (out[i] == '"' || (out[i] == '\'' && !(i > 0 && std::isalnum(static_cast<unsigned char>(out[i - 1]))))) {
            const char quote = out[i];
            out[i++] = ' ';
            for (; i < out.size() && out[i] != quote; ++i) {
                if (out[i] == '\\') out[i++] = ' ';
                if (i < out.size() && out[i] != '\n') out[i] = ' ';
            }
            if (i < out.size()) out[i] = ' ';
        }
    }
    return out;
}

std::string Squeezed(const std::string& text) {
    std::string out;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) out += c;
    return out;
}

// What a declaration in the body says, up to its ';' or its inline body's end.
std::string DeclarationAt(const std::string& body, size_t at) {
    size_t end = at;
    while (end < body.size() && body[end] != ';' && body[end] != '{') ++end;
    if (end < body.size() && body[end] == '{') {
        int depth = 0;
        for (; end < body.size(); ++end) {
            if (body[end] == '{') ++depth;
            if (body[end] == '}' && --depth == 0) break;
        }
    }
    return body.substr(at, end + 1 - at);
}

void ReadClasses(const std::filesystem::path& file, std::map<std::string, ClassInfo>& classes) {
    std::ifstream in(file);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string code = CodeOnly(buffer.str());
    for (size_t at = 0; at < code.size(); ++at) {
        size_t word = std::string::npos;
        if (code.compare(at, 6, "class ") == 0) word = at + 6;
        if (code.compare(at, 7, "struct ") == 0) word = at + 7;
        if (word == std::string::npos || (at > 0 && IsName(code[at - 1]))) continue;
        size_t nameEnd = word;
        while (nameEnd < code.size() && IsName(code[nameEnd])) ++nameEnd;
        const std::string name = code.substr(word, nameEnd - word);
        const size_t brace = code.find_first_of("{;()", nameEnd);
        if (name.empty() || brace == std::string::npos || code[brace] != '{') continue;
        const std::string head = code.substr(nameEnd, brace - nameEnd);
        const size_t colon = head.find(':');
        if (colon == std::string::npos) continue;
        ClassInfo info;
        info.file = file.string();
        std::stringstream bases(head.substr(colon + 1));
        for (std::string base; std::getline(bases, base, ',');) {
            // The last name of "public ns::Base" (a template's arguments cut off).
            base = base.substr(0, base.find('<'));
            size_t end = base.find_last_not_of(" \t\n");
            if (end == std::string::npos) continue;
            size_t begin = end;
            while (begin > 0 && IsName(base[begin - 1])) --begin;
            info.bases.push_back(base.substr(begin, end + 1 - begin));
        }
        int depth = 0;
        size_t close = brace;
        for (; close < code.size(); ++close) {
            if (code[close] == '{') ++depth;
            if (code[close] == '}' && --depth == 0) break;
        }
        const std::string body = code.substr(brace, close - brace);
        for (size_t u = body.find("Update()"); u != std::string::npos; u = body.find("Update()", u + 1)) {
            if (u > 0 && IsName(body[u - 1])) continue;
            const std::string declaration = Squeezed(DeclarationAt(body, u));
            if (declaration.find(")override") != std::string::npos || declaration.find(")final") != std::string::npos)
                info.overridesUpdate = true;
        }
        for (size_t q = body.find("OwnQuietTicks()"); q != std::string::npos; q = body.find("OwnQuietTicks()", q + 1)) {
            const std::string declaration = Squeezed(DeclarationAt(body, q));
            if (declaration.find("override") == std::string::npos) continue;
            info.answersQuiet = true;
            info.answersAlwaysBusy = declaration.ends_with("{return0;}");
        }
        classes[name] = std::move(info);
    }
}

TEST(WidgetClassesTest, EachThatActsInUpdateAnswersForItsQuietTicksOrIsBusy) {
    std::map<std::string, ClassInfo> classes;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(CORVANE_SOURCE_DIR "/src")) {
        const auto extension = entry.path().extension();
        if (extension == ".h" || extension == ".cpp") ReadClasses(entry.path(), classes);
    }
    // Widget itself is the root: its Update is the default, which makes a node quiet only when
    // nothing overrides it.
    const auto isWidget = [&](const std::string& name) {
        std::set<std::string> seen;
        std::vector<std::string> open{name};
        while (!open.empty()) {
            const std::string next = open.back();
            open.pop_back();
            if (next == "Widget") return true;
            if (!seen.insert(next).second) continue;
            if (auto it = classes.find(next); it != classes.end())
                for (const auto& base : it->second.bases) open.push_back(base);
        }
        return false;
    };
    // The nearest class up the first bases that answers, or null: the default answers.
    const auto answering = [&](const std::string& name) -> const ClassInfo* {
        for (std::string at = name; at != "Widget";) {
            auto it = classes.find(at);
            if (it == classes.end() || it->second.bases.empty()) return nullptr;
            if (it->second.answersQuiet) return &it->second;
            at = it->second.bases.front();
        }
        return nullptr;
    };

    int acting = 0;
    for (const auto& [name, info] : classes) {
        if (!info.overridesUpdate || !isWidget(name)) continue;
        ++acting;
        const ClassInfo* answer = answering(name);
        EXPECT_TRUE(!answer || answer == &info || answer->answersAlwaysBusy)
            << name << " (" << info.file << ") acts in Update but takes its quiet ticks from a base that answers for its own Update";
    }
    // The scan sees the widget classes: the board, the tasks, the people, the grid, the screens.
    EXPECT_GE(acting, 15);
    for (const char* known : {"Board", "Task", "CorvanePerson", "CorvaneGrid", "LoadingMenu", "EditWidget"}) {
        auto it = classes.find(known);
        ASSERT_NE(it, classes.end()) << known;
        EXPECT_TRUE(it->second.overridesUpdate) << known;
    }
}

}  // namespace
