#pragma once

#include "protocol/SettingsTable.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

namespace zt {

class ProductionSheetLink;
class TMDIChild;

// The "Settings (Energy consumption)" page (manufacturing mode): the
// detector's table of energy and signalling parameters as a two-column
// grid, read with command 102 and written with command 85, and the two
// alarm tests. The read also runs in the user mode as a step of the "Main"
// and "Alarms" refreshes: the E-Chem flag and the units byte come from it.
//
// The decoded table is kept by the window (SettingsRecordS), one per device
// window: one window's answer must never change another window's E-Chem
// mode.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    // Where a send takes its values: the text of table row r (1 …).
    using CellSource = std::function<QString(int row)>;

    explicit SettingsPage(TMDIChild& window, QWidget* parent = nullptr);

    // Request builders. CR95HF_SendForSignalling throws ConversionError for
    // a value that is not a decimal integer, before anything is sent.
    void CR95HF_SendForSignalling(const CellSource& cells);
    void CR95HF_GetForSignalling();

    void AnswerOnCommand66();

    // The value cells of this page's table, and of the production sheet's
    // settings grid (table row r is sheet row r - 1).
    [[nodiscard]] CellSource pageCells() const;
    [[nodiscard]] CellSource sheetCells() const;

    [[nodiscard]] QString valueText(int row) const;
    void setValueText(int row, const QString& text);

    // The layout this window's detector uses.
    [[nodiscard]] settings::Layout layout() const;
    // The last decoded table of this window's detector.
    [[nodiscard]] const settings::SettingsRecord& settingsRecord() const;
    // The O2 place holds an E-Chem sensor.
    [[nodiscard]] bool eChemMode() const;

    void setSheetLink(ProductionSheetLink* sheet) { m_sheet = sheet; }

    QLabel* sequenceCaption = nullptr;
    QTableWidget* table = nullptr;
    QPushButton* putButton = nullptr;
    QPushButton* getButton = nullptr;
    QPushButton* testAlarm1Button = nullptr;
    QPushButton* testAlarm2Button = nullptr;

private:
    void build();
    void connectActions();
    void onShow();
    void prepareTable();
    void continueRefresh();

    TMDIChild& w;
    ProductionSheetLink* m_sheet = nullptr;
};

} // namespace zt
