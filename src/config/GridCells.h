#pragma once

#include <QColor>
#include <QHeaderView>
#include <QString>
#include <QTableWidget>
#include <QTableWidgetItem>

namespace zt {

// A heading cell of the pages' grids: shown greyed and never edited.
inline QTableWidgetItem* fixedItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    item->setBackground(QColor(240, 240, 240));
    return item;
}

// A grid of names and values: no headings, and rows of `rowHeight` pixels
// however small the style would have them.
inline QTableWidget* plainGrid(int rows, int columns, int rowHeight)
{
    auto* table = new QTableWidget(rows, columns);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->verticalHeader()->setMinimumSectionSize(1);
    table->verticalHeader()->setDefaultSectionSize(rowHeight);
    return table;
}

} // namespace zt
