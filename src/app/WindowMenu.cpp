#include "app/WindowMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>

namespace zt {

QList<QRect> tileRects(const QRect& area, int count, TileMode mode)
{
    QList<QRect> out;
    if (count <= 0 || area.isEmpty())
        return out;
    const bool sideBySide = mode == TileMode::Vertically;
    const int total = sideBySide ? area.width() : area.height();
    for (int i = 0; i < count; ++i) {
        // Integer edges from one formula: neighbours share their edge exactly.
        const int from = int(qint64(total) * i / count);
        const int to = int(qint64(total) * (i + 1) / count);
        if (sideBySide)
            out.append(QRect(area.x() + from, area.y(), to - from, area.height()));
        else
            out.append(QRect(area.x(), area.y() + from, area.width(), to - from));
    }
    return out;
}

WindowMenu::WindowMenu(QMdiArea& area, QWidget* parent)
    : QObject(parent), m_area(area), m_menu(new QMenu(QStringLiteral("Window"), parent)),
      m_arrangement(new QActionGroup(this))
{
    m_menu->setObjectName(QStringLiteral("Window1"));
    m_cascade = m_menu->addAction(QStringLiteral("Cascade"));
    m_tileHorizontally = m_menu->addAction(QStringLiteral("Tile Horizontally"));
    m_tileVertically = m_menu->addAction(QStringLiteral("Tile Vertically"));
    m_minimizeAll = m_menu->addAction(QStringLiteral("Minimize All"));
    m_listSeparator = m_menu->addSeparator();
    for (QAction* a : {m_cascade, m_tileHorizontally, m_tileVertically}) {
        a->setCheckable(true);
        m_arrangement->addAction(a);
    }
    m_tileVertically->setChecked(true);
    m_menu->setDefaultAction(m_tileVertically);

    connect(m_cascade, &QAction::triggered, this, &WindowMenu::cascade);
    connect(m_tileHorizontally, &QAction::triggered, this, [this] { tile(TileMode::Horizontally); });
    connect(m_tileVertically, &QAction::triggered, this, [this] { tile(TileMode::Vertically); });
    connect(m_minimizeAll, &QAction::triggered, this, &WindowMenu::minimizeAll);
    connect(m_menu, &QMenu::aboutToShow, this, &WindowMenu::rebuildWindowList);
}

void WindowMenu::cascade() { m_area.cascadeSubWindows(); }

void WindowMenu::tile(TileMode mode)
{
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* w : m_area.subWindowList()) {
        if (!w->isHidden() && !w->isMinimized())
            windows.append(w);
    }
    const QList<QRect> rects = tileRects(m_area.viewport()->rect(), int(windows.size()), mode);
    for (int i = 0; i < windows.size(); ++i) {
        if (windows[i]->isMaximized())
            windows[i]->showNormal();
        windows[i]->setGeometry(rects[i]);
    }
}

void WindowMenu::minimizeAll()
{
    for (QMdiSubWindow* w : m_area.subWindowList()) {
        if (!w->isHidden())
            w->showMinimized();
    }
}

void WindowMenu::rebuildWindowList()
{
    for (QAction* a : m_windowItems) {
        m_menu->removeAction(a);
        a->deleteLater();
    }
    m_windowItems.clear();
    const QMdiSubWindow* active = m_area.activeSubWindow();
    int n = 0;
    for (QMdiSubWindow* w : m_area.subWindowList()) {
        if (w->isHidden())
            continue;
        auto* item = new QAction(QStringLiteral("&%1 %2").arg(++n).arg(w->windowTitle()), m_menu);
        item->setCheckable(true);
        item->setChecked(w == active);
        connect(item, &QAction::triggered, this, [this, w = QPointer<QMdiSubWindow>(w)] {
            if (w) {
                if (w->isMinimized())
                    w->showNormal();
                m_area.setActiveSubWindow(w);
            }
        });
        m_menu->addAction(item);
        m_windowItems.append(item);
    }
    m_listSeparator->setVisible(!m_windowItems.isEmpty());
}

void WindowMenu::setTexts(bool english)
{
    m_menu->setTitle(english ? QStringLiteral("Window") : QStringLiteral("Окнo"));
    m_cascade->setText(english ? QStringLiteral("Cascade") : QStringLiteral("Каскад"));
    m_tileHorizontally->setText(english ? QStringLiteral("Tile Horizontally") : QStringLiteral("Горизонтальная плитка"));
    m_tileVertically->setText(english ? QStringLiteral("Tile Vertically") : QStringLiteral("Вертикальная плитка"));
    m_minimizeAll->setText(english ? QStringLiteral("Minimize All") : QStringLiteral("Свернуть все"));
}

} // namespace zt
