#include "data/Constants.h"

#include "data/GlobalValues.h"

Constants::Constants() : m_evaluator(gGlobalValues.GetMapLocked()) { LoadPropertiesFile("constants.xml"); }

Constants::Constants(const std::string& path) : m_evaluator(gGlobalValues.GetMapLocked()) { ParseFile(path); }

void Constants::OnStartElement(const std::wstring& name) {
    if (name != L"define") return;
    // The evaluator reads the table directly, so the lock is held for the whole element: a reader
    // on another thread sees either none or all of the element's definitions.
    CriticalSectionGuard guard(gGlobalValues.GetLock());
    VariableMap& values = gGlobalValues.GetMapLocked();
    for (const auto& [attribute, text] : m_element.attributes) {
        // Evaluated before the entry exists: a definition that names itself gets its own name.
        PropertyValue value = m_evaluator.Evaluate(text);
        values[attribute] = std::move(value);
    }
}
