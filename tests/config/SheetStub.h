#pragma once

#include "config/ProductionSheetLink.h"

#include <map>
#include <utility>

namespace zt::test {

// The production sheet's value columns as a map.
class SheetStub final : public ProductionSheetLink {
public:
    QString value(Grid grid, int row) const override
    {
        const auto it = cells.find({grid, row});
        return it == cells.end() ? QString() : it->second;
    }
    void setValue(Grid grid, int row, const QString& text) override { cells[{grid, row}] = text; }

    std::map<std::pair<Grid, int>, QString> cells;
};

} // namespace zt::test
