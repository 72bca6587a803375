#pragma once

#include <QColor>
#include <QString>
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

} // namespace zt
