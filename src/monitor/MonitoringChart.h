#pragma once

#include "device/ValueRange.h"
#include "monitor/LiveData.h"
#include "monitor/MinMaxPyramid.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <vector>

class QCheckBox;
class QCustomPlot;
class QCPGraph;

namespace zt {

// The 18-series chart of the Monitoring page: a legend above it with a check
// box per series, left and right value axes that scale to the shown series,
// and a bottom axis in seconds or time of day ("hh:mm:ss"); each axis is
// titled with its units.
//
// The chart keeps every sample itself. Each redraw hands the plot, per shown
// series, only what a pixel column of the visible range can show: the first
// and last sample of the column and its minimum and maximum; once zoomed in
// to no more samples than pixels, the exact samples.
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

    // Every sample, as added (in key order); every series has the same
    // keys.
    [[nodiscard]] int pointCount(int series) const;
    [[nodiscard]] double key(int /*series*/, int index) const { return m_keys[std::size_t(index)]; }
    [[nodiscard]] double value(int series, int index) const
    {
        return m_samples[std::size_t(series)].at(std::size_t(index));
    }
    // Memory the samples hold, used or not, in bytes.
    [[nodiscard]] std::size_t heldBytes() const;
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
    // Hands the plot what the visible range shows (see above); run after
    // the plot's layout, when the range and the pixel width are final.
    void handShownPoints();
    void handSeries(std::size_t series, const std::vector<std::size_t>& columns, std::size_t from, std::size_t to);

    QChar m_separator;
    QCustomPlot* m_plot = nullptr;
    std::array<QCPGraph*, live::kSeriesCount> m_graphs{};
    std::array<QCheckBox*, live::kSeriesCount> m_legend{};
    std::vector<double> m_keys;
    std::array<MinMaxPyramid, live::kSeriesCount> m_samples;
    // Data ranges kept while appending, so scaling never walks the points.
    Range m_keyRange;
    std::array<Range, live::kSeriesCount> m_values{};
    QStringList m_labels;
    // What the plot was last handed, so an unchanged view is not redone.
    struct Handed {
        double lower = 0;
        double upper = 0;
        int left = 0;
        int width = 0;
        std::size_t samples = 0;
        std::uint64_t generation = 0;
        bool operator==(const Handed&) const = default;
    };
    Handed m_handed;
    // Moves on whenever samples or shown series change in a way the
    // sample count does not tell.
    std::uint64_t m_generation = 1;
    bool m_timeOfDay = false;
    bool m_english = true;
    bool m_autoScale = true;
};

} // namespace zt
