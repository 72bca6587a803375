/*
 * Parses and formats a cylinder's components as "gas value units; …" text, and runs the dialog
 * that lists the station's test-gas cylinders from the HistoryStore and lets them be added, saved
 * over or removed. The table rows mirror m_shown, which reload() refills from the store after
 * every successful save or removal. Choosing a row copies that cylinder into the form. Add and
 * Save both build a Cylinder from the form and hand it to saveCylinder; they differ only in
 * whether the chosen row's id is carried over. Any refusal goes to the red error label in the
 * dialog's one language, and the typed fields stay as they were.
 */
#include "historyview/CylinderDialog.h"

#include "history/HistoryStore.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zt {
namespace {

using namespace history;

// Picks one of two UTF-8 literals by the flag; no translation lookup is involved.
QString tr2(bool english, const char* en, const char* ru) { return QString::fromUtf8(english ? en : ru); }

// Uses the C locale so the decimal mark is always a point, and 'g' with 10 significant digits
// drops trailing zeros: 100.0 gives "100" and 0.5 gives "0.5". The text then reads back through
// parseCylinderComponents.
QString plain(double v) { return QLocale::c().toString(v, 'g', 10); }

} // namespace

// Each part between semicolons must be exactly three whitespace-separated tokens: gas, an unsigned
// decimal, and units in one token. The first part that fails stops the parse, fills both error
// strings and returns no partial list. For example, "CO 100 ppm; H2S 25,5 ppm" gives {CO, 100,
// ppm} and {H2S, 25.5, ppm}, while "CO 100 % LEL" fails because the units are two tokens.
std::optional<std::vector<CylinderComponent>> parseCylinderComponents(const QString& text, QString* errorEnglish,
                                                                      QString* errorRussian)
{
    // A decimal comma is read as a point: both are typed on Russian stations.
    static const QRegularExpression part(QStringLiteral("^(\\S+)\\s+([0-9]+(?:[.,][0-9]+)?)\\s+(\\S+)$"));
    std::vector<CylinderComponent> out;
    // SkipEmptyParts only drops truly empty parts such as the middle of ";;". A part of only
    // spaces survives the split, so the trimmed check below skips it.
    for (const QString& raw : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString item = raw.trimmed();
        if (item.isEmpty())
            continue;
        const auto m = part.match(item);
        const double value = m.hasMatch() ? QString(m.captured(2)).replace(QLatin1Char(','), QLatin1Char('.')).toDouble() : 0;
        if (!m.hasMatch() || !(value > 0)) {
            if (errorEnglish)
                *errorEnglish = QStringLiteral("\"%1\" is not a component: write it as gas, certified concentration "
                                               "and units, e.g. \"CO 100 ppm\".")
                                    .arg(item);
            if (errorRussian)
                *errorRussian = QStringLiteral("«%1» не компонент: укажите газ, аттестованное содержание и единицы, "
                                               "например «CO 100 ppm».")
                                    .arg(item);
            return std::nullopt;
        }
        // Gas and units are stored exactly as typed, case included; nothing checks them against a
        // list of known gases.
        out.push_back({m.captured(1), value, m.captured(3)});
    }
    // Text made only of separators or blanks reaches this point with nothing parsed and is refused
    // the same way as a bad part.
    if (out.empty()) {
        if (errorEnglish)
            *errorEnglish = QStringLiteral("A cylinder needs at least one component, e.g. \"CO 100 ppm\".");
        if (errorRussian)
            *errorRussian = QStringLiteral("У баллона должен быть хотя бы один компонент, например «CO 100 ppm».");
        return std::nullopt;
    }
    return out;
}

// Inverse of parseCylinderComponents: {CO, 100, ppm} and {H2S, 25.5, ppm} become "CO 100 ppm; H2S
// 25.5 ppm".
QString cylinderComponentsText(const std::vector<CylinderComponent>& components)
{
    QStringList parts;
    for (const CylinderComponent& c : components)
        parts << QStringLiteral("%1 %2 %3").arg(c.gas, plain(c.concentration), c.units);
    return parts.join(QStringLiteral("; "));
}

