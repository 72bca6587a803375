#pragma once

#include <QWidget>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class QTableWidget;

namespace zt {

class LogChart;
class LogDecoder;
class LogRetrieval;
class LogTableModel;
class TMDIChild;

// The "Log" page: reading the detector's data log through its bootloader
// into the log table and the log chart, in either walk direction, with Stop
// and continue; the record layout in the format grid; export to CSV; and,
// in manufacturing mode, clearing the data log.
class LogPage : public QWidget {
    Q_OBJECT
public:
    explicit LogPage(TMDIChild& window, QWidget* parent = nullptr);
    ~LogPage() override;

    // The layout by firmware version: grid, table columns, chart series.
    void SelectLogFormatFromDB();
    // Buttons.
    void Button50Click(); // "Receive Log From Device"
    void Button25Click(); // "Save (csv)"
    void Button36Click(); // "Save New Format"
    void Button17Click(); // "Clear Chart"
    void Button75Click(); // "Clear Table"
    void Button19Click(); // "Clear Log"
    void applyCaptions(bool english);

    [[nodiscard]] LogRetrieval& retrieval() const { return *m_retrieval; }
    [[nodiscard]] LogDecoder& decoder() const { return *m_decoder; }
    [[nodiscard]] LogTableModel& table() const { return *m_table; }
    [[nodiscard]] LogChart& chart() const { return *m_chart; }

    // Widgets a user and a test act on.
    QGroupBox* logDirectGroup = nullptr;
    QRadioButton* pastToNowButton = nullptr;
    QRadioButton* nowToPastButton = nullptr;
    QPushButton* Button50 = nullptr; // "Receive Log From Device"
    QCheckBox* fromBootloaderBox = nullptr;
    QPushButton* Button32 = nullptr; // "Stop"
    QPushButton* Button19 = nullptr; // "Clear Log"
    QProgressBar* progressBar = nullptr;
    QLabel* recordsLabel = nullptr; // "N records out of M" beside the bar
    QTableWidget* formatGrid = nullptr;
    QTabWidget* innerTabs = nullptr;
    QTableView* tableView = nullptr;
    QPushButton* Button17 = nullptr; // "Clear Chart"
    QPushButton* Button75 = nullptr; // "Clear Table"
    QPushButton* Button25 = nullptr; // "Save (csv)"
    QPushButton* Button36 = nullptr; // "Save New Format"
    QLineEdit* typeLogEdit = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void connectActions();
    void onFormShow();

    TMDIChild& w;
    LogTableModel* m_table = nullptr;
    LogChart* m_chart = nullptr;
    std::unique_ptr<LogDecoder> m_decoder;
    std::unique_ptr<LogRetrieval> m_retrieval;
};

} // namespace zt
