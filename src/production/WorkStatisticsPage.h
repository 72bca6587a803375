#pragma once

#include <QWidget>

class QPushButton;
class QTableWidget;

namespace zt {

class TMDIChild;

// The "Work Statistics" page (manufacturing mode): the detector's sixteen
// counters of time spent per operating state and temperature band (55), and
// their reset (56).
class WorkStatisticsPage : public QWidget {
    Q_OBJECT
public:
    // Rows below the empty header row: the counters, then "CRC16".
    static constexpr int kFirstCounterRow = 1;
    static constexpr int kCrcRow = 17;

    explicit WorkStatisticsPage(TMDIChild& window, QWidget* parent = nullptr);

    void CR95HF_GetWorkStat();
    void CR95HF_SendNullStat();
    void AnswerGetWorkStat();
    void AnswerNullStat();

    [[nodiscard]] QString valueText(int row) const;

    QTableWidget* table = nullptr;
    QPushButton* resetButton = nullptr;
    QPushButton* getButton = nullptr;

private:
    void build();
    void onShow();
    void setValueText(int row, const QString& text);

    TMDIChild& w;
};

} // namespace zt