CylinderDialog::CylinderDialog(HistoryStore& store, bool english, QWidget* parent)
    : QDialog(parent), m_store(store), m_english(english)
{
    setObjectName(QStringLiteral("CylinderDialog"));
    setWindowTitle(tr2(english, "Test gas", "Поверочный газ"));
    auto* layout = new QVBoxLayout(this);
    // The six columns follow the order of the cells built in reload(). The header labels are set
    // once here in the language given.
    m_list = new QTableWidget(0, 6, this);
    m_list->setObjectName(QStringLiteral("CylinderList"));
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setHorizontalHeaderLabels({tr2(english, "Part number", "Артикул"), tr2(english, "Lot or serial", "Партия или номер"),
                                       tr2(english, "Components", "Компоненты"), tr2(english, "Balance", "Баланс"),
                                       tr2(english, "Uncertainty, %", "Погрешность, %"), tr2(english, "Expiry", "Годен до")});
    layout->addWidget(m_list, 1);

    auto* form = new QFormLayout;
    m_partNumber = new QLineEdit(this);
    m_lot = new QLineEdit(this);
    m_components = new QLineEdit(this);
    m_components->setPlaceholderText(QStringLiteral("CO 100 ppm; H2S 25 ppm"));
    m_balance = new QLineEdit(this);
    m_balance->setPlaceholderText(QStringLiteral("N2"));
    m_uncertainty = new QDoubleSpinBox(this);
    m_uncertainty->setRange(0, 100);
    m_uncertainty->setDecimals(2);
    m_uncertainty->setSuffix(QStringLiteral(" %"));
    m_expiry = new QDateEdit(this);
    m_expiry->setCalendarPopup(true);
    m_expiry->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_expiry->setDate(QDate::currentDate().addYears(1));
    form->addRow(tr2(english, "Part number", "Артикул"), m_partNumber);
    form->addRow(tr2(english, "Lot or serial", "Партия или номер"), m_lot);
    form->addRow(tr2(english, "Components", "Компоненты"), m_components);
    form->addRow(tr2(english, "Balance gas", "Балансный газ"), m_balance);
    form->addRow(tr2(english, "Certified uncertainty", "Погрешность аттестации"), m_uncertainty);
    form->addRow(tr2(english, "Expiry date", "Годен до"), m_expiry);
    layout->addLayout(form);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("CylinderError"));
    m_error->setStyleSheet(QStringLiteral("color: #b00000"));
    m_error->setWordWrap(true);
    layout->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    m_add = new QPushButton(tr2(english, "Add", "Добавить"), this);
    m_save = new QPushButton(tr2(english, "Save changes", "Сохранить изменения"), this);
    m_remove = new QPushButton(tr2(english, "Remove", "Удалить"), this);
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->addWidget(m_add);
    buttons->addWidget(m_save);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(m_list, &QTableWidget::itemSelectionChanged, this, &CylinderDialog::choose);
    // Both buttons go through saveTyped; the flag decides whether the chosen row's id is kept.
    connect(m_add, &QPushButton::clicked, this, [this] { saveTyped(true); });
    connect(m_save, &QPushButton::clicked, this, [this] { saveTyped(false); });
    connect(m_remove, &QPushButton::clicked, this, &CylinderDialog::removeChosen);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(760, 480);
    // Fills the table and leaves Save and Remove disabled until a row is chosen.
    reload();
}

