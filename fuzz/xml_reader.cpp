// Arbitrary bytes read as an XML file, from disk and from an archive, through the Parser
// callbacks with every attribute getter, and item by item with comments kept.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/PakInterface.h"
#include "data/PakWriter.h"
#include "data/Parser.h"
#include "data/XMLParser.h"
#include "fuzz/FuzzSupport.h"

namespace {

class Reader : public Parser {
public:
    size_t seen = 0;
    void OnStartElement(const std::wstring& name) override {
        seen += name.size() + GetAttribute(L"name").size();
        seen += static_cast<unsigned>(GetIntAttribute(L"x")) + static_cast<unsigned>(GetIntAttributeOr(L"y", 1));
        float f = GetFloatAttribute(L"f") + GetFloatAttributeOr(L"g", 2.0f);
        seen += f > 0 ? 1 : 0;
        seen += GetBoolAttribute(L"b") + GetBoolAttributeOr(L"c", true);
        const auto& order = m_element.attributeOrder;
        for (const auto& [key, value] : m_element.attributes) {
            seen += key.size() + value.size();
            // Every attribute but a stray "/" is listed in the order.
            if (key != L"/" && std::find_if(order.begin(), order.end(), [&key = key](auto it) {
                                   return it->first == key;
                               }) == order.end())
                __builtin_trap();
        }
    }
    void OnEndElement(const std::wstring& name) override { seen += name.size(); }
    void OnText(const std::wstring& text) override {
        // White space alone is never delivered (an entity may still decode to a space at an end).
        if (text.empty()) __builtin_trap();
        seen += text.size();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SilenceParserErrors();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string diskPath = fuzz::ScratchFile("fuzz.xml");
    fuzz::WriteBytes(diskPath, bytes);

    Reader fromDisk;
    fromDisk.ParseFile(diskPath);

    XMLParser items;
    items.SetKeepComments(true);
    if (items.OpenFile(diskPath)) {
        XMLElement element;
        while (items.NextElement(element)) {
        }
    }

    // The same bytes from an archive must give the same items.
    PakWriter writer;
    if (writer.AddFile("ARCHIVED.XML", bytes, 0)) {
        const std::string pakPath = fuzz::ScratchFile("fuzz.pak");
        fuzz::WriteBytes(pakPath, writer.Build());
        PakInterface pak;
        if (!pak.MountArchive(pakPath)) __builtin_trap();
        Reader fromArchive;
        fromArchive.ParseFile("archived.xml");
        if (fromArchive.seen != fromDisk.seen) __builtin_trap();
    }
    return 0;
}
