#pragma once

#include "device/ValueRange.h"
#include "monitor/LiveData.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>

class QCheckBox;
class QCustomPlot;
class QCPGraph;

namespace zt {

// The 18-series chart of the Monitoring page: a legend above it with a check
// box per series, left and right value axes that scale to the shown series,
// and a bottom axis in seconds or time of day ("hh:mm:ss"); each axis is
// titled with its units.
class MonitoringChart : public QWidget {
    Q_OBJECT
public:
    struct SeriesInfo {
        const char* title;
        bool rightAxis;
        bool shown; // when the page opens
    };
    [[nodiscard]] static const std::array<SeriesInfo, live::kSeriesCount>& series();

    explicit MonitoringChart(QChar separator, QWidget* parent = nullptr);

    // One point in every series at `x`; `label` goes with the points of
    // series 0 to 16 (empty in Time mode).
    void addSample(double x, const std::array<double, live::kSeriesCount>& values, const QString& label = {});
    // Removes every point of every series and frees their memory.
    void clearSeries();
    // Axis titles in English or Russian.
    void setEnglish(bool english);
    // The bottom axis shows time of day (keys are Unix seconds) or seconds.
    void setTimeOfDay(bool on);
    [[nodiscard]] bool timeOfDay() const { return m_timeOfDay; }

    [[nodiscard]] int pointCount(int series) const;
    [[nodiscard]] double key(int series, int index) const;
    [[nodiscard]] double value(int series, int index) const;
    // The point label of sample `index` of series 0 to 16.
    [[nodiscard]] QString pointLabel(int index) const { return m_labels.value(index); }

    [[nodiscard]] bool seriesVisible(int series) const;
    void setSeriesVisible(int series, bool visible);
    [[nodiscard]] QCheckBox* legendBox(int series) const { return m_legend[std::size_t(series)]; }
    [[nodiscard]] QCustomPlot* plot() const { return m_plot; }
    // The labels the bottom axis shows for its current range.
    [[nodiscard]] QStringList bottomTickLabels() const;

    // Both value axes (and the bottom axis) follow the data again after the
    // user dragged or zoomed.
    void setAutomaticScaling();
    [[nodiscard]] bool automaticScaling() const { return m_autoScale; }
    // Redraws at the next turn of the event loop (many samples, one redraw).
    void replot();
    // Redraws now.
    void replotNow();

private:
    using Range = ValueRange;
    void build();
    void rescale();
    void thinMarkers();
    void applyAxisTitles();

    QChar m_separator;
    QCustomPlot* m_plot = nullptr;
    std::array<QCPGraph*, live::kSeriesCount> m_graphs{};
    std::array<QCheckBox*, live::kSeriesCount> m_legend{};
    // Data ranges kept while appending, so scaling never walks the points.
    std::array<Range, live::kSeriesCount> m_keys{};
    std::array<Range, live::kSeriesCount> m_values{};
    QStringList m_labels;
    bool m_timeOfDay = false;
    bool m_english = true;
    bool m_autoScale = true;
};

} // namespace zt
