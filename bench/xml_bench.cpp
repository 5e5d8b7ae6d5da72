// Our XML reader against expat on the same generated file of a few MB, each side timed for its own
// work: ours delivers element names, attributes and folded text as wide strings, which is what our
// reader is for; expat delivers its UTF-8 events to handlers that only count them. Before the timing,
// expat's events converted and folded as ours are (untimed) show that both read the same document.
// Prints our time / expat's.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Interleaved.h"
#include "RatioReporter.h"
#include "core/StringUtil.h"
#include "data/Parser.h"

namespace {

// The counts one pass over the document leaves behind. The defaulted comparison covers all four
// fields, so main can accept or reject a whole run with one test.
struct Tally {
    size_t starts = 0, ends = 0, attributes = 0, textChars = 0;
    bool operator==(const Tally&) const = default;
};

// Builds the same text on every run, because the generator starts from a fixed seed. Size is
// tested only between groups, so the result passes 4 MiB by at most one group plus the closing
// tag.
std::string MakeDocument() {
    std::string xml = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<shop>\n";
    unsigned state = 12345;
    // The comma makes this a step followed by a result: the state advances, wrapping as unsigned,
    // then bits 8 to 23 come back as a value from 0 to 65535.
    auto next = [&state] { return state = state * 1103515245u + 12345u, (state >> 8) & 0xFFFF; };
    for (int group = 0; xml.size() < 4 * 1024 * 1024; ++group) {
        xml += "  <group id=\"" + std::to_string(group) + "\" name=\"group_" + std::to_string(group) + "\">\n";
        if (group % 10 == 0) xml += "    <!-- group " + std::to_string(group) + " -->\n";
        for (int i = 0; i < 20; ++i) {
            // One draw decides the whole item. For r = 1234 the type is shelf_10, the price
            // 234.34, enabled is false, and since 1234 % 3 is 1 the item gets a text body.
            unsigned r = next();
            xml += "    <item id=\"" + std::to_string(i) + "\" type=\"shelf_" + std::to_string(r % 17) +
                   "\" price=\"" + std::to_string(r % 1000) + "." + std::to_string(r % 100) +
                   "\" enabled=\"" + (r & 1 ? "true" : "false") + "\" image=\"images/shop/item_" +
                   std::to_string(r) + ".png\"";
            if (r % 3 == 0) {
                xml += "/>\n";
            } else {
                // The entities, repeated spaces and line breaks are there so that both sides must
                // decode and fold text to reach equal counts.
                xml += ">\n      A plain description of item " + std::to_string(r) +
                       ",   with  some &amp; entities &lt;and&gt; folded   white space.\n    </item>\n";
            }
        }
        xml += "  </group>\n";
    }
    xml += "</shop>\n";
    return xml;
}

// The first call writes the file and later calls only return the path. The temporary stream closes
// at the end of its statement, so the bytes are written out before anyone opens the path.
const std::string& DocumentPath() {
    static const std::string path = [] {
        std::string p = (std::filesystem::temp_directory_path() / "corvane_xml_bench.xml").string();
        std::ofstream(p, std::ios::binary) << MakeDocument();
        return p;
    }();
    return path;
}

class CountingParser : public Parser {
public:
    Tally tally;
    void OnStartElement(const std::wstring& name) override {
        ++tally.starts;
        // Attributes are read from the parser's current element, not from an argument. Touching
        // each key and value keeps the compiler from dropping the strings.
        for (const auto& [key, value] : m_element.attributes) {
            benchmark::DoNotOptimize(key.data());
            benchmark::DoNotOptimize(value.data());
            ++tally.attributes;
        }
    }
    void OnEndElement(const std::wstring&) override { ++tally.ends; }
    void OnText(const std::wstring& text) override { tally.textChars += text.size(); }
};

Tally ParseOurs() {
    CountingParser parser;
    parser.ParseFile(DocumentPath());
    return parser.tally;
}

// The expat side of the check: converts to wide strings and folds text the way our reader delivers it.
struct ExpatConsumer {
    Tally tally;
    // Expat may hand over one run of text in several calls, so the pieces collect here until the
    // next tag. Folding each piece alone would lose or double spaces at the joins.
    std::string pendingText;
    std::wstring name, text;
    std::vector<std::pair<std::wstring, std::wstring>> attributes;

