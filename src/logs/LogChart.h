#pragma once

#include "device/ValueRange.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <memory>
#include <vector>

class QAbstractItemView;
class QCustomPlot;
class QCPGraph;

namespace zt {

class Clock;
class RedrawPacer;

// The log chart of the Log page: one line series per record field, X the
// record time on a date-time axis ("YYYY-mmm-DD" over "hh:mm:ss"), left and
// right value axes that follow the data, a legend whose entries switch
// their series on and off.
class LogChart : public QWidget {
    Q_OBJECT
public:
    explicit LogChart(QWidget* parent = nullptr);
    ~LogChart() override;

    // From now on redraws at most every kRedrawIntervalMs: a read adds
    // points block after block, and a redraw for each would cost more than
    // the block.
    void paceRedraws(Clock& clock);
    static constexpr int kRedrawIntervalMs = 100;

    // Replaces every series: one per title; `rightAxis[s]` puts series s on
    // the right value axis.
    void setSeries(const QStringList& titles, const std::vector<bool>& rightAxis);
    [[nodiscard]] int seriesCount() const { return int(m_graphs.size()); }
    [[nodiscard]] QString seriesTitle(int series) const;
    void setSeriesTitle(int series, const QString& title);
    [[nodiscard]] bool seriesVisible(int series) const;

    // Points in ascending key order (seconds since 1970 as stored).
    void addPoints(int series, const QVector<double>& keys, const QVector<double>& values);
    // Removes every point of every series.
    void clearPoints();
    [[nodiscard]] int pointCount(int series) const;
    [[nodiscard]] double key(int series, int index) const;
    [[nodiscard]] double value(int series, int index) const;

    // Both value axes (and the time axis) follow the data again.
    void setAutomaticScaling();
    // Redraws at the next turn of the event loop (paced: see paceRedraws).
    void replot();
    // Redraws asked of the plot so far.
    [[nodiscard]] int redraws() const { return m_redraws; }
    [[nodiscard]] QCustomPlot* plot() const { return m_plot; }
    // The labels the time axis shows for its current range.
    [[nodiscard]] QStringList bottomTickLabels() const;

private:
    using Range = ValueRange;
    void rescale();

    QCustomPlot* m_plot = nullptr;
    std::vector<QCPGraph*> m_graphs;
    std::vector<bool> m_right;
    Range m_keys;
    Range m_left;
    Range m_rightValues;
    std::unique_ptr<RedrawPacer> m_pacer;
    int m_redraws = 0;
};

// The same pace for a table view: its repaints wait while its model
// changes faster than once an interval.
void paceViewRedraws(QAbstractItemView& view, Clock& clock, int intervalMs = LogChart::kRedrawIntervalMs);

} // namespace zt
