/*
 * Builds a QCustomPlot widget with a date-time X axis, two value axes and a legend beside the
 * plot, and keeps one graph per series, with its axis side in m_right. addPoints appends data and
 * widens the key range and the value range of that series' axis (m_keys, m_left, m_rightValues),
 * so rescale can set the axes without walking the points; clearPoints empties those ranges again.
 * Redraws go through replot, which hands the request to a RedrawPacer once paceRedraws has been
 * called, and m_redraws counts the redraws asked of the plot. paceViewRedraws gives a table view
 * the same pace by holding its updates while its model keeps changing.
 */
#include "logs/LogChart.h"

#include "logs/RedrawPacer.h"

#include <QAbstractItemView>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace zt {
namespace {

// Pen colours, taken by series index modulo their count in setSeries, so with these 11 entries
// series 11 gets the first colour again.
constexpr QRgb kColours[] = {0xD62728, 0x1F77B4, 0x2CA02C, 0xFF7F0E, 0x000000, 0x9467BD,
                             0x8C564B, 0xE377C2, 0x17BECF, 0xBCBD22, 0x7F7F7F};
// Text colour of a legend entry whose series a click has switched off.
const QColor kHiddenText(160, 160, 160);

// A value range with a little room above and below; one value gets a unit.
QCPRange padded(double lo, double hi)
{
    // Equal bounds would give an empty range, so one value gets a unit on each side: lo = hi = 5
    // gives 4..6. Otherwise the span grows by 5 % at each end: 10..30 becomes 9..31.
    if (hi - lo < 1e-9)
        return {lo - 1, hi + 1};
    const double pad = (hi - lo) * 0.05;
    return {lo - pad, hi + pad};
}

} // namespace

LogChart::LogChart(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_plot = new QCustomPlot(this);
    m_plot->setObjectName(QStringLiteral("LogChart"));
    m_plot->setMinimumHeight(200);
    m_plot->setNotAntialiasedElements(QCP::aePlottables);
    layout->addWidget(m_plot, 1);

    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    // The detector's clock is stored as local wall time: shown as stored.
    ticker->setDateTimeSpec(Qt::UTC);
    ticker->setDateTimeFormat(QStringLiteral("yyyy-MMM-dd\nhh:mm:ss"));
    m_plot->xAxis->setTicker(ticker);
    m_plot->yAxis2->setVisible(true);
    m_plot->legend->setVisible(true);
    m_plot->legend->setFont(QFont(font().family(), 8));
    // The legend sits beside the plot, never over the data it explains.
    m_plot->axisRect()->insetLayout()->take(m_plot->legend);
    m_plot->plotLayout()->addElement(0, 1, m_plot->legend);
    // A near-zero stretch keeps the legend column only as wide as the legend needs, leaving the
    // rest to the plot.
    m_plot->plotLayout()->setColumnStretchFactor(1, 0.001);
    m_plot->legend->setMargins(QMargins(4, 4, 4, 4));
    m_plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);

    // A click on a series' legend entry toggles that series and greys or blackens its text; clicks
    // on items that are not plottable entries are ignored.
    connect(m_plot, &QCustomPlot::legendClick, this,
            [this](QCPLegend*, QCPAbstractLegendItem* item, QMouseEvent*) {
                auto* entry = qobject_cast<QCPPlottableLegendItem*>(item);
                if (!entry)
                    return;
                QCPAbstractPlottable* p = entry->plottable();
                p->setVisible(!p->visible());
                entry->setTextColor(p->visible() ? Qt::black : kHiddenText);
                // Replots directly rather than through replot(), so a toggle is neither paced nor
                // counted in m_redraws.
                m_plot->replot(QCustomPlot::rpQueuedReplot);
            });
}

LogChart::~LogChart() = default;

void LogChart::paceRedraws(Clock& clock)
{
    // The callback does the real redraw and the counting; a second call replaces the earlier
    // pacer.
    m_pacer = std::make_unique<RedrawPacer>(clock, kRedrawIntervalMs, [this] {
        ++m_redraws;
        m_plot->replot(QCustomPlot::rpQueuedReplot);
    });
}

void LogChart::setSeries(const QStringList& titles, const std::vector<bool>& rightAxis)
{
    // The plot deletes its graphs here, so the stored pointers must be dropped with them.
    m_plot->clearGraphs();
    m_graphs.clear();
    m_right.clear();
    for (int s = 0; s < titles.size(); ++s) {
        // A rightAxis shorter than titles leaves the remaining series on the left axis.
        const bool right = std::size_t(s) < rightAxis.size() && rightAxis[std::size_t(s)];
        QCPGraph* g = m_plot->addGraph(m_plot->xAxis, right ? m_plot->yAxis2 : m_plot->yAxis);
        g->setName(titles[s]);
        g->setPen(QPen(QColor(kColours[std::size_t(s) % std::size(kColours)]), 1));
        g->setAdaptiveSampling(true);
        m_graphs.push_back(g);
        m_right.push_back(right);
    }
    // Also resets the key and value ranges and asks for a redraw.
    clearPoints();
}

