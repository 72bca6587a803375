#include "monitor/MonitoringChart.h"

#include "device/NumberText.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace zt {
namespace {

using Info = MonitoringChart::SeriesInfo;

constexpr std::array<Info, live::kSeriesCount> kSeries{{
    {"vol/ppm_O2/E-Chem (left)", false, true},
    {"mVolt_O2/E-Chem (right)", true, false},
    {"ADC_O2/E-Chem (right)", true, false},
    {"°C_SensorTemp (left axis)", false, false},
    {"CO (left axis)", false, false},
    {"mVolt_CO (right axis)", true, false},
    {"ADC_CO (right axis)", true, false},
    {"ADC_Temp (right axis)", true, false},
    {"H2S (left axis)", false, false},
    {"mVolt_H2S (right axis)", true, false},
    {"ADC_H2S (right axis)", true, false},
    {"vol%_CH4VOL (right axis)", true, true},
    {"CH4LEL (left axis)", false, false},
    {"Pa_Pressure (left axis)", false, false},
    {"ADC_Batt (right axis)", true, false},
    {"Volt_Batt (left axis)", false, false},
    {"CPU_Temp (left axis)", false, false},
    {"SNS_REF", false, false},
}};

// Line colours; series 11 (methane) is black and marks its points.
constexpr std::array<QRgb, live::kSeriesCount> kColours{
    0xD62728, 0xFF7F0E, 0xBCBD22, 0x8C564B, 0x1F77B4, 0x17BECF, 0x9467BD, 0xE377C2, 0x2CA02C,
    0x98DF8A, 0x7F7F7F, 0x000000, 0xAEC7E8, 0x393B79, 0xFFBB78, 0xC49C94, 0x637939, 0xAD494A,
};
constexpr int kMethaneSeries = 11;
constexpr int kLegendColumns = 6;
constexpr int kMarkerSpacingPx = 5;

// Samples are seconds apart; finer ticks than this show nothing.
constexpr double kFinestSecondsStep = 0.1;

// Seconds in their shortest form with the system separator ("50", "52,5").
// A label never ends in three decimals: "50,000" would read as fifty
// thousand wherever the comma groups thousands.
class SecondsTicker final : public QCPAxisTicker {
public:
    explicit SecondsTicker(QChar separator) : m_separator(separator) {}

protected:
    double getTickStep(const QCPRange& range) override
    {
        return std::max(QCPAxisTicker::getTickStep(range), kFinestSecondsStep);
    }
    QString getTickLabel(double tick, const QLocale&, QChar, int) override
    {
        // Ticks are whole multiples of a step of at most two decimals; the
        // rounding drops the binary noise of the multiplication.
        const double seconds = std::round(tick * 100.0) / 100.0;
        return floatToStrGeneral(seconds == 0 ? 0.0 : seconds, 15, m_separator); // no "-0"
    }

private:
    QChar m_separator;
};

struct AxisTitle {
    const char* english;
    const char* russian;
};
constexpr AxisTitle kSecondsTitle{"Seconds after start, s", "Секунды от начала, с"};
constexpr AxisTitle kTimeOfDayTitle{"Time of day, hh:mm:ss", "Время суток, чч:мм:сс"};
// The units of the series each value axis carries.
constexpr AxisTitle kLeftTitle{"vol%, ppm, mg/m3, %LEL, °C, Pa, V", "об.%, ppm, мг/м3, %НКПР, °C, Па, В"};
constexpr AxisTitle kRightTitle{"mV, ADC code, CH4 vol%", "мВ, код АЦП, CH4 об.%"};

QString titleText(const AxisTitle& t, bool english)
{
    return QString::fromUtf8(english ? t.english : t.russian);
}

QIcon swatch(QColor colour)
{
    QPixmap pm(14, 4);
    pm.fill(colour);
    return QIcon(pm);
}

} // namespace

const std::array<MonitoringChart::SeriesInfo, live::kSeriesCount>& MonitoringChart::series() { return kSeries; }

