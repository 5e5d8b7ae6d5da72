#pragma once
// The report of an update of the golden pictures. Each picture that CORVANE_UPDATE_GOLDEN=1 changed
// adds one line to the build's Testing/golden-updates.txt; golden_report (tests/support) groups the
// lines by the box that changed, so that fifty pictures changed only inside one line of text read as
// one group and the one changed elsewhere stands apart. The suites run as many processes at once,
// so each line goes to the file in one append.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "support/PixelDifference.h"

// One picture an update changed. A picture with no golden of its size before is new: all of it
// changed.
struct GoldenChange {
    std::string name;  // the golden's path below the fixtures folder, or whole when elsewhere
    int width = 0;
    int height = 0;
    bool fresh = false;
    PixelDifference difference;  // against the golden before; unused when fresh

    bool operator==(const GoldenChange& other) const {
        return std::tie(name, width, height, fresh, difference.count, difference.box, difference.largestChannel) ==
               std::tie(other.name, other.width, other.height, other.fresh, other.difference.count,
                        other.difference.box, other.difference.largestChannel);
    }
};

// "<name>\t<width>x<height>\t<count>\t<x> <y> <width> <height>\t<largest channel difference>", or
// "<name>\t<width>x<height>\tnew" for a new picture.
inline std::string GoldenChangeLine(const GoldenChange& change) {
    std::string line = change.name + "\t" + std::to_string(change.width) + "x" + std::to_string(change.height) + "\t";
    if (change.fresh) return line + "new";
    const PixelDifference& d = change.difference;
    return line + std::to_string(d.count) + "\t" + std::to_string(d.box.x) + " " + std::to_string(d.box.y) + " " +
           std::to_string(d.box.width) + " " + std::to_string(d.box.height) + "\t" + std::to_string(d.largestChannel);
}

// Nothing when the line is not one GoldenChangeLine writes.
inline std::optional<GoldenChange> ParseGoldenChangeLine(std::string_view line) {
    std::vector<std::string> fields;
    for (size_t at = 0;;) {
        const size_t tab = line.find('\t', at);
        fields.emplace_back(line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
        if (tab == std::string_view::npos) break;
        at = tab + 1;
    }
    GoldenChange change;
    char rest = 0;
    if (fields.size() < 3 || fields[0].empty() ||
        std::sscanf(fields[1].c_str(), "%dx%d%c", &change.width, &change.height, &rest) != 2)
        return std::nullopt;
    change.name = fields[0];
    if (fields.size() == 3 && fields[2] == "new") {
        change.fresh = true;
        return change;
    }
    PixelDifference& d = change.difference;
    if (fields.size() != 5 || std::sscanf(fields[2].c_str(), "%d%c", &d.count, &rest) != 1 ||
        std::sscanf(fields[3].c_str(), "%d %d %d %d%c", &d.box.x, &d.box.y, &d.box.width, &d.box.height, &rest) != 4 ||
        std::sscanf(fields[4].c_str(), "%d%c", &d.largestChannel, &rest) != 1 || d.count <= 0)
        return std::nullopt;
    return change;
}

// One write with O_APPEND: lines from processes writing at once never mix. False when the file
// cannot be written.
[[nodiscard]] inline bool AppendGoldenChange(const std::string& reportPath, const GoldenChange& change) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(reportPath).parent_path(), ignored);
    const std::string line = GoldenChangeLine(change) + "\n";
    const int fd = ::open(reportPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool whole = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    return whole;
}

// The changes of a report, each picture once: a later line for the same picture (an update run
// again without clearing the report) replaces the earlier. The lines that are no change line go
// to `refused` with their numbers ("line 3: ..."); a missing report holds no change.
inline std::vector<GoldenChange> ReadGoldenChanges(const std::string& reportPath, std::vector<std::string>& refused) {
    std::map<std::string, GoldenChange> byName;
    std::ifstream in(reportPath, std::ios::binary);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (std::optional<GoldenChange> change = ParseGoldenChangeLine(line)) byName[change->name] = *change;
        else refused.push_back("line " + std::to_string(number) + ": " + line);
    }
    std::vector<GoldenChange> changes;
    for (auto& [name, change] : byName) changes.push_back(std::move(change));
    return changes;
}

// The changes grouped by the box that changed, the largest group first, each group's header in one
// line with its range of pixel counts and channel differences, then its pictures by name; the new
// pictures come last.
inline std::string DescribeGoldenChanges(std::vector<GoldenChange> changes) {
    if (changes.empty()) return "No golden picture changed.\n";
    std::sort(changes.begin(), changes.end(), [](const GoldenChange& a, const GoldenChange& b) { return a.name < b.name; });
    auto key = [](const Rect& box) { return std::tuple(box.y, box.x, box.height, box.width); };
    std::map<std::tuple<int, int, int, int>, std::vector<const GoldenChange*>> byBox;
    std::vector<const GoldenChange*> fresh;
    for (const GoldenChange& change : changes) {
        if (change.fresh) fresh.push_back(&change);
        else byBox[key(change.difference.box)].push_back(&change);
    }
    std::vector<std::vector<const GoldenChange*>> groups;
    for (auto& [box, group] : byBox) groups.push_back(std::move(group));
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });

    auto pictures = [](size_t n) { return std::to_string(n) + (n == 1 ? " picture" : " pictures"); };
    auto range = [](int low, int high) { return low == high ? std::to_string(low) : std::to_string(low) + " to " + std::to_string(high); };
    auto pixels = [&](int low, int high) { return range(low, high) + (high == 1 ? " pixel" : " pixels"); };
    std::ostringstream out;
    out << pictures(changes.size()) << " changed: " << changes.size() - fresh.size() << " in " << groups.size()
        << (groups.size() == 1 ? " box" : " boxes") << (fresh.empty() ? "" : ", " + std::to_string(fresh.size()) + " new")
        << "\n";
    for (const auto& group : groups) {
        int fewest = group[0]->difference.count, most = fewest;
        int mildest = group[0]->difference.largestChannel, strongest = mildest;
        for (const GoldenChange* change : group) {
            fewest = std::min(fewest, change->difference.count);
            most = std::max(most, change->difference.count);
            mildest = std::min(mildest, change->difference.largestChannel);
            strongest = std::max(strongest, change->difference.largestChannel);
        }
        out << pictures(group.size()) << " changed only within " << DescribeBox(group[0]->difference.box) << ": "
            << pixels(fewest, most) << ", largest channel difference " << range(mildest, strongest) << "\n";
        for (const GoldenChange* change : group)
            out << "  " << change->name << ": " << pixels(change->difference.count, change->difference.count)
                << ", largest channel difference "
                << change->difference.largestChannel << "\n";
    }
    if (!fresh.empty()) out << pictures(fresh.size()) << " new or of another size:\n";
    for (const GoldenChange* change : fresh)
        out << "  " << change->name << ": " << change->width << " x " << change->height << "\n";
    return out.str();
}
