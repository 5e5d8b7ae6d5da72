// The description-file reader over arbitrary bytes, with a subclass that defines names and runs
// every value helper on every argument, as a descriptor loader does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/StringUtil.h"
#include "data/DescParser.h"
#include "data/Parser.h"
#include "fuzz/FuzzSupport.h"

namespace {

class FuzzDescParser : public DescParser {
public:
    explicit FuzzDescParser(int mode) { m_cmdMode = mode; }

protected:
    bool HandleCommand(const ListDataElement& command) override {
        const std::wstring name = ToUpperWide(DataToString(command.m_elements[0].get()));
        if (name == L"FAIL") return false;
        if (name == L"DEFINE" && command.m_elements.size() == 3) {
            const DataElement* value = command.m_elements[2].get();
            if (value->IsList()) {
                auto list = std::make_unique<ListDataElement>();
                if (!DereferenceList(*static_cast<const ListDataElement*>(value), *list)) return false;
                m_defines[ToUpperWide(DataToString(command.m_elements[1].get()))] = std::move(list);
            } else {
                m_defines[ToUpperWide(DataToString(command.m_elements[1].get()))] = value->Duplicate();
            }
            return true;
        }
        for (size_t i = 1; i < command.m_elements.size(); ++i) {
            const DataElement* arg = command.m_elements[i].get();
            std::wstring text;
            std::vector<std::wstring> strings;
            std::vector<float> numbers;
            ListDataElement list;
            (void)DataToString(arg);
            (void)DataToStringValue(arg, text);
            (void)DataToStringVector(arg, strings);
            (void)DataToFloatVector(arg, numbers);
            (void)DataToList(arg, list);
            (void)Unquote(text);
        }
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SilenceParserErrors();
    const std::string path = fuzz::ScratchFile("desc.txt");
    // The first byte picks the command mode, so both ways of ending a command are explored.
    const int mode = size > 0 ? (data[0] & 3) : 1;
    fuzz::WriteBytes(path, size > 1 ? data + 1 : data, size > 1 ? size - 1 : 0);
    FuzzDescParser parser(mode);
    const bool loaded = parser.LoadDescriptor(path);
    // A load that failed on a reader error says which; a successful one recorded nothing.
    if (loaded && parser.HasError()) __builtin_trap();
    return 0;
}