MonitoringChart::MonitoringChart(QChar separator, QWidget* parent) : QWidget(parent), m_separator(separator)
{
    build();
}

void MonitoringChart::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    auto* legend = new QGridLayout;
    legend->setHorizontalSpacing(12);
    legend->setVerticalSpacing(0);
    layout->addLayout(legend);

    m_plot = new QCustomPlot(this);
    m_plot->setObjectName(QStringLiteral("Chart"));
    m_plot->setMinimumHeight(200);
    layout->addWidget(m_plot, 1);

    // Plain lines, as a chart of many thousand points needs to redraw
    // within a frame.
    m_plot->setNotAntialiasedElements(QCP::aePlottables);
    m_plot->yAxis2->setVisible(true);
    m_plot->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new SecondsTicker(m_separator)));
    applyAxisTitles();

    for (int i = 0; i < live::kSeriesCount; ++i) {
        const Info& info = kSeries[std::size_t(i)];
        QCPGraph* g = m_plot->addGraph(m_plot->xAxis, info.rightAxis ? m_plot->yAxis2 : m_plot->yAxis);
        const QColor colour{kColours[std::size_t(i)]};
        g->setName(QString::fromUtf8(info.title));
        // A width of exactly 1 is drawn as a cosmetic line: wider pens go
        // through the path stroker and a long run takes seconds to draw.
        g->setPen(QPen(colour, 1.0));
        g->setLineStyle(QCPGraph::lsLine);
        // It is handed a few points a pixel column at most (see
        // handShownPoints): drawn as they are.
        g->setAdaptiveSampling(false);
        if (i == kMethaneSeries)
            g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, 4));
        g->setVisible(info.shown);
        m_graphs[std::size_t(i)] = g;

        auto* box = new QCheckBox(QString::fromUtf8(info.title), this);
        box->setIcon(swatch(colour));
        box->setChecked(info.shown);
        box->setObjectName(QStringLiteral("Series%1").arg(i));
        connect(box, &QCheckBox::toggled, this, [this, i](bool on) { setSeriesVisible(i, on); });
        m_legend[std::size_t(i)] = box;
        legend->addWidget(box, i / kLegendColumns, i % kLegendColumns);
    }

    m_plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    m_plot->axisRect()->setRangeDragAxes({m_plot->xAxis}, {m_plot->yAxis, m_plot->yAxis2});
    m_plot->axisRect()->setRangeZoomAxes({m_plot->xAxis}, {m_plot->yAxis, m_plot->yAxis2});
    // Looking closer at part of the chart holds the scale until the page is
    // shown again.
    connect(m_plot, &QCustomPlot::mousePress, this, [this] { m_autoScale = false; });
    connect(m_plot, &QCustomPlot::mouseWheel, this, [this] { m_autoScale = false; });
    // Every redraw, whatever asked for it (a new sample, a drag, a zoom, a
    // resize), sees the points of its own range.
    connect(m_plot, &QCustomPlot::afterLayout, this, [this] { handShownPoints(); });
}

void MonitoringChart::thinMarkers()
{
    // Circles closer than a few pixels merge into a black band and cost a
    // redraw tens of milliseconds; beyond that density every k-th point
    // keeps its circle.
    QCPGraph* g = m_graphs[kMethaneSeries];
    const int visible = g->dataCount();
    const int maxMarkers = std::max(1, m_plot->axisRect()->width() / kMarkerSpacingPx);
    g->setScatterSkip(visible > maxMarkers ? int(visible / maxMarkers) : 0);
}

