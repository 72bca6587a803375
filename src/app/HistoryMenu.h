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
    [[nodiscard]] QLabel* statusLine() const { return m_status; }
    // The Fleet window, once opened.
    [[nodiscard]] FleetWindow* fleetWindow() const;

    void openFleet();

private:
    void updateStatus();

    AppContext& m_ctx;
    history::HistoryStore& m_store;
    QMainWindow& m_window;
    bool m_english;
    QMenu* m_menu = nullptr;
    QAction* m_fleet = nullptr;
    QLabel* m_status = nullptr;
    QPointer<FleetWindow> m_fleetWindow;
};

} // namespace zt
