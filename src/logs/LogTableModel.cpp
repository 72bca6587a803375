#include "logs/LogTableModel.h"

#include <QDateTime>

#include <algorithm>

namespace zt {

LogTableModel::LogTableModel(QChar separator, QString shortDateFormat, QObject* parent)
    : QAbstractTableModel(parent), m_separator(separator), m_shortDate(std::move(shortDateFormat))
{
}

void LogTableModel::setLayout(int version, int columns)
{
    beginResetModel();
    m_columns = columns;
    m_headers = QStringList();
    for (int c = 0; c < columns; ++c)
        m_headers << QString();
    Q_UNUSED(version);
    endResetModel();
}

void LogTableModel::setHeaders(int version)
{
    bool changed = false;
    auto set = [&](int column, const QString& text) {
        if (column < m_headers.size() && m_headers[column] != text) {
            m_headers[column] = text;
            changed = true;
        }
    };
    set(1, QStringLiteral("DateTime"));
    for (int k = 0; k < logrec::valueCount(version); ++k)
        set(k + logrec::kFirstValueField, logrec::columnHeader(version, k));
    if (changed)
        emit headerDataChanged(Qt::Horizontal, 0, m_columns - 1);
}

void LogTableModel::writeRows(int first, std::span<const Row> rows)
{
    if (rows.empty())
        return;
    const std::size_t end = std::size_t(first) + rows.size();
    if (m_rows.size() < end)
        m_rows.resize(end);
    std::copy(rows.begin(), rows.end(), m_rows.begin() + first);
    // Rows already in view change in place; the rest come into view.
    const int lastShown = std::min(m_shown, int(end)) - 1;
    if (first <= lastShown)
        emit dataChanged(index(first, 0), index(lastShown, m_columns - 1));
    if (int(end) > m_shown)
        setShownRows(int(end));
}

void LogTableModel::setShownRows(int rows)
{
    rows = std::max(0, rows);
    if (rows > m_shown) {
        if (m_rows.size() < std::size_t(rows))
            m_rows.resize(std::size_t(rows));
        beginInsertRows(QModelIndex(), m_shown, rows - 1);
        m_shown = rows;
        endInsertRows();
    } else if (rows < m_shown) {
        beginRemoveRows(QModelIndex(), rows, m_shown - 1);
        m_shown = rows;
        endRemoveRows();
    }
}

void LogTableModel::clearCells()
{
    for (Row& r : m_rows)
        r = Row();
    if (m_shown > 0)
        emit dataChanged(index(0, 0), index(m_shown - 1, m_columns - 1));
}

QString LogTableModel::dateTimeText(std::uint32_t seconds, const QString& shortDateFormat)
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC);
    return t.toString(shortDateFormat + QStringLiteral(" hh:mm:ss"));
}

QString LogTableModel::cellText(int row, int column) const
{
    if (row < 0 || std::size_t(row) >= m_rows.size() || column < 0 || column >= m_columns)
        return {};
    const Row& r = m_rows[std::size_t(row)];
    if (r.version == 0)
        return {};
    if (column == 0)
        return QString::number(r.number);
    if (column == 1)
        return dateTimeText(r.record.time, m_shortDate);
    const int k = column - logrec::kFirstValueField;
    if (k >= logrec::valueCount(r.version))
        return {};
    return logrec::fieldText(r.version, k, r.record.raw[std::size_t(k)], m_separator);
}

QString LogTableModel::headerText(int column) const { return m_headers.value(column); }

int LogTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_shown; }

int LogTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_columns; }

QVariant LogTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return cellText(index.row(), index.column());
}

QVariant LogTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return headerText(section);
    return {};
}

} // namespace zt
