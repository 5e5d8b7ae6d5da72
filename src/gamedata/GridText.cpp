/*
 * Turns a text of rows separated by spaces into a grid stored by column, and reads single cells
 * back from it. SplitGridRows supplies the rows, ColumnsFromRows transposes them, and GridCell
 * looks up the result.
 */
#include "gamedata/GridText.h"

std::vector<std::wstring> SplitGridRows(const std::wstring& text) {
    std::vector<std::wstring> rows;
    size_t from = 0;
    while (from < text.size()) {
        size_t space = text.find(L' ', from);
        if (space == std::wstring::npos) space = text.size();
        if (space > from) rows.push_back(text.substr(from, space - from));
        from = space + 1;
    }
    return rows;
}

// Rows {"AB", "C"} with cols 2, rowCount 2 and fill 'X' give the columns {"AC", "BX"} and return
// true, because the second row is one cell short.
bool ColumnsFromRows(const std::vector<std::wstring>& rows, int cols, int rowCount, wchar_t fill,
                     std::vector<std::wstring>& columns) {
    bool changed = static_cast<int>(rows.size()) != rowCount;
    columns.assign(static_cast<size_t>(cols > 0 ? cols : 0), std::wstring());
    for (int c = 0; c < cols; ++c) columns[static_cast<size_t>(c)].reserve(static_cast<size_t>(rowCount));
    for (int r = 0; r < rowCount; ++r) {
        const std::wstring* row = static_cast<size_t>(r) < rows.size() ? &rows[static_cast<size_t>(r)] : nullptr;
        if (row && static_cast<int>(row->size()) != cols) changed = true;
        for (int c = 0; c < cols; ++c) {
            const bool inside = row && static_cast<size_t>(c) < row->size();
            columns[static_cast<size_t>(c)].push_back(inside ? (*row)[static_cast<size_t>(c)] : fill);
        }
    }
    return changed;
}

wchar_t GridCell(const std::vector<std::wstring>& columns, int col, int row, wchar_t fill) {
    // Negative values are tested before the casts, which would turn them into huge sizes.
    if (col < 0 || row < 0 || static_cast<size_t>(col) >= columns.size()) return fill;
    const std::wstring& column = columns[static_cast<size_t>(col)];
    return static_cast<size_t>(row) < column.size() ? column[static_cast<size_t>(row)] : fill;
}