void MonitoringChart::addSample(double x, const std::array<double, live::kSeriesCount>& values, const QString& label)
{
    if (m_keys.empty() || x >= m_keys.back()) {
        m_keys.push_back(x);
        for (std::size_t i = 0; i < values.size(); ++i)
            m_samples[i].append(values[i]);
        m_labels.append(label);
    } else {
        // The clock was set back: the sample goes where its key belongs,
        // after those of the same key.
        const auto at = std::upper_bound(m_keys.begin(), m_keys.end(), x);
        const auto index = std::size_t(at - m_keys.begin());
        m_keys.insert(at, x);
        for (std::size_t i = 0; i < values.size(); ++i)
            m_samples[i].insert(index, values[i]);
        m_labels.insert(qsizetype(index), label);
        ++m_generation;
    }
    m_keyRange.add(x);
    for (std::size_t i = 0; i < values.size(); ++i)
        m_values[i].add(values[i]);
}

void MonitoringChart::clearSeries()
{
    // Emptied and given back: a day of samples holds megabytes.
    std::vector<double>().swap(m_keys);
    for (std::size_t i = 0; i < m_graphs.size(); ++i) {
        m_samples[i].clear();
        m_graphs[i]->data()->clear();
        m_graphs[i]->data()->squeeze();
        m_values[i] = Range{};
    }
    m_keyRange = Range{};
    m_labels = QStringList();
    ++m_generation;
}

std::size_t MonitoringChart::heldBytes() const
{
    std::size_t bytes = m_keys.capacity() * sizeof(double);
    for (const MinMaxPyramid& p : m_samples)
        bytes += p.heldBytes();
    for (QCPGraph* g : m_graphs)
        bytes += std::size_t(g->data()->size()) * sizeof(QCPGraphData);
    return bytes;
}

void MonitoringChart::handShownPoints()
{
    const QCPRange range = m_plot->xAxis->range();
    const QRect rect = m_plot->axisRect()->rect();
    const Handed now{range.lower, range.upper, rect.left(), rect.width(), m_keys.size(), m_generation};
    if (now == m_handed)
        return;
    m_handed = now;

    // The samples in view, and one on either side so the lines run on to
    // the edges.
    const auto begin = std::size_t(std::lower_bound(m_keys.begin(), m_keys.end(), range.lower) - m_keys.begin());
    const auto end = std::size_t(std::upper_bound(m_keys.begin(), m_keys.end(), range.upper) - m_keys.begin());
    const std::size_t from = begin > 0 ? begin - 1 : 0;
    const std::size_t to = std::min(m_keys.size(), end + 1);

    // The first sample of each pixel column in view, then `end`; none when
    // there are no more samples than pixels and every one is drawn.
    std::vector<std::size_t> columns;
    if (end - begin > std::size_t(std::max(1, rect.width()))) {
        columns.reserve(std::size_t(rect.width()) + 2);
        const QCPAxis* axis = m_plot->xAxis;
        auto column = [axis](double key) { return std::floor(axis->coordToPixel(key)); };
        for (std::size_t a = begin; a < end;) {
            columns.push_back(a);
            const double c = column(m_keys[a]);
            a = std::size_t(std::partition_point(m_keys.begin() + std::ptrdiff_t(a), m_keys.begin() + std::ptrdiff_t(end),
                                                 [&](double k) { return column(k) <= c; }) -
                            m_keys.begin());
        }
        columns.push_back(end);
    }
    for (std::size_t i = 0; i < m_graphs.size(); ++i) {
        if (m_graphs[i]->visible())
            handSeries(i, columns, from, to);
        else if (!m_graphs[i]->data()->isEmpty())
            m_graphs[i]->data()->clear();
    }
    thinMarkers();
}

