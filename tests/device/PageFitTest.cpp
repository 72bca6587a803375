/*
 * Checks that the pages of a device window, laid out at given window sizes, neither cut any text
 * nor leave a control without an accessible name. For each widget type it handles, roomOf asks the
 * style for the width the text gets and compares it with the width the text needs. problemsOn
 * walks every visible widget of a page and skips those owned by another control. It collects cut
 * texts, overflowing table columns and headings, and nameless controls as readable messages. The
 * tests open a DeviceBench, show each page and inner tab in turn, and let layOut run pending
 * events before anything is measured.
 */
#include "support/DeviceBench.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace zt::test {
namespace {

// What a widget shows, measured with the style's own geometry of the widget
// as laid out: the room its text gets against the room the text needs.
struct Room {
    // needed is the width in pixels the text takes in the widget's font and given is the width the
    // widget has for it; text is only kept for the report.
    int needed = 0;
    int given = 0;
    QString text;
};

int textWidth(const QWidget* w, const QString& text, int flags = 0)
{
    // Width of the text in the widget's current font. With Qt::TextShowMnemonic an ampersand
    // marking a mnemonic is not counted as a drawn character.
    return w->fontMetrics().size(flags, text).width();
}

std::optional<Room> roomOf(QWidget* w)
{
    QStyle* s = w->style();
    if (auto* l = qobject_cast<QLabel*>(w)) {
        // Wrapping labels and empty or blank labels are not measured at all.
        if (l->wordWrap() || l->text().isEmpty() || l->text().trimmed().isEmpty())
            return std::nullopt;
        int needed = 0;
        // Rich text is measured by laying it out in a margin-free document with the label's font.
        // Its ideal width is rounded up, so a fractional width never passes as fitting.
        if (Qt::mightBeRichText(l->text()) && l->textFormat() != Qt::PlainText) {
            QTextDocument d;
            d.setDefaultFont(l->font());
            d.setDocumentMargin(0);
            d.setHtml(l->text());
            needed = int(std::ceil(d.idealWidth()));
        } else {
            // The ampersand is treated as a mnemonic, and left out of the width, only when the
            // label has a buddy.
            needed = textWidth(l, l->text(), l->buddy() ? Qt::TextShowMnemonic : 0);
        }
        const int indent = std::max(l->indent(), 0);
        // The given width is the contents rect less the margin on both sides and the indent; a
        // negative indent counts as zero.
        return Room{needed, l->contentsRect().width() - 2 * l->margin() - indent, l->text()};
    }
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (e->text().isEmpty() || e->echoMode() != QLineEdit::Normal)
            return std::nullopt;
        QStyleOptionFrame opt;
        opt.initFrom(e);
        opt.rect = e->rect();
        // A frame width is passed only when the edit draws a frame, so the style computes the
        // contents rectangle the edit itself has.
        opt.lineWidth = e->hasFrame() ? s->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
        const QRect r = s->subElementRect(QStyle::SE_LineEditContents, &opt, e);
        const QMargins m = e->textMargins();
        // After the text margins a further fixed 4 px is taken off, so text that comes within 4 px
        // of the edge counts as cut.
        return Room{textWidth(e, e->text()), r.width() - m.left() - m.right() - 4, e->text()};
    }
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        if (b->text().isEmpty())
            return std::nullopt;
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.rect = b->rect();
        const QRect r = s->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
        // An icon adds its width plus 4 px to what the text needs, since the icon and the text
        // share the contents rect.
        const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
        return Room{textWidth(b, b->text(), Qt::TextShowMnemonic) + icon, r.width(), b->text()};
    }
    // Only check boxes and radio buttons get here; push buttons were handled above, and any other
    // button kind falls through to the end and is not measured.
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w))) {
        if (b->text().isEmpty())
            return std::nullopt;
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.rect = b->rect();
        opt.text = b->text();
        const auto element = qobject_cast<QCheckBox*>(w) ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents;
        return Room{textWidth(b, b->text(), Qt::TextShowMnemonic), s->subElementRect(element, &opt, b).width(), b->text()};
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (c->currentText().isEmpty())
            return std::nullopt;
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.rect = c->rect();
        opt.editable = c->isEditable();
        opt.frame = c->hasFrame();
        // The edit field subcontrol leaves out the drop-down arrow, so a current text wider than
        // the field is reported.
        const QRect r = s->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
        return Room{textWidth(c, c->currentText()), r.width(), c->currentText()};
    }
    if (auto* sb = qobject_cast<QAbstractSpinBox*>(w)) {
        if (sb->text().isEmpty())
            return std::nullopt;
        QStyleOptionSpinBox opt;
        opt.initFrom(sb);
        opt.rect = sb->rect();
        opt.frame = sb->hasFrame();
        // The up and down subcontrols are declared only when buttons are shown, so without buttons
        // the edit field gets the box's whole width.
        opt.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField;
        if (sb->buttonSymbols() != QAbstractSpinBox::NoButtons)
            opt.subControls |= QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
        const QRect r = s->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxEditField, sb);
        return Room{textWidth(sb, sb->text()), r.width() - 4, sb->text()};
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
        if (g->title().isEmpty())
            return std::nullopt;
        // The title's room is the box less its frame's rounding on both sides.
        return Room{textWidth(g, g->title(), Qt::TextShowMnemonic), g->width() - 16, g->title()};
    }
    return std::nullopt;
}

