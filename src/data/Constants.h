#pragma once
#include <string>

#include "data/ExpressionEvaluator.h"
#include "data/Parser.h"

// Reads "constants.xml" into gGlobalValues while it is constructed. Each attribute of a "define"
// element is an expression stored under the attribute's name, in attribute-name order (the reader
// keeps attributes sorted, not in file order), so a definition can use every constant defined
// before it. A second reading replaces the constants it defines and leaves other entries alone.
class Constants final : public Parser {
public:
    Constants();                                // "properties/constants.xml"
    explicit Constants(const std::string& path);

    void OnStartElement(const std::wstring& name) override;

private:
    ExpressionEvaluator m_evaluator;  // bound to gGlobalValues
};