void MonitoringChart::handSeries(std::size_t series, const std::vector<std::size_t>& columns, std::size_t from,
                                 std::size_t to)
{
    const MinMaxPyramid& samples = m_samples[series];
    QVector<QCPGraphData> points;
    auto add = [&](std::size_t index, double value) { points.append(QCPGraphData(m_keys[index], value)); };
    if (columns.empty()) {
        points.reserve(qsizetype(to - from));
        for (std::size_t i = from; i < to; ++i)
            add(i, samples.at(i));
    } else {
        points.reserve(qsizetype(columns.size() * 4 + 2));
        if (from < columns.front())
            add(from, samples.at(from));
        for (std::size_t c = 0; c + 1 < columns.size(); ++c) {
            const std::size_t a = columns[c];
            const std::size_t b = columns[c + 1];
            if (b - a <= 4) {
                for (std::size_t i = a; i < b; ++i)
                    add(i, samples.at(i));
                continue;
            }
            // The line enters at the first sample, spans the column's
            // extremes and leaves from the last; all of it inside the column.
            const MinMaxPyramid::Extremes e = samples.extremes(a, b);
            add(a, samples.at(a));
            if (e.min <= e.max) {
                add(a, e.min);
                add(a, e.max);
            }
            add(b - 1, samples.at(b - 1));
        }
        if (columns.back() < to)
            add(columns.back(), samples.at(columns.back()));
    }
    m_graphs[series]->data()->set(points, true);
}

void MonitoringChart::setEnglish(bool english)
{
    m_english = english;
    applyAxisTitles();
}

void MonitoringChart::applyAxisTitles()
{
    m_plot->xAxis->setLabel(titleText(m_timeOfDay ? kTimeOfDayTitle : kSecondsTitle, m_english));
    m_plot->yAxis->setLabel(titleText(kLeftTitle, m_english));
    m_plot->yAxis2->setLabel(titleText(kRightTitle, m_english));
}

void MonitoringChart::setTimeOfDay(bool on)
{
    if (on == m_timeOfDay)
        return;
    m_timeOfDay = on;
    if (on) {
        auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
        ticker->setDateTimeFormat(QStringLiteral("hh:mm:ss"));
        m_plot->xAxis->setTicker(ticker);
    } else {
        m_plot->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new SecondsTicker(m_separator)));
    }
    applyAxisTitles();
}

int MonitoringChart::pointCount(int series) const { return int(m_samples[std::size_t(series)].size()); }

bool MonitoringChart::seriesVisible(int series) const { return m_graphs[std::size_t(series)]->visible(); }

void MonitoringChart::setSeriesVisible(int series, bool visible)
{
    m_graphs[std::size_t(series)]->setVisible(visible);
    ++m_generation;
    if (m_legend[std::size_t(series)]->isChecked() != visible)
        m_legend[std::size_t(series)]->setChecked(visible);
    replot();
}

QStringList MonitoringChart::bottomTickLabels() const
{
    QVector<double> ticks;
    QVector<QString> labels;
    m_plot->xAxis->ticker()->generate(m_plot->xAxis->range(), m_plot->locale(), QLatin1Char('g'), 6, ticks, nullptr,
                                      &labels);
    return QStringList(labels.begin(), labels.end());
}

void MonitoringChart::setAutomaticScaling()
{
    m_autoScale = true;
    replot();
}

void MonitoringChart::rescale()
{
    if (!m_autoScale)
        return;
    Range x;
    Range left;
    Range right;
    for (std::size_t i = 0; i < m_graphs.size(); ++i) {
        if (!m_graphs[i]->visible() || m_keyRange.empty)
            continue;
        x.add(m_keyRange.min);
        x.add(m_keyRange.max);
        Range& y = kSeries[i].rightAxis ? right : left;
        y.add(m_values[i].min);
        y.add(m_values[i].max);
    }
    // A single point or a flat line still needs a span to be drawn in: a
    // second around one sample, a percent around a flat value.
    auto apply = [](QCPAxis* axis, const Range& r, bool relative) {
        if (r.empty)
            return;
        const double pad = r.max > r.min ? 0.0 : relative ? std::max(1.0, std::fabs(r.max) * 0.01) : 1.0;
        axis->setRange(r.min - pad, r.max + pad);
    };
    apply(m_plot->xAxis, x, false);
    apply(m_plot->yAxis, left, true);
    apply(m_plot->yAxis2, right, true);
}

void MonitoringChart::replot()
{
    rescale();
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void MonitoringChart::replotNow()
{
    rescale();
    m_plot->replot(QCustomPlot::rpImmediateRefresh);
}

} // namespace zt
