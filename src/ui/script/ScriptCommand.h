#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/AssetSet.h"

class ExpressionProgram;
class ScriptVocabularies;
struct ScriptVerbs;

// Where a command stands in the library, for what is said of its texts while they run.
struct ScriptPlace {
    std::wstring file;
    int line = 0;
};

// An attribute's text and the compiled form made from it once, at load; every read still
// evaluates, through the compiled form when the text has one.
struct ScriptExpression {
    std::wstring text;
    // Null when the text must be evaluated in one pass every time.
    std::shared_ptr<const ExpressionProgram> program;
    // Null for a text the interpreter made itself.
    std::shared_ptr<const ScriptPlace> place;

    ScriptExpression() = default;
    explicit ScriptExpression(std::wstring source, std::shared_ptr<const ScriptPlace> where = nullptr);
    bool empty() const { return text.empty(); }
};

// The attributes the interpreter's own flow reads on every pass: each command finds where it
// holds them once, at load, and the readers take them by key instead of comparing names.
enum class ScriptKey : uint8_t {
    kId, kTime, kClick, kEvent, kCond, kClicked, kTimedOut, kSound, kTrack, kController, kCount, kName,
    kValue, kFrom, kTo, kInc, kStep, kAnimation, kMessage, kStop, kRemove, kX, kY, kDepth,
};
inline constexpr std::wstring_view kScriptKeyNames[] = {
    L"id", L"time", L"click", L"event", L"cond", L"clicked", L"timed_out", L"sound", L"track", L"controller",
    L"count", L"name", L"value", L"from", L"to", L"inc", L"step", L"animation", L"message", L"stop", L"remove",
    L"x", L"y", L"depth",
};
inline constexpr size_t kScriptKeyCount = std::size(kScriptKeyNames);

// An attribute as a reader names it: by a key, or by its text (the commands of other vocabularies).
class ScriptName {
public:
    ScriptName(ScriptKey key) : m_key(key), m_keyed(true) {}
    ScriptName(std::wstring_view text) : m_text(text) {}
    ScriptName(const std::wstring& text) : m_text(text) {}
    ScriptName(const wchar_t* text) : m_text(text) {}

    bool IsKey() const { return m_keyed; }
    ScriptKey Key() const { return m_key; }
    std::wstring_view Text() const { return m_keyed ? kScriptKeyNames[size_t(m_key)] : m_text; }

private:
    std::wstring_view m_text;
    ScriptKey m_key = ScriptKey::kId;
    bool m_keyed = false;
};

// One command element of a script: its name, the built-in rows found for the name at load (null
// for a name the built-ins lack), its attributes (raw texts, ordered by name, without "if" and
// "unless"), the "if" and "unless" conditions and the nested commands.
class ScriptCommand {
public:
    using Attribute = std::pair<std::wstring, ScriptExpression>;

    ScriptCommand() = default;
    // Given the vocabularies registered beside the built-ins, the command knows whether any of
    // them has its name; without them it must be offered to the hooks.
    ScriptCommand(std::wstring name, std::vector<std::pair<std::wstring, std::wstring>> attributes,
                  const ScriptVocabularies* vocabularies = nullptr, std::shared_ptr<const ScriptPlace> place = nullptr);

    const std::wstring& GetName() const { return m_name; }
    const ScriptVerbs* GetBuiltIns() const { return m_builtIns; }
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
    const ScriptExpression* Find(ScriptKey key) const {
        if (!(m_keyMask >> size_t(key) & 1)) return nullptr;
        const uint8_t at = m_keyed[size_t(key)];
        if (at == kUnkeyed) [[unlikely]]
            return Find(kScriptKeyNames[size_t(key)]);
        return &m_attributes[at].second;
    }
    const ScriptExpression* FindAttribute(const ScriptName& name) const {
        return name.IsKey() ? Find(name.Key()) : Find(name.Text());
    }
    bool Has(std::wstring_view name) const { return Find(name) != nullptr; }
    bool Has(ScriptKey key) const { return Find(key) != nullptr; }
    const std::vector<Attribute>& GetAttributes() const { return m_attributes; }
    // Has an "if" or an "unless" that is not empty.
    bool IsConditional() const { return m_conditional; }
    // Some vocabulary beside the built-ins may answer the command: the hooks are asked for it.
    bool MayBeAnswered() const { return m_mayBeAnswered; }
    const ScriptExpression& GetIf() const { return m_if; }
    const ScriptExpression& GetUnless() const { return m_unless; }
    const std::vector<ScriptCommand>& GetChildren() const { return m_children; }
    std::vector<ScriptCommand>& GetChildren() { return m_children; }

private:
    // What every run of the command reads comes first.
    const ScriptVerbs* m_builtIns = nullptr;
    // A bit for each key the command has (every bit for a command of kUnkeyed attributes or more).
    uint32_t m_keyMask = 0;
    bool m_conditional = false;
    bool m_mayBeAnswered = true;
    std::vector<ScriptCommand> m_children;
    std::vector<Attribute> m_attributes;
    std::wstring m_name;
    // Where each key's attribute is in m_attributes; kUnkeyed when the command lacks it. A command
    // of that many attributes or more finds the keys it did not place by name.
    static constexpr uint8_t kUnkeyed = 255;
    static_assert(kScriptKeyCount <= 32);
    std::array<uint8_t, kScriptKeyCount> m_keyed = [] {
        std::array<uint8_t, kScriptKeyCount> none;
        none.fill(kUnkeyed);
        return none;
    }();
    ScriptExpression m_if;
    ScriptExpression m_unless;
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