    // Must run before each start or end tag is counted, so that a text run ends where the tag
    // begins.
    void FlushText() {
        if (pendingText.empty()) return;
        std::wstring raw = NarrowToWide(pendingText);
        pendingText.clear();
        text.clear();
        bool space = false;
        for (wchar_t c : raw) {
            if (c == L' ' || c == L'\t' || c == L'\n' || c == L'\r') {
                // A space is only remembered here and written before the next visible character,
                // which drops leading and trailing white space. "\n a,  b \n" becomes "a, b" and
                // adds 4.
                space = !text.empty();
                continue;
            }
            if (space) text += L' ';
            space = false;
            text += c;
        }
        if (!text.empty()) tally.textChars += text.size();
    }
    static void OnStart(void* user, const XML_Char* element, const XML_Char** atts) {
        auto* self = static_cast<ExpatConsumer*>(user);
        self->FlushText();
        self->name = NarrowToWide(element);
        self->attributes.clear();
        // Expat passes names and values alternately and ends the array with a null, hence the step
        // of two.
        for (int i = 0; atts[i]; i += 2) self->attributes.emplace_back(NarrowToWide(atts[i]), NarrowToWide(atts[i + 1]));
        ++self->tally.starts;
        self->tally.attributes += self->attributes.size();
    }
    static void OnEnd(void* user, const XML_Char* element) {
        auto* self = static_cast<ExpatConsumer*>(user);
        self->FlushText();
        self->name = NarrowToWide(element);
        ++self->tally.ends;
    }
    static void OnCharacters(void* user, const XML_Char* s, int length) {
        static_cast<ExpatConsumer*>(user)->pendingText.append(s, static_cast<size_t>(length));
    }
};

// Expat's own work: its events counted, the attribute texts touched as ours are.
struct ExpatCounter {
    Tally tally;
    static void OnStart(void* user, const XML_Char*, const XML_Char** atts) {
        auto* self = static_cast<ExpatCounter*>(user);
        ++self->tally.starts;
        for (int i = 0; atts[i]; i += 2) {
            benchmark::DoNotOptimize(atts[i]);
            benchmark::DoNotOptimize(atts[i + 1]);
            ++self->tally.attributes;
        }
    }
    static void OnEnd(void* user, const XML_Char*) { ++static_cast<ExpatCounter*>(user)->tally.ends; }
    static void OnCharacters(void* user, const XML_Char*, int length) {
        // Counts unfolded UTF-8 bytes, including the white space between tags, so this total is
        // not comparable with the other two tallies.
        static_cast<ExpatCounter*>(user)->tally.textChars += static_cast<size_t>(length);
    }
};

// Consumer must supply static OnStart, OnEnd and OnCharacters with expat's signatures; they get
// the local consumer back through the user pointer.
template <class Consumer>
Tally ParseExpat() {
    Consumer consumer;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &consumer);
    XML_SetElementHandler(parser, Consumer::OnStart, Consumer::OnEnd);
    XML_SetCharacterDataHandler(parser, Consumer::OnCharacters);
    FILE* file = std::fopen(DocumentPath().c_str(), "rb");
    static char block[64 * 1024];
    for (;;) {
        size_t n = std::fread(block, 1, sizeof block, file);
        // The empty read at the end of the file is still passed on, as the final call: only then
        // can expat report a document that stops too early. After an error the counts so far are
        // returned.
        if (XML_Parse(parser, block, static_cast<int>(n), n == 0) == XML_STATUS_ERROR) {
            std::fprintf(stderr, "expat: %s\n", XML_ErrorString(XML_GetErrorCode(parser)));
            break;
        }
        if (n == 0) break;
    }
    std::fclose(file);
    XML_ParserFree(parser);
    return consumer.tally;
}

void BM_OurReader(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ParseOurs());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(DocumentPath())));
}
void BM_Expat(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ParseExpat<ExpatCounter>());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(DocumentPath())));
}
// The five repetitions supply the median. Main looks both results up by function name, so renaming
// either benchmark means changing the strings there too.
BENCHMARK(BM_OurReader)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Expat)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    InitializeInterleaved(argc, argv);
    // This untimed check also creates the document, which keeps its generation out of the
    // measurements.
    const Tally ours = ParseOurs(), expat = ParseExpat<ExpatConsumer>();
    std::printf("document: %ju bytes; ours: %zu starts %zu ends %zu attributes %zu text chars; expat: %zu %zu %zu %zu\n",
                static_cast<uintmax_t>(std::filesystem::file_size(DocumentPath())), ours.starts, ours.ends,
                ours.attributes, ours.textChars, expat.starts, expat.ends, expat.attributes, expat.textChars);
    if (!(ours == expat)) std::printf("WARNING: the two readers delivered different events\n");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ourTime = reporter.Median("BM_OurReader"), expatTime = reporter.Median("BM_Expat");
    // Below 1 our reader is faster: 30 ms against 20 ms prints 1.50. Without two positive medians
    // no ratio is printed.
    if (ourTime > 0 && expatTime > 0) std::printf("time ratio ours / expat's own work: %.2f\n", ourTime / expatTime);
    // Has to follow the last use of the file, since DocumentPath would return the remembered path
    // without writing it again.
    std::filesystem::remove(DocumentPath());
    benchmark::Shutdown();
    return 0;
}
