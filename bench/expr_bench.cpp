// Typical attribute texts through our evaluator and through muparser (Debian's libmuparser):
// parsed from text at every evaluation, evaluated again and again from the same text, and (ours)
// run from the compiled forms that script commands hold.
#include <benchmark/benchmark.h>

#include <muParser.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/StringUtil.h"
#include "data/ExpressionEvaluator.h"
#include "data/ExpressionProgram.h"

#include "RatioReporter.h"

namespace {

// Arithmetic, variables, function calls and ternaries, written so both languages read them alike.
const char* const kTexts[] = {
    "x * 2 + y",
    "(a + b) / 2 - 1",
    "width / 2 - x * 0.5",
    "x > 5 ? x - 5 : 5 - x",
    "sin(angle) * radius + 100",
    "min(a, b) + max(x, 10)",
    "sqrt(x * x + y * y)",
    "a < b && x >= 3 ? width * 0.25 : height / 4",
    "abs(y - x) * 3 + 1",
    "((x + 1) * (y + 2) - a) * 0.5",
};

struct Variables {
    double x = 7, y = 3, a = 12, b = 5, width = 640, height = 480, angle = 30, radius = 20;
};

VariableMap& OurVariables() {
    static VariableMap map = [] {
        Variables v;
        VariableMap m;
        m[L"x"] = PropertyValue(7);
        m[L"y"] = PropertyValue(3);
        m[L"a"] = PropertyValue(12);
        m[L"b"] = PropertyValue(5);
        m[L"width"] = PropertyValue(640);
        m[L"height"] = PropertyValue(480);
        m[L"angle"] = PropertyValue(static_cast<float>(v.angle));
        m[L"radius"] = PropertyValue(20.0f);
        return m;
    }();
    return map;
}

const std::vector<std::wstring>& WideTexts() {
    static const std::vector<std::wstring> texts = [] {
        std::vector<std::wstring> t;
        for (const char* text : kTexts) t.push_back(NarrowToWide(text));
        return t;
    }();
    return texts;
}

Variables gMuVariables;

void DefineMuVariables(mu::Parser& parser) {
    Variables& v = gMuVariables;
    parser.DefineVar("x", &v.x);
    parser.DefineVar("y", &v.y);
    parser.DefineVar("a", &v.a);
    parser.DefineVar("b", &v.b);
    parser.DefineVar("width", &v.width);
    parser.DefineVar("height", &v.height);
    parser.DefineVar("angle", &v.angle);
    parser.DefineVar("radius", &v.radius);
}

void OursFromText(benchmark::State& state) {
    const auto& texts = WideTexts();
    for (auto _ : state) {
        for (const std::wstring& text : texts) {
            ExpressionEvaluator evaluator(OurVariables());
            benchmark::DoNotOptimize(evaluator.Evaluate(text));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(OursFromText);

void MuParserFromText(benchmark::State& state) {
    mu::Parser parser;
    DefineMuVariables(parser);
    for (auto _ : state) {
        for (const char* text : kTexts) {
            parser.SetExpr(text);
            benchmark::DoNotOptimize(parser.Eval());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kTexts)));
}
BENCHMARK(MuParserFromText);

void OursRepeated(benchmark::State& state) {
    const auto& texts = WideTexts();
    ExpressionEvaluator evaluator(OurVariables());
    for (const std::wstring& text : texts) evaluator.Evaluate(text);
    for (auto _ : state) {
        for (const std::wstring& text : texts) benchmark::DoNotOptimize(evaluator.Evaluate(text));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(OursRepeated);

void MuParserRepeated(benchmark::State& state) {
    std::vector<std::unique_ptr<mu::Parser>> parsers;
    for (const char* text : kTexts) {
        parsers.push_back(std::make_unique<mu::Parser>());
        DefineMuVariables(*parsers.back());
        parsers.back()->SetExpr(text);
        parsers.back()->Eval();
    }
    for (auto _ : state) {
        for (auto& parser : parsers) benchmark::DoNotOptimize(parser->Eval());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(parsers.size()));
}
BENCHMARK(MuParserRepeated);

// The compiled forms held by their callers, as script commands hold theirs: made once, run with
// no lookup of the text.
void OursHeld(benchmark::State& state) {
    const auto& texts = WideTexts();
    std::vector<std::unique_ptr<ExpressionProgram>> programs;
    for (const std::wstring& text : texts) programs.push_back(ExpressionProgram::Compile(text));
    ExpressionEvaluator evaluator(OurVariables());
    for (auto _ : state) {
        for (size_t i = 0; i < texts.size(); ++i) benchmark::DoNotOptimize(evaluator.Run(*programs[i], texts[i]));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(OursHeld);

// The same three, one text at a time, to show which kinds of text cost what. Registered text by
// text (in main), so that ours and muparser's runs of one text follow each other: a burst of load
// from elsewhere then falls on both sides of a text's ratio, not on one.
void OursRepeatedEach(benchmark::State& state) {
    const std::wstring& text = WideTexts()[static_cast<size_t>(state.range(0))];
    ExpressionEvaluator evaluator(OurVariables());
    evaluator.Evaluate(text);
    for (auto _ : state) benchmark::DoNotOptimize(evaluator.Evaluate(text));
    state.SetLabel(kTexts[state.range(0)]);
}

void OursHeldEach(benchmark::State& state) {
    const std::wstring& text = WideTexts()[static_cast<size_t>(state.range(0))];
    std::unique_ptr<ExpressionProgram> program = ExpressionProgram::Compile(text);
    ExpressionEvaluator evaluator(OurVariables());
    for (auto _ : state) benchmark::DoNotOptimize(evaluator.Run(*program, text));
    state.SetLabel(kTexts[state.range(0)]);
}

void MuParserRepeatedEach(benchmark::State& state) {
    mu::Parser parser;
    DefineMuVariables(parser);
    parser.SetExpr(kTexts[state.range(0)]);
    parser.Eval();
    for (auto _ : state) benchmark::DoNotOptimize(parser.Eval());
    state.SetLabel(kTexts[state.range(0)]);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (int64_t i = 0; i < static_cast<int64_t>(std::size(kTexts)); ++i) {
        benchmark::RegisterBenchmark("OursRepeatedEach", OursRepeatedEach)->Arg(i);
        benchmark::RegisterBenchmark("OursHeldEach", OursHeldEach)->Arg(i);
        benchmark::RegisterBenchmark("MuParserRepeatedEach", MuParserRepeatedEach)->Arg(i);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* peer, const char* ours) {
        double p = reporter.nsPerIteration[peer], o = reporter.nsPerIteration[ours];
        return o > 0 ? p / o : 0.0;
    };
    std::printf("ratio muparser/ours, from text each time: %.2f\n", ratio("MuParserFromText", "OursFromText"));
    std::printf("ratio muparser/ours, repeated on the same text: %.2f\n", ratio("MuParserRepeated", "OursRepeated"));
    std::printf("ratio muparser/ours, held compiled form: %.2f\n", ratio("MuParserRepeated", "OursHeld"));
    std::printf("ratio muparser/ours in CPU time, held compiled form: %.2f\n",
                reporter.MedianCpu("MuParserRepeated") / std::max(reporter.MedianCpu("OursHeld"), 1e-9));
    // Text by text: the held form against muparser's evaluation of the same text, in CPU time.
    for (size_t i = 0; i < std::size(kTexts); ++i) {
        const std::string arg = "/" + std::to_string(i);
        const double ours = reporter.MedianCpu("OursHeldEach" + arg), peer = reporter.MedianCpu("MuParserRepeatedEach" + arg);
        if (ours > 0) std::printf("ratio muparser/ours in CPU time, held, %-46s %.2f\n", kTexts[i], peer / ours);
    }
    std::printf("(above 1: ours is faster)\n");
    return 0;
}
