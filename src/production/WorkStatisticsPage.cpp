#include "production/WorkStatisticsPage.h"

#include "config/GridCells.h"
#include "device/TMDIChild.h"
#include "nfc/CommandNumbers.h"
#include "nfc/MailboxExchange.h"
#include "protocol/WorkStatistics.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zt {
namespace {

using namespace zt::cmd;

constexpr int kRows = WorkStatisticsPage::kCrcRow + 1;
constexpr int kColumnWidth = 150;
constexpr int kRowHeight = 18;

} // namespace

WorkStatisticsPage::WorkStatisticsPage(TMDIChild& window, QWidget* parent) : QWidget(parent), w(window)
{
    build();
    w.setDecoder(commands::Decoder::AnswerGetWorkStat, [this] { AnswerGetWorkStat(); });
    w.setDecoder(commands::Decoder::AnswerNullStat, [this] { AnswerNullStat(); });
    w.setBuilder(kGetWorkStat, [this] { CR95HF_GetWorkStat(); });
    w.setBuilder(kSendNullStat, [this] { CR95HF_SendNullStat(); });
    w.addPageShowHandler(TMDIChild::PageWorkStatistics, [this] { onShow(); });
}

void WorkStatisticsPage::build()
{
    auto* outer = new QHBoxLayout(this);
    table = plainGrid(kRows, 2, kRowHeight);
    table->setColumnWidth(0, kColumnWidth);
    table->setColumnWidth(1, kColumnWidth);
    table->setFixedSize(2 * kColumnWidth + 2 * table->frameWidth(), kRows * kRowHeight + 2 * table->frameWidth());
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int r = 0; r < kRows; ++r) {
        table->setItem(r, 0, new QTableWidgetItem);
        table->setItem(r, 1, new QTableWidgetItem);
    }
    outer->addWidget(table, 0, Qt::AlignTop);

    auto* buttons = new QVBoxLayout;
    resetButton = new QPushButton(QStringLiteral("Reset Statistics"));
    getButton = new QPushButton(QStringLiteral("Get From Device"));
    buttons->addWidget(resetButton);
    buttons->addWidget(getButton);
    buttons->addStretch();
    outer->addLayout(buttons);
    outer->addStretch();

    // The reset asks nothing: the counters are the detector's own business.
    connect(resetButton, &QPushButton::clicked, this, &WorkStatisticsPage::CR95HF_SendNullStat);
    connect(getButton, &QPushButton::clicked, this, &WorkStatisticsPage::CR95HF_GetWorkStat);
}

QString WorkStatisticsPage::valueText(int row) const
{
    const QTableWidgetItem* item = table->item(row, 1);
    return item ? item->text() : QString();
}

void WorkStatisticsPage::setValueText(int row, const QString& text) { table->item(row, 1)->setText(text); }

void WorkStatisticsPage::onShow()
{
    for (int i = 0; i < workstat::kCounterCount; ++i)
        table->item(kFirstCounterRow + i, 0)->setText(QString::fromLatin1(workstat::kCounterNames[i]));
    table->item(kCrcRow, 0)->setText(QStringLiteral("CRC16"));
    CR95HF_GetWorkStat();
    w.flagStopGetData = 1;
}

void WorkStatisticsPage::CR95HF_GetWorkStat()
{
    w.ProgramLog(LogColour::Black, QStringLiteral("Get work statistics.."), QStringLiteral("Получение статистики.."));
    w.StopGetData();
    w.sendRequest(kGetWorkStat);
}

void WorkStatisticsPage::CR95HF_SendNullStat()
{
    w.ProgramLog(LogColour::Black, QStringLiteral("Reset work statistics.."), QStringLiteral("Сбросить статистику.."));
    w.StopGetData();
    w.sendRequest(kSendNullStat);
}

void WorkStatisticsPage::AnswerGetWorkStat()
{
    const auto counters = workstat::decodeCounters(w.exchange().answerPayload());
    if (!counters)
        return;
    for (int i = 0; i < workstat::kCounterCount; ++i)
        setValueText(kFirstCounterRow + i, QString::number((*counters)[std::size_t(i)]));
}

void WorkStatisticsPage::AnswerNullStat()
{
    // The detector is not read again; the sum row is cleared with the rest.
    for (int r = kFirstCounterRow; r <= kCrcRow; ++r)
        setValueText(r, QStringLiteral("0"));
}

} // namespace zt
