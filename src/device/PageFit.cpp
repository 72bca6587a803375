#include "device/PageFit.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

namespace zt {
namespace {

// Set on an edit once its text is followed; on a control whose accessible
// name was made here (and is made again, since headings change language).
constexpr char kFollowed[] = "zandrelFitFollowed";
constexpr char kNamedHere[] = "zandrelFitNamed";

// Tables with more rows than this are data lists (a log, a history): they
// scroll inside themselves, sideways too, rather than widen the page.
constexpr int kGridRowsMax = 64;

// Parts of other controls (the edit inside a spin box, a combo box's list,
// a table's cell editor, scroll bars) are theirs to size and name.
bool partOfAnother(const QWidget* w, const QWidget* page)
{
    if (w->objectName().startsWith(QLatin1String("qt_")))
        return true;
    for (const QWidget* p = w->parentWidget(); p && p != page; p = p->parentWidget()) {
        if (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p) ||
            qobject_cast<const QTabBar*>(p) || qobject_cast<const QAbstractScrollArea*>(p))
            return true;
    }
    return false;
}

void ensureWidth(QWidget* w, int needed)
{
    if (needed <= 0)
        return;
    if (w->maximumWidth() < needed)
        w->setMaximumWidth(needed);
    if (w->minimumWidth() < needed)
        w->setMinimumWidth(needed);
    // A widget placed by hand has no layout to give it the room.
    if (w->parentWidget() && !w->parentWidget()->layout() && w->width() < needed)
        w->resize(needed, w->height());
}

int lineEditWidth(const QLineEdit* e)
{
    QString text = e->echoMode() == QLineEdit::Normal ? e->text() : QString();
    if (text.isEmpty())
        text = e->placeholderText();
    if (text.isEmpty())
        return 0;
    const QFontMetrics fm = e->fontMetrics();
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    opt.state |= QStyle::State_Sunken;
    const QMargins tm = e->textMargins();
    // The edit's own horizontal margin (2 each side) and one for the cursor.
    const int contents = fm.horizontalAdvance(text) + 4 + 1 + tm.left() + tm.right();
    return e->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(contents, fm.height()), e).width();
}

int pushButtonWidth(const QPushButton* b)
{
    if (b->text().isEmpty())
        return 0;
    const QFontMetrics fm = b->fontMetrics();
    int w = fm.size(Qt::TextShowMnemonic, b->text()).width();
    if (!b->icon().isNull())
        w += b->iconSize().width() + 4;
    QStyleOptionButton opt;
    opt.initFrom(b);
    const QStyle* s = b->style();
    return w + 2 * (s->pixelMetric(QStyle::PM_ButtonMargin, &opt, b) + s->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, b));
}

int comboWidth(const QComboBox* c)
{
    if (c->currentText().isEmpty())
        return 0;
    const QFontMetrics fm = c->fontMetrics();
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    opt.frame = c->hasFrame();
    int w = fm.horizontalAdvance(c->currentText()) + 2;
    if (!c->itemIcon(c->currentIndex()).isNull())
        w += c->iconSize().width() + 4;
    return c->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, QSize(w, fm.height()), c).width();
}

void followText(QLineEdit* e)
{
    if (e->property(kFollowed).toBool())
        return;
    e->setProperty(kFollowed, true);
    QObject::connect(e, &QLineEdit::textChanged, e, [e] {
        if (e->hasFocus())
            return;
        // Set from outside (an answer, a language): show it whole, from its start.
        e->setCursorPosition(0);
        ensureWidth(e, lineEditWidth(e));
    });
}

// Room for every column and its heading, so a grid never hides columns.
void fitTable(QTableView* t)
{
    QHeaderView* h = t->horizontalHeader();
    const auto* model = t->model();
    if (!model || model->rowCount() > kGridRowsMax)
        return;
    // Headings are widened to their text; the cells keep the widths their
    // page gave them.
    for (int i = 0; i < h->count() && !h->isHidden(); ++i) {
        if (h->isSectionHidden(i) || h->sectionResizeMode(i) == QHeaderView::Stretch)
            continue;
        if (const int needed = h->sectionSizeHint(i); h->sectionSize(i) < needed)
            h->resizeSection(i, needed);
    }
    if (t->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
        return;
    int width = h->length() + 2 * t->frameWidth();
    if (!t->verticalHeader()->isHidden())
        width += t->verticalHeader()->sizeHint().width();
    if (t->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ||
        (t->verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded && t->verticalHeader()->length() > t->viewport()->height()))
        width += t->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, t);
    ensureWidth(t, width);
}

// ---- accessible names -------------------------------------------------------

bool isNamedControl(const QWidget* w)
{
    if (const auto* box = qobject_cast<const QGroupBox*>(w))
        return box->isCheckable();
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w);
}

QString effectiveName(QWidget* w)
{
    if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w))
        return a->text(QAccessible::Name).trimmed();
    return w->accessibleName().trimmed();
}

QLabel* textLabel(QLayoutItem* item)
{
    if (!item || !item->widget())
        return nullptr;
    auto* l = qobject_cast<QLabel*>(item->widget());
    return l && !l->text().trimmed().isEmpty() ? l : nullptr;
}

struct Found {
    QLayout* layout = nullptr;
    int index = -1;
};

