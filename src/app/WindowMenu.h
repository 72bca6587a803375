#pragma once

#include <QList>
#include <QObject>
#include <QRect>

class QAction;
class QActionGroup;
class QMdiArea;
class QMenu;
class QWidget;

namespace zt {

// Tiling in the sense of MDI frames: "horizontally" stacks the windows one
// under the other, "vertically" places them side by side.
enum class TileMode { Horizontally, Vertically };

// Rectangles of `count` windows tiled over `area`; together they cover it
// exactly, without gaps or overlaps.
[[nodiscard]] QList<QRect> tileRects(const QRect& area, int count, TileMode mode);

// The "Window" menu: the MDI arrangements and the list of open device windows.
class WindowMenu : public QObject {
    Q_OBJECT
public:
    WindowMenu(QMdiArea& area, QWidget* parent);

    [[nodiscard]] QMenu* menu() const { return m_menu; }
    [[nodiscard]] QAction* cascadeItem() const { return m_cascade; }
    [[nodiscard]] QAction* tileHorizontallyItem() const { return m_tileHorizontally; }
    [[nodiscard]] QAction* tileVerticallyItem() const { return m_tileVertically; }
    [[nodiscard]] QAction* minimizeAllItem() const { return m_minimizeAll; }
    // The entries that list the open windows, rebuilt each time the menu opens.
    [[nodiscard]] QList<QAction*> windowItems() const { return m_windowItems; }

    void cascade();
    void tile(TileMode mode);
    void minimizeAll();
    void rebuildWindowList();
    void setTexts(bool english);

private:
    QMdiArea& m_area;
    QMenu* m_menu;
    QActionGroup* m_arrangement;
    QAction* m_cascade;
    QAction* m_tileHorizontally;
    QAction* m_tileVertically;
    QAction* m_minimizeAll;
    QAction* m_listSeparator;
    QList<QAction*> m_windowItems;
};

} // namespace zt
