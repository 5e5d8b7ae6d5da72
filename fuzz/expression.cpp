// Random text through the expression evaluator: one-pass, cached and held evaluation must neither
// crash nor disagree.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/Random.h"
#include "core/StringUtil.h"
#include "data/DataServices.h"
#include "data/ExpressionEvaluator.h"
#include "data/ExpressionProgram.h"
#include "data/ExtendedPropertyInterface.h"

namespace {

class Record : public ExtendedPropertyInterface {
public:
    Record* child = nullptr;
    bool FindProperty(const std::wstring& name, PropertyValue& out) override {
        if (name == L"child") out = PropertyValue(static_cast<ExtendedPropertyInterface*>(child));
        else if (name == L"name") out = PropertyValue(L"rec");
        else if (!name.empty() && name[0] >= L'0' && name[0] <= L'9') out = PropertyValue(name.size() < 3 ? L"item" : L"x(");
        else return false;
        return true;
    }
};

std::string Describe(const PropertyValue& v) {
    return std::to_string(static_cast<int>(v.GetTag())) + ":" + WideToNarrow(v.ToString());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Record leaf, root;
    static const bool installed = (InstallDataServices(), true);  // the built-ins read the real tables
    (void)installed;
    root.child = &leaf;
    std::wstring text = NarrowToWide(std::string(reinterpret_cast<const char*>(data), size));

    VariableMap variables;
    variables[L"x"] = PropertyValue(5);
    variables[L"r"] = PropertyValue(0.5f);
    variables[L"s"] = PropertyValue(L"%d of %s");
    variables[L"o"] = PropertyValue(&root);
    variables[L"n"] = PropertyValue(static_cast<ExtendedPropertyInterface*>(nullptr));
    variables[L"e"] = PropertyValue(L"eval(e)");

    ExpressionEvaluator cached(variables);
    std::string first;
    for (int run = 0; run < 3; ++run) {
        RandomReseed(1234);
        std::string result = Describe(cached.Evaluate(text));
        if (run == 0) first = result;
        else if (result != first) std::abort();  // the cached form changed what the text means
    }
    // The compiled form a caller holds gives the same on an evaluator of its own, run after run.
    if (std::unique_ptr<ExpressionProgram> program = ExpressionProgram::Compile(text)) {
        ExpressionEvaluator held(variables);
        for (int run = 0; run < 2; ++run) {
            RandomReseed(1234);
            if (Describe(held.Run(*program, text)) != first) std::abort();
        }
    }
    ExpressionEvaluator lists(variables);
    lists.EvaluateList(text);
    lists.SplitArgumentList(text);
    return 0;
}