QString describe(const QWidget* w, const QString& text)
{
    return QStringLiteral("%1 %2 \"%3\"").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), text);
}

bool isControl(const QWidget* w)
{
    // A group box counts as a control, and so must have a name, only when it is checkable.
    if (const auto* g = qobject_cast<const QGroupBox*>(w))
        return g->isCheckable();
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w);
}

// Widgets that belong to another control (a spin box's edit, a table's cell
// editor, a tab bar's scroll buttons) are that control's business.
bool insideAnother(const QWidget* w, const QWidget* page)
{
    // A widget whose object name starts with qt_ is skipped whatever its parent is.
    if (w->objectName().startsWith(QLatin1String("qt_")))
        return true;
    // Walks up the parents to the page but not the page itself: a spin box, combo box, tab bar or
    // scroll area among them owns the widget. Because the page is left out, a page that is itself
    // a scroll area does not hide all of its contents.
    for (const QWidget* p = w->parentWidget(); p && p != page; p = p->parentWidget())
        if (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p) ||
            qobject_cast<const QTabBar*>(p) || qobject_cast<const QAbstractScrollArea*>(p))
            return true;
    return false;
}

// Everything on what is on screen of `page` that is cut or has no name.
QStringList problemsOn(QWidget* page)
{
    QStringList out;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        // Hidden widgets, including those on tabs that are not current, are skipped; this is why
        // the test visits every inner tab on its own.
        if (!w->isVisible() || insideAnother(w, page))
            continue;
        if (const auto room = roomOf(w); room && room->needed > room->given)
            out << QStringLiteral("cut: %1 needs %2 px, has %3").arg(describe(w, room->text)).arg(room->needed).arg(room->given);
        // Only tables whose model has at most 64 rows are checked. Both width comparisons allow 1
        // px of slack, so rounding of section widths does not count as overflow.
        if (auto* t = qobject_cast<QTableView*>(w); t && t->model() && t->model()->rowCount() <= 64) {
            QHeaderView* h = t->horizontalHeader();
            if (h->length() > t->viewport()->width() + 1)
                out << QStringLiteral("columns hidden: %1 shows %2 of %3 px").arg(describe(t, QString())).arg(t->viewport()->width()).arg(h->length());
            // The loop stops at once when the header is hidden, so a table without a visible
            // header reports no cut headings.
            for (int i = 0; i < h->count() && !h->isHidden(); ++i)
                if (!h->isSectionHidden(i) && h->sectionSizeHint(i) > h->sectionSize(i) + 1)
                    out << QStringLiteral("cut heading: %1").arg(describe(t, t->model()->headerData(i, Qt::Horizontal).toString()));
        }
        if (isControl(w)) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            // A widget with no accessibility interface is reported the same way as one with a
            // blank name.
            if (!a || a->text(QAccessible::Name).trimmed().isEmpty())
                out << QStringLiteral("no accessible name: %1").arg(describe(w, QString()));
        }
    }
    return out;
}

