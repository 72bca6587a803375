#pragma once

#include "history/DueDates.h"
#include "history/HistoryEvent.h"

#include <QByteArray>
#include <QDateTime>
#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;

namespace zt {

struct AppContext;

namespace history {
class HistoryStore;
}

// The CSV forms the auditors get: ';' between fields, fields quoted where
// they hold a ';', a quote or a line break; UTF-8.
[[nodiscard]] QString csvField(const QString& text);
// Every event, one line each, details as JSON.
[[nodiscard]] QByteArray historyCsv(const std::vector<history::Event>& events);

// The "Fleet" window: one row per detector ever seen, with its last
// calibration, its due date and its last event; overdue rows marked;
// sortable by any column, filtered by a text, exported to CSV.
class FleetWindow : public QWidget {
    Q_OBJECT
public:
    enum Column { ColSerial, ColModel, ColFirmware, ColLastCalibration, ColDue, ColOverdue, ColLastEvent, ColCount };

    FleetWindow(AppContext& ctx, history::HistoryStore& store, bool english, QWidget* parent = nullptr);

    // Reads the store again.
    void reload();
    // The rows on show (filtered and sorted) as CSV.
    [[nodiscard]] QByteArray shownCsv() const;
    // Asks for a file and writes shownCsv() into it.
    void exportCsv();

    [[nodiscard]] QTableView* table() const { return m_table; }
    [[nodiscard]] QLineEdit* filter() const { return m_filter; }
    [[nodiscard]] QPushButton* exportButton() const { return m_export; }
    [[nodiscard]] QSortFilterProxyModel* shown() const { return m_proxy; }
    [[nodiscard]] QLabel* summary() const { return m_summary; }
    // The text of a cell as shown (row in view order).
    [[nodiscard]] QString shownText(int row, Column column) const;
    [[nodiscard]] bool shownOverdue(int row) const;

private:
    void fill(const std::vector<history::FleetRow>& rows);
    void updateSummary();

    AppContext& m_ctx;
    history::HistoryStore& m_store;
    bool m_english;
    QLineEdit* m_filter = nullptr;
    QTableView* m_table = nullptr;
    QStandardItemModel* m_model = nullptr;
    QSortFilterProxyModel* m_proxy = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_reload = nullptr;
    QLabel* m_summary = nullptr;
};

} // namespace zt
