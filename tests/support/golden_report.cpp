// golden_report REPORT: prints the pictures an update of the goldens changed, grouped by the box
// that changed (GoldenReport.h). Exit 1 when the report holds a line it cannot read.
#include <cstdio>
#include <string>
#include <vector>

#include "support/GoldenReport.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "golden_report: expected one argument, the report file; came %d\n", argc - 1);
        return 2;
    }
    std::vector<std::string> refused;
    const std::vector<GoldenChange> changes = ReadGoldenChanges(argv[1], refused);
    std::fputs(DescribeGoldenChanges(changes).c_str(), stdout);
    for (const std::string& line : refused)
        std::fprintf(stderr, "golden_report: expected change lines in %s; %s\n", argv[1], line.c_str());
    return refused.empty() ? 0 : 1;
}
