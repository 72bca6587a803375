#pragma once

#include "config/ProductionSheetLink.h"
#include "production/SheetRows.h"

#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <optional>

class QBoxLayout;
class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace zt {

class TMDIChild;

// The "Prepeared For Production" page (manufacturing mode): every
// configuration group of a detector side by side in read-only grids. "Get
// All Settings From Device" fills them from one detector, reading group
// after group through the pages that own each group; "Send All Settings To
// Device" writes them into the detector now on the reader the same way.
class ProductionPage : public QWidget, public ProductionSheetLink {
    Q_OBJECT
public:
    // Grids by ProductionSheetLink::Grid, plus the device information the
    // read ends with (never shown).
    static constexpr int kDeviceInfoGrid = sheetrows::kDeviceInfoGrid;
    static constexpr int kGridCount = sheetrows::kGridCount;

    explicit ProductionPage(TMDIChild& window, QWidget* parent = nullptr);

    QString value(Grid grid, int row) const override;
    void setValue(Grid grid, int row, const QString& text) override;

    // "Get All Settings From Device".
    void getAllSettings();
    // "Send All Settings To Device": every value that will go out is
    // converted first; a cell that does not convert stops it with one
    // message, before anything is sent.
    void sendAllSettings();
    // Sends exactly the groups of `texts`, each row's text in place of its
    // cell (the sheet keeps its values), in the send-all's order; a group
    // the chain would send and `texts` lacks is left out. False, sending
    // nothing, when no group is left to send.
    bool sendGroups(const std::map<Grid, QStringList>& texts);
    // The command that writes a group.
    [[nodiscard]] static int sendCommand(Grid grid);
    // "Go Sleep": the detector's transport mode.
    void goSleep();

    // Ticks or clears the box in front of "Settings", as a click does.
    void includeSettings(bool include);
    // Writes the row names of every grid (the "Settings" names only with
    // the box ticked), as showing the page does.
    void writeAllRowNames();
    // While set, what a read decodes goes into `target` (and the device
    // information into `deviceInfo`) instead of the grids: the sheet keeps
    // its values. Null: into the grids again.
    void setReadTarget(ProductionSheetLink* target, std::function<void(const QStringList&)> deviceInfo = {});

    // Row names and label of a grid (ProductionSheetLink::Grid or the
    // device information).
    [[nodiscard]] static QStringList rowNames(int index);
    [[nodiscard]] static QString label(int index);

    // Where other groups of the page put their buttons and panels.
    [[nodiscard]] QBoxLayout* buttonRow() const { return m_buttonRow; }
    [[nodiscard]] QBoxLayout* panelArea() const { return m_panelArea; }

    // The first cell of the groups the send-all would write that cannot be
    // sent: "grid", "row": why. Empty when all of them can.
    [[nodiscard]] QString sendAllRefusal() const;
    // The same for the texts a sendGroups() would send.
    [[nodiscard]] QString sendRefusal(const std::map<Grid, QStringList>& texts) const;

    [[nodiscard]] QTableWidget* grid(int index) const { return m_grids[std::size_t(index)]; }
    [[nodiscard]] QLabel* gridLabel(int index) const { return m_labels[std::size_t(index)]; }

    QCheckBox* settingsBox = nullptr; // CheckBox19, in front of "Settings"
    QPushButton* getAllButton = nullptr;
    QPushButton* sendAllButton = nullptr;
    QPushButton* goSleepButton = nullptr;

signals:
    // The read or the write of every group has ended: it ran to its last
    // group, or (`gaveUp`) an exchange gave up on the way.
    void readEnded(bool gaveUp);
    void sendEnded(bool gaveUp);

private:
    void build();
    void TabSheet10Show();
    void CheckBox19Click();
    void writeRowNames(int index);
    void showStatusGrid();
    // Runs after every answer (the dispatch's common tail).
    void endChainsThatStopped();
    // Both chains are over; `gaveUp` when an exchange gave up or a chain could not start.
    void endChains(bool gaveUp);
    [[nodiscard]] QString cellText(int index, int row) const;
    [[nodiscard]] std::optional<QString> cellRefusal(Grid grid, int row, const QString& text) const;

    TMDIChild& w;
    std::array<QTableWidget*, kGridCount> m_grids{};
    std::array<QLabel*, kGridCount> m_labels{};
    QBoxLayout* m_buttonRow = nullptr;
    QBoxLayout* m_panelArea = nullptr;
    ProductionSheetLink* m_readTarget = nullptr;
    std::function<void(const QStringList&)> m_deviceInfoTarget;
    bool m_reading = false;
    bool m_sending = false;
    // What a sendGroups() sends, while it runs.
    std::map<Grid, QStringList> m_sendTexts;
};

} // namespace zt
