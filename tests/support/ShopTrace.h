#pragma once
// The trace of a shop day: per tick, the actions the grid raised, then one line per item in the
// grid's item order (type, category, tile, orientation, action, visibility and the item's shelf
// stock when it has one), then the grid's day values. Two runs of the same day from the same seed
// and clock give the same lines; Hash folds them into one number for runs too long to compare line
// by line. Nothing in it depends on addresses or on widget ids, which differ between runs in one
// process. For suites that link world.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "core/StringUtil.h"
#include "data/PropertyValue.h"
#include "world/grid/GridItem.h"
#include "world/shop/CorvaneGrid.h"

class ShopTrace {
public:
    void AddAction(int tick, const std::wstring& action, const std::wstring& parameter) {
        m_lines.push_back(std::to_string(tick) + " action " + WideToNarrow(action) + " " + WideToNarrow(parameter));
    }

    // The state after the tick's update.
    void AddTick(int tick, CorvaneGrid& grid) {
        const std::string prefix = std::to_string(tick) + " ";
        int index = 0;
        for (GridItem* item : grid.GetItems()) m_lines.push_back(prefix + std::to_string(index++) + " " + Describe(*item));
        std::ostringstream day;
        day << prefix << "grid is_day " << grid.IsDay() << " day_timer " << grid.GetDayTimer() << " items "
            << grid.GetItems().size();
        m_lines.push_back(day.str());
    }

    static std::string Describe(GridItem& item) {
        const TilePoint p = item.GetTilePosition();
        std::ostringstream line;
        line << WideToNarrow(item.GetType()) << " " << WideToNarrow(item.GetCategory()) << " (" << p.x << ", " << p.y
             << ") o" << item.GetOrientation() << " '" << WideToNarrow(item.GetAction()) << "'"
             << (item.IsVisible() ? "" : " hidden");
        if (item.GetCategory() == L"shelf")
            line << " stock '" << WideToNarrow(item.GetProperty(L"outfit").ToString()) << "' "
                 << item.GetProperty(L"quantity").ToInt();
        return line.str();
    }

    const std::vector<std::string>& Lines() const { return m_lines; }

    // FNV-1a over every line and its end.
    uint64_t Hash() const {
        uint64_t hash = 14695981039346656037ull;
        for (const std::string& line : m_lines) {
            for (const char c : line + "\n") {
                hash ^= uint8_t(c);
                hash *= 1099511628211ull;
            }
        }
        return hash;
    }

private:
    std::vector<std::string> m_lines;
};
