#include "app/HistoryMenu.h"

#include "app/FleetWindow.h"
#include "history/HistoryStore.h"
#include "historyview/CylinderDialog.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

namespace zt {

HistoryMenu::HistoryMenu(AppContext& ctx, history::HistoryStore& store, QMainWindow& window, bool english)
    : QObject(&window), m_ctx(ctx), m_store(store), m_window(window), m_english(english)
{
    m_menu = window.menuBar()->addMenu(english ? QStringLiteral("History") : QStringLiteral("История"));
    m_menu->setObjectName(QStringLiteral("HistoryMenu"));
    m_fleet = m_menu->addAction(english ? QStringLiteral("Fleet…") : QStringLiteral("Парк приборов…"));
    connect(m_fleet, &QAction::triggered, this, &HistoryMenu::openFleet);
    m_testGas = m_menu->addAction(english ? QStringLiteral("Test gas…") : QStringLiteral("Поверочный газ…"));
    connect(m_testGas, &QAction::triggered, this, &HistoryMenu::openTestGas);

    m_status = new QLabel(window.statusBar());
    m_status->setObjectName(QStringLiteral("HistoryStatus"));
    m_status->setStyleSheet(QStringLiteral("color: #b00000"));
    window.statusBar()->addPermanentWidget(m_status);
    connect(&m_store, &history::HistoryStore::statusChanged, this, &HistoryMenu::updateStatus);
    updateStatus();
}

FleetWindow* HistoryMenu::fleetWindow() const { return m_fleetWindow.data(); }

CylinderDialog* HistoryMenu::testGasDialog() const { return m_testGasDialog.data(); }

void HistoryMenu::openTestGas()
{
    if (!m_testGasDialog) {
        m_testGasDialog = new CylinderDialog(m_store, m_english, &m_window);
        m_testGasDialog->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        m_testGasDialog->reload();
    }
    m_testGasDialog->show();
    m_testGasDialog->raise();
    m_testGasDialog->activateWindow();
}

void HistoryMenu::updateStatus()
{
    const QString text = m_store.statusText(m_english);
    m_status->setText(text);
    m_status->setToolTip(text);
    m_status->setVisible(!text.isEmpty());
}

void HistoryMenu::openFleet()
{
    if (!m_fleetWindow) {
        m_fleetWindow = new FleetWindow(m_ctx, m_store, m_english, &m_window);
        m_fleetWindow->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        m_fleetWindow->reload();
    }
    m_fleetWindow->show();
    m_fleetWindow->raise();
    m_fleetWindow->activateWindow();
}

} // namespace zt