QString LogChart::seriesTitle(int series) const
{
    // An index out of range gives an empty title.
    return series >= 0 && series < seriesCount() ? m_graphs[std::size_t(series)]->name() : QString();
}

void LogChart::setSeriesTitle(int series, const QString& title)
{
    if (series < 0 || series >= seriesCount())
        return;
    m_graphs[std::size_t(series)]->setName(title);
    replot();
}

bool LogChart::seriesVisible(int series) const
{
    return series >= 0 && series < seriesCount() && m_graphs[std::size_t(series)]->visible();
}

void LogChart::addPoints(int series, const QVector<double>& keys, const QVector<double>& values)
{
    if (series < 0 || series >= seriesCount() || keys.isEmpty())
        return;
    // Keys must already be ascending within the call, so only the first and last key can widen the
    // key range; every value is still checked.
    m_graphs[std::size_t(series)]->addData(keys, values, true);
    m_keys.add(keys.front());
    m_keys.add(keys.back());
    Range& r = m_right[std::size_t(series)] ? m_rightValues : m_left;
    for (double v : values)
        r.add(v);
}

void LogChart::clearPoints()
{
    for (QCPGraph* g : m_graphs)
        g->data()->clear();
    // Empty ranges make rescale leave an axis alone until new points arrive.
    m_keys = {};
    m_left = {};
    m_rightValues = {};
    replot();
}

int LogChart::pointCount(int series) const
{
    return series >= 0 && series < seriesCount() ? m_graphs[std::size_t(series)]->dataCount() : 0;
}

// No bounds check: callers keep index below pointCount(series), as csvText does by clamping its
// rows.
double LogChart::key(int series, int index) const { return m_graphs[std::size_t(series)]->data()->at(index)->key; }

double LogChart::value(int series, int index) const
{
    return m_graphs[std::size_t(series)]->data()->at(index)->value;
}

void LogChart::setAutomaticScaling()
{
    rescale();
    replot();
}

void LogChart::rescale()
{
    // The ranges were kept while the points came, so no walk over them.
    if (!m_keys.empty)
        m_plot->xAxis->setRange(m_keys.max - m_keys.min < 1 ? QCPRange(m_keys.min - 30, m_keys.max + 30)
                                                            : QCPRange(m_keys.min, m_keys.max));
    if (!m_left.empty)
        m_plot->yAxis->setRange(padded(m_left.min, m_left.max));
    if (!m_rightValues.empty)
        m_plot->yAxis2->setRange(padded(m_rightValues.min, m_rightValues.max));
}

void LogChart::replot()
{
    // When paced, the request only marks a change; the pacer's callback redraws and counts later.
    if (m_pacer) {
        m_pacer->changed();
        return;
    }
    ++m_redraws;
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

namespace {

// Lives as long as its view.
class ViewPacer final : public QObject {
public:
    // Owned by the view, so it is destroyed with it; the pacer redraws nothing itself, it only
    // switches the view's updates off while it holds and on again afterwards.
    ViewPacer(QAbstractItemView& view, Clock& clock, int intervalMs)
        : QObject(&view),
          m_pacer(clock, intervalMs, [] {}, [&view](bool hold) { view.setUpdatesEnabled(!hold); })
    {
        // The view asks for its own repaint on every change; the held ones
        // come as one when updates are on again.
        QAbstractItemModel* model = view.model();
        auto changed = [this] { m_pacer.changed(); };
        // Every kind of model change reports to the pacer; the connections end with this object.
        connect(model, &QAbstractItemModel::rowsInserted, this, changed);
        connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
        connect(model, &QAbstractItemModel::dataChanged, this, changed);
        connect(model, &QAbstractItemModel::headerDataChanged, this, changed);
        connect(model, &QAbstractItemModel::modelReset, this, changed);
    }

private:
    RedrawPacer m_pacer;
};

} // namespace

void paceViewRedraws(QAbstractItemView& view, Clock& clock, int intervalMs)
{
    // A view without a model gets no pacing, and a model set later is not watched.
    if (view.model())
        new ViewPacer(view, clock, intervalMs);
}

QStringList LogChart::bottomTickLabels() const
{
    QVector<double> ticks;
    QVector<QString> labels;
    // Asks the axis ticker for the ticks and labels of the current range, the same way the axis
    // would produce them when drawn.
    m_plot->xAxis->ticker()->generate(m_plot->xAxis->range(), m_plot->locale(), QLatin1Char('g'), 6, ticks, nullptr,
                                      &labels);
    return QStringList(labels.begin(), labels.end());
}

} // namespace zt