void layOut()
{
    // Three rounds of event processing also run layout work that was posted while earlier events
    // were being handled, before anything is measured.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Every page of a device window, manufacturing and user mode, at the room a
// maximized device window gets on a 1366x768 screen and in the main
// window's default size (the screen less the device list, menu and status bar):
// no text is cut, nothing is nameless. Inner tabs are looked at one by one.
TEST(PageFit, EveryPageFitsItsTextsAndNamesItsControls)
{
    // Each case pairs a mode, a language and a window size; the Russian case checks the user pages
    // again with their translated texts.
    const struct {
        const char* name;
        bool manufacturing;
        LanguageSetting language;
        QSize room;
    } cases[] = {
        {"manufacturing 1366x768", true, LanguageSetting::English, {1366 - 313, 768 - 44}},
        {"manufacturing default", true, LanguageSetting::English, {1349 - 313, 747 - 44}},
        {"user English 1366x768", false, LanguageSetting::English, {1366 - 313, 768 - 44}},
        {"user Russian 1366x768", false, LanguageSetting::Russian, {1366 - 313, 768 - 44}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceBench::Options o;
        o.manufacturing = c.manufacturing;
        o.language = c.language;
        // The window is created closed so it can be resized first and then opened at the target
        // size.
        o.open = false;
        DeviceBench b(o);
        b.window->resize(c.room);
        b.open();
        ASSERT_TRUE(b.settle());
        int pagesSeen = 0;
        // Pages not shown in this mode are skipped; pagesSeen counts the ones that were checked.
        for (int p = 0; p < TMDIChild::PageCount; ++p) {
            if (!b.window->pageVisible(p))
                continue;
            ++pagesSeen;
            b.window->setActivePage(p);
            ASSERT_TRUE(b.settle());
            layOut();
            QWidget* page = b.window->page(p);
            QList<QTabWidget*> inner = page->findChildren<QTabWidget*>();
            QStringList problems = problemsOn(page);
            // Each inner tab is made current and laid out before it is checked, because problemsOn
            // skips widgets on hidden tabs. The tab already current was also covered by the
            // page-level pass, so removeDuplicates drops its repeated reports.
            for (QTabWidget* tabs : inner) {
                for (int i = 0; i < tabs->count(); ++i) {
                    tabs->setCurrentIndex(i);
                    layOut();
                    problems += problemsOn(tabs->widget(i));
                }
            }
            problems.removeDuplicates();
            EXPECT_TRUE(problems.isEmpty()) << "page " << p << " (" << b.window->pageControl()->tabText(p).toStdString()
                                            << "):\n  " << problems.join(QStringLiteral("\n  ")).toStdString();
            // Whatever does not fit the window scrolls with the page: the page is
            // never squeezed below what its contents need.
            EXPECT_GE(page->width(), page->minimumSizeHint().width());
        }
        // At least 10 pages must be visited in manufacturing mode and 4 in user mode, so a window
        // showing almost no pages cannot pass without checking anything.
        EXPECT_GE(pagesSeen, c.manufacturing ? 10 : 4);
    }
}

// The fit follows texts that come later: a long number an answer puts into a
// narrow edit widens it and shows it from its first character.
TEST(PageFit, NumberEditsWidenForTheirTextAndShowItFromTheStart)
{
    DeviceBench b;
    // 1053x724 is the size of the 1366x768 cases above: 1366 - 313 by 768 - 44.
    b.window->resize(1053, 724);
    b.window->setActivePage(TMDIChild::PageSensors);
    ASSERT_TRUE(b.settle());
    layOut();
    QList<QLineEdit*> edits;
    // Candidates are the visible, editable edits that belong to the page itself; the first of them
    // is used for both texts.
    for (QLineEdit* e : b.window->page(TMDIChild::PageSensors)->findChildren<QLineEdit*>())
        if (e->isVisible() && !e->isReadOnly() && !insideAnother(e, b.window->page(TMDIChild::PageSensors)))
            edits << e;
    ASSERT_FALSE(edits.isEmpty());
    // Both texts are long numbers with a comma as the decimal mark, and the second is negative.
    for (const QString& text : {QStringLiteral("0,920000016689301"), QStringLiteral("-358000010251999,5")}) {
        QLineEdit* e = edits.first();
        e->setText(text);
        layOut();
        const auto room = roomOf(e);
        ASSERT_TRUE(room.has_value());
        EXPECT_LE(room->needed, room->given) << text.toStdString();
        // A cursor position of 0 means the edit shows its text from the first character.
        EXPECT_EQ(e->cursorPosition(), 0) << "shown from its first character";
    }
}

} // namespace
} // namespace zt::test
