#pragma once

#include <QObject>
#include <QPointer>

class QAction;
class QLabel;
class QMainWindow;
class QMenu;

namespace zt {

struct AppContext;
class FleetWindow;
class CylinderDialog;

namespace history {
class HistoryStore;
}

// The main window's "History" menu (the Fleet window) and the status-bar
// line that says when the history store has trouble or events wait.
class HistoryMenu : public QObject {
    Q_OBJECT
public:
    HistoryMenu(AppContext& ctx, history::HistoryStore& store, QMainWindow& window, bool english);

    [[nodiscard]] QMenu* menu() const { return m_menu; }
    [[nodiscard]] QAction* fleetItem() const { return m_fleet; }
    [[nodiscard]] QAction* testGasItem() const { return m_testGas; }
    [[nodiscard]] CylinderDialog* testGasDialog() const;
    [[nodiscard]] QLabel* statusLine() const { return m_status; }
    // The Fleet window, once opened.
    [[nodiscard]] FleetWindow* fleetWindow() const;

    void openFleet();
    void openTestGas();

private:
    void updateStatus();

    AppContext& m_ctx;
    history::HistoryStore& m_store;
    QMainWindow& m_window;
    bool m_english;
    QMenu* m_menu = nullptr;
    QAction* m_fleet = nullptr;
    QAction* m_testGas = nullptr;
    QLabel* m_status = nullptr;
    QPointer<FleetWindow> m_fleetWindow;
    QPointer<CylinderDialog> m_testGasDialog;
};

} // namespace zt
