#include "production/ConfigCompareView.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zt {
namespace {

constexpr int kVisibleRows = 8;
constexpr int kRowHeight = 18;
const QColor kDiffers(0xFF, 0xD6, 0xD6);
const QColor kNotRead(0xFF, 0xEB, 0xC2);

QString countText(int count, bool english)
{
    if (count == 0)
        return english ? QStringLiteral("No differences.") : QStringLiteral("Различий нет.");
    return english ? QStringLiteral("Differences: %1").arg(count) : QStringLiteral("Различий: %1").arg(count);
}

} // namespace

ConfigCompareView::ConfigCompareView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_count = new QLabel;
    m_table = new QTableWidget(0, 4);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(0, 130);
    m_table->setColumnWidth(1, 150);
    m_table->setColumnWidth(2, 180);
    m_table->setFixedHeight(kVisibleRows * kRowHeight + m_table->horizontalHeader()->sizeHint().height() +
                            2 * m_table->frameWidth());
    m_table->setMaximumWidth(700);
    layout->addWidget(m_count);
    layout->addWidget(m_table);
    applyCaptions(true);
    hide();
}

void ConfigCompareView::applyCaptions(bool english)
{
    m_table->setHorizontalHeaderLabels(english ? QStringList{QStringLiteral("Group"), QStringLiteral("Row"),
                                                             QStringLiteral("File"), QStringLiteral("Device")}
                                               : QStringList{QStringLiteral("Группа"), QStringLiteral("Строка"),
                                                             QStringLiteral("Файл"), QStringLiteral("Прибор")});
    if (m_shown >= 0)
        m_count->setText(countText(m_shown, english));
}

QStringList ConfigCompareView::cells(const configfile::Difference& d, QChar separator, bool english)
{
    auto text = [&](const configfile::Value& v) {
        if (std::holds_alternative<std::monostate>(v))
            return english ? QStringLiteral("(not read)") : QStringLiteral("(не прочитано)");
        return configfile::textFromValue(v, separator);
    };
    return {configfile::groupLabel(d.grid), d.row, text(d.expected), text(d.actual)};
}

void ConfigCompareView::showDifferences(const QList<configfile::Difference>& differences, QChar separator,
                                        bool english)
{
    m_shown = int(differences.size());
    m_count->setText(countText(m_shown, english));
    m_count->setStyleSheet(differences.isEmpty() ? QStringLiteral("color: green;") : QStringLiteral("color: red;"));
    m_table->setRowCount(int(differences.size()));
    for (int r = 0; r < differences.size(); ++r) {
        const auto& d = differences[r];
        const QStringList texts = cells(d, separator, english);
        const bool notRead = std::holds_alternative<std::monostate>(d.actual);
        for (int c = 0; c < texts.size(); ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            item->setBackground(notRead ? kNotRead : kDiffers);
            m_table->setItem(r, c, item);
        }
    }
    show();
}

} // namespace zt