Found findInLayout(QLayout* layout, const QWidget* w)
{
    if (!layout)
        return {};
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w)
            return {layout, i};
        if (QLayout* inner = item->layout())
            if (const Found f = findInLayout(inner, w); f.layout)
                return f;
    }
    return {};
}

struct Headings {
    QLabel* before = nullptr; // the label just before it: its own caption
    QLabel* after = nullptr;  // the label just after it (a check box's caption)
    QLabel* column = nullptr; // the heading above, in a grid
    QLabel* row = nullptr;    // the heading at the start of its row, in a grid
};

Headings headingsOf(const QWidget* w)
{
    Headings h;
    const Found f = findInLayout(w->parentWidget() ? w->parentWidget()->layout() : nullptr, w);
    if (!f.layout)
        return h;
    if (auto* form = qobject_cast<QFormLayout*>(f.layout)) {
        h.before = qobject_cast<QLabel*>(form->labelForField(const_cast<QWidget*>(w)));
        return h;
    }
    if (auto* grid = qobject_cast<QGridLayout*>(f.layout)) {
        int row = 0, col = 0, rowSpan = 0, colSpan = 0;
        grid->getItemPosition(f.index, &row, &col, &rowSpan, &colSpan);
        h.before = col > 0 ? textLabel(grid->itemAtPosition(row, col - 1)) : nullptr;
        for (int r = row - 1; r >= 0 && !h.column; --r)
            h.column = textLabel(grid->itemAtPosition(r, col));
        for (int c = 0; c < col && !h.row; ++c)
            h.row = textLabel(grid->itemAtPosition(row, c));
        return h;
    }
    if (qobject_cast<QBoxLayout*>(f.layout)) {
        if (f.index > 0)
            h.before = textLabel(f.layout->itemAt(f.index - 1));
        h.after = textLabel(f.layout->itemAt(f.index + 1));
    }
    return h;
}

QString plainText(const QString& text)
{
    QString t = text;
    t.remove(QLatin1Char('&'));
    if (Qt::mightBeRichText(t)) {
        QTextDocument d;
        d.setHtml(t);
        t = d.toPlainText();
    }
    return t.simplified();
}

void nameControl(QWidget* w)
{
    if (w->property(kNamedHere).toBool())
        w->setAccessibleName(QString()); // made anew: its headings may have changed
    else if (!effectiveName(w).isEmpty())
        return;

    const Headings h = headingsOf(w);
    QString name;
    if (h.before && !h.before->buddy() && h.before->parentWidget() == w->parentWidget() && !h.row) {
        // Its own label: the name follows the label's language.
        h.before->setBuddy(w);
        if (!effectiveName(w).isEmpty())
            return;
    }
    if (h.before && h.before->buddy() == w && !h.row && !effectiveName(w).isEmpty())
        return;
    if (h.column && h.row && h.column != h.row)
        name = plainText(h.column->text()) + QLatin1Char(' ') + plainText(h.row->text());
    else if (h.before)
        name = plainText(h.before->text());
    else if (h.column)
        name = plainText(h.column->text());
    else if (h.row)
        name = plainText(h.row->text());
    else if (h.after && qobject_cast<const QAbstractButton*>(w))
        name = plainText(h.after->text());
    if (name.isEmpty())
        name = w->toolTip().isEmpty() ? QString() : plainText(w->toolTip());
    if (name.isEmpty())
        if (const auto* e = qobject_cast<const QLineEdit*>(w))
            name = e->placeholderText();
    if (name.isEmpty())
        name = w->objectName();
    if (name.isEmpty())
        return;
    w->setAccessibleName(name);
    w->setProperty(kNamedHere, true);
}

} // namespace

void fitTexts(QWidget* page)
{
    if (!page)
        return;
    const QList<QWidget*> widgets = page->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        if (partOfAnother(w, page))
            continue;
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            followText(e);
            if (!e->hasFocus())
                e->setCursorPosition(0);
            ensureWidth(e, lineEditWidth(e));
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            if (!l->wordWrap() && !l->text().isEmpty())
                ensureWidth(l, l->sizeHint().width());
        } else if (auto* b = qobject_cast<QPushButton*>(w)) {
            ensureWidth(b, pushButtonWidth(b));
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            if (!static_cast<QAbstractButton*>(w)->text().isEmpty())
                ensureWidth(w, w->sizeHint().width());
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            ensureWidth(c, comboWidth(c));
        } else if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) {
            ensureWidth(s, s->sizeHint().width());
        } else if (auto* t = qobject_cast<QTableView*>(w)) {
            fitTable(t);
        }
        if (isNamedControl(w))
            nameControl(w);
    }
    // Then the boxes and panels around them, innermost first: a group kept
    // narrower than its title or its widened contents would cut them.
    for (auto it = widgets.crbegin(); it != widgets.crend(); ++it) {
        QWidget* w = *it;
        if (!w->layout() || partOfAnother(w, page) || qobject_cast<QAbstractScrollArea*>(w))
            continue;
        const int needed = w->minimumSizeHint().width();
        if (w->maximumWidth() < needed || (w->minimumWidth() > 0 && w->minimumWidth() < needed))
            ensureWidth(w, needed);
    }
}

} // namespace zt