void CylinderDialog::reload()
{
    // Re-reads the whole register. The store returns an empty list while its local database cannot
    // be used.
    m_shown = m_store.cylinders();
    // The rows are new: nothing stays chosen, so the buttons match what is seen.
    m_list->clearSelection();
    // Clears the current cell so currentRow() is -1. Otherwise an old index could point at a
    // different cylinder in the new list, and Save or Remove would act on that one.
    m_list->setCurrentCell(-1, -1);
    // Rows are rebuilt in m_shown order, so a row number is an index into m_shown; choose,
    // saveTyped and removeChosen rely on that.
    m_list->setRowCount(int(m_shown.size()));
    for (int row = 0; row < int(m_shown.size()); ++row) {
        const Cylinder& c = m_shown[std::size_t(row)];
        const QStringList cells{c.partNumber, c.lot, cylinderComponentsText(c.components), c.balanceGas,
                                plain(c.uncertaintyPercent), c.expiry.toString(Qt::ISODate)};
        for (int col = 0; col < cells.size(); ++col)
            m_list->setItem(row, col, new QTableWidgetItem(cells[col]));
    }
    // Explains why the table is empty. Nothing in reload clears the label; a later error or a
    // successful choose replaces it.
    if (!m_store.localOpen())
        showError(QStringLiteral("The history database is not open: the register cannot be used."),
                  QStringLiteral("База истории не открыта: реестр баллонов недоступен."));
    // Runs after the rebuild because clearing the selection above can call choose, which sets the
    // buttons from whatever row was current then.
    m_save->setEnabled(false);
    m_remove->setEnabled(false);
}

void CylinderDialog::choose()
{
    // Called on every selection change, including the ones reload causes. Without a valid row it
    // only disables the buttons and leaves the typed text alone.
    const int row = m_list->currentRow();
    const bool chosen = row >= 0 && row < int(m_shown.size());
    m_save->setEnabled(chosen);
    m_remove->setEnabled(chosen);
    if (!chosen)
        return;
    const Cylinder& c = m_shown[std::size_t(row)];
    m_partNumber->setText(c.partNumber);
    m_lot->setText(c.lot);
    m_components->setText(cylinderComponentsText(c.components));
    m_balance->setText(c.balanceGas);
    m_uncertainty->setValue(c.uncertaintyPercent);
    m_expiry->setDate(c.expiry);
    m_error->clear();
}

// Starts from a fresh Cylinder. For Save, a chosen row that is no longer valid makes this return
// without a message. Only the lot and the components are required; part number and balance gas may
// be empty.
void CylinderDialog::saveTyped(bool asNew)
{
    Cylinder c;
    const int row = m_list->currentRow();
    if (!asNew) {
        if (row < 0 || row >= int(m_shown.size()))
            return;
        c.id = m_shown[std::size_t(row)].id;
    }
    c.partNumber = m_partNumber->text().trimmed();
    c.lot = m_lot->text().trimmed();
    c.balanceGas = m_balance->text().trimmed();
    c.uncertaintyPercent = m_uncertainty->value();
    c.expiry = m_expiry->date();
    // The lot is checked before the components, so an empty lot is reported even when the
    // components would not parse either.
    if (c.lot.isEmpty()) {
        showError(QStringLiteral("A cylinder needs its lot or serial number."),
                  QStringLiteral("Укажите партию или номер баллона."));
        return;
    }
    QString en;
    QString ru;
    const auto components = parseCylinderComponents(m_components->text(), &en, &ru);
    if (!components) {
        showError(en, ru);
        return;
    }
    c.components = *components;
    // A form that passed every check here was refused by the store. The message adds the local
    // repository's last problem when a repository exists, and a default Problem's text otherwise.
    if (!m_store.saveCylinder(c)) {
        const Problem p = m_store.local() ? m_store.local()->problem() : Problem{};
        showError(QStringLiteral("The cylinder %1 / %2 was not saved (is it registered already?). %3")
                      .arg(c.partNumber, c.lot, p.english),
                  QStringLiteral("Баллон %1 / %2 не сохранён (не зарегистрирован ли он уже?). %3")
                      .arg(c.partNumber, c.lot, p.russian));
        return;
    }
    m_error->clear();
    // Reloading drops the selection and disables Save, while the form keeps what was typed.
    reload();
}

void CylinderDialog::removeChosen()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= int(m_shown.size()))
        return;
    // Removes by the chosen row's id as loaded; no confirmation is asked.
    if (!m_store.removeCylinder(m_shown[std::size_t(row)].id)) {
        showError(QStringLiteral("The cylinder was not removed."), QStringLiteral("Баллон не удалён."));
        return;
    }
    reload();
}

void CylinderDialog::showError(const QString& english, const QString& russian)
{
    // Only one language is shown, the one fixed when the dialog was built.
    m_error->setText(m_english ? english : russian);
}

} // namespace zt
