#pragma once

#include "production/ConfigFile.h"

#include <QWidget>

class QLabel;
class QTableWidget;

namespace zt {

// The differences between a configuration and a detector, group by group
// and row by row (file value, device value), with their count. Hidden until
// the first comparison.
class ConfigCompareView : public QWidget {
    Q_OBJECT
public:
    explicit ConfigCompareView(QWidget* parent = nullptr);

    void showDifferences(const QList<configfile::Difference>& differences, QChar separator, bool english);
    void applyCaptions(bool english);

    [[nodiscard]] QLabel* countLabel() const { return m_count; }
    [[nodiscard]] QTableWidget* table() const { return m_table; }

    // Texts of one difference: group, row, file value, device value.
    [[nodiscard]] static QStringList cells(const configfile::Difference& d, QChar separator, bool english);

private:
    QLabel* m_count = nullptr;
    QTableWidget* m_table = nullptr;
    int m_shown = -1;
};

} // namespace zt
