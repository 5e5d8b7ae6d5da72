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
struct ScriptVerbs;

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

// One command element of a script: its name, the built-in rows found for the name at load (null
// for a name the built-ins lack), its attributes (raw texts, ordered by name, without "if" and
// "unless"), the "if" and "unless" conditions and the nested commands.
class ScriptCommand {
public:
    using Attribute = std::pair<std::wstring, ScriptExpression>;

    ScriptCommand() = default;
    ScriptCommand(std::wstring name, std::vector<std::pair<std::wstring, std::wstring>> attributes);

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
    bool Has(std::wstring_view name) const { return Find(name) != nullptr; }
    const std::vector<Attribute>& GetAttributes() const { return m_attributes; }
    const ScriptExpression& GetIf() const { return m_if; }
    const ScriptExpression& GetUnless() const { return m_unless; }
    const std::vector<ScriptCommand>& GetChildren() const { return m_children; }
    std::vector<ScriptCommand>& GetChildren() { return m_children; }

private:
    std::wstring m_name;
    const ScriptVerbs* m_builtIns = nullptr;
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
