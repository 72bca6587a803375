#pragma once

#include "protocol/LogRecords.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <cstdint>
#include <span>
#include <vector>

namespace zt {

// The log table of the Log page: column 0 the running row number, column 1
// "DateTime", columns 2 on the record's fields. Rows keep the record's codes
// and make their texts only when the view asks, so a whole ring fits.
//
// Like a string grid it keeps cells beyond the current row count: a new
// read writes from row 1 again, and the rows of an earlier, longer read
// come back into view until "Clear Table" blanks them.
class LogTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Row {
        int number = 0;
        int version = 0; // 0: a blank row
        logrec::LogRecord record;
    };

    LogTableModel(QChar separator, QString shortDateFormat, QObject* parent = nullptr);

    // The column count and the headers of columns 2 on.
    void setLayout(int version, int columns);
    // Header of column 1 ("DateTime") and of the value columns, as the
    // records of `version` name them.
    void setHeaders(int version);
    // Writes `rows` from table row `first` (0 = row number 1) on and shows
    // the table up to the last of them.
    void writeRows(int first, std::span<const Row> rows);
    // The number of rows shown.
    void setShownRows(int rows);
    // "Clear Table": every cell blank, the row count kept.
    void clearCells();

    [[nodiscard]] int shownRows() const { return m_shown; }
    // Row `r` (0 = row number 1) as stored; null beyond the rows shown.
    [[nodiscard]] const Row* row(int r) const
    {
        return r >= 0 && r < m_shown && std::size_t(r) < m_rows.size() ? &m_rows[std::size_t(r)] : nullptr;
    }
    // The text of a cell as the table shows it.
    [[nodiscard]] QString cellText(int row, int column) const;
    [[nodiscard]] QString headerText(int column) const;

    // The record time as the table and the CSV file show it: the system's
    // short date and the time, from the seconds as stored.
    [[nodiscard]] static QString dateTimeText(std::uint32_t seconds, const QString& shortDateFormat);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QChar m_separator;
    QString m_shortDate;
    int m_columns = 0;
    int m_shown = 0;
    QStringList m_headers;
    std::vector<Row> m_rows;
};

} // namespace zt
