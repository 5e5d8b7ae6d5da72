#pragma once
#include <string>
#include <vector>

// The character grids of the data files (tile, style and footprint texts) arrive as one text
// with a row per run of white space.

// The rows of such a text: cut at spaces; empty pieces are no rows.
std::vector<std::wstring> SplitGridRows(const std::wstring& text);

// A content grid is a shop floor; this many cells is far past any and keeps a damaged file from
// asking for gigabytes.
constexpr size_t kMaxGridCells = size_t{1} << 20;

// A column-major grid of exactly cols x rows cells taken from rows of text: short and missing rows
// are filled with `fill`, long and surplus rows cut. Returns whether anything was filled or cut.
bool ColumnsFromRows(const std::vector<std::wstring>& rows, int cols, int rowCount, wchar_t fill,
                     std::vector<std::wstring>& columns);

// The cell at (col, row) of a column-major grid, or `fill` outside it.
wchar_t GridCell(const std::vector<std::wstring>& columns, int col, int row, wchar_t fill);
