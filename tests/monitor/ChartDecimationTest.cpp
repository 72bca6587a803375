/*
 * Checks that MinMaxPyramid gives, for any index range, the same minimum and maximum as a plain
 * scan that skips NaN gaps. This holds after appends, after inserts in the middle, and when whole
 * runs are gaps. It then checks what MonitoringChart hands to QCustomPlot: zoomed out, at most a
 * few points per pixel column that still carry each column's extremes; zoomed in, the samples
 * themselves plus one on either side; a hidden series gets nothing. A sample with an earlier key
 * is placed in order in both the chart data and the CSV export.
 */
#include "monitor/MinMaxPyramid.h"
#include "monitor/MonitoringChart.h"
#include "monitor/MonitoringExport.h"

#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <vector>

namespace zt::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

MinMaxPyramid::Extremes walk(const std::vector<double>& v, std::size_t from, std::size_t to)
{
    // Starts at +inf and -inf, so an empty range or one made only of NaN returns min > max.
    MinMaxPyramid::Extremes e{kInf, -kInf};
    for (std::size_t i = from; i < to; ++i) {
        if (std::isnan(v[i]))
            continue;
        e.min = std::min(e.min, v[i]);
        e.max = std::max(e.max, v[i]);
    }
    return e;
}

// Every stretch of a short series, a few thousand of a long one, among
// them those that start and end on the summaries' boundaries.
void expectExtremesMatch(const MinMaxPyramid& p, const std::vector<double>& v, unsigned seed)
{
    ASSERT_EQ(p.size(), v.size());
    auto check = [&](std::size_t a, std::size_t b) {
        const auto want = walk(v, a, b);
        const auto got = p.extremes(a, b);
        EXPECT_EQ(got.min, want.min) << "[" << a << ", " << b << ") of " << v.size();
        EXPECT_EQ(got.max, want.max) << "[" << a << ", " << b << ") of " << v.size();
    };
    const std::size_t n = v.size();
    // Short series are tested on every range, (n+1)(n+2)/2 in all, including the empty ones.
    if (n <= 70) {
        for (std::size_t a = 0; a <= n; ++a)
            for (std::size_t b = a; b <= n; ++b)
                check(a, b);
        return;
    }
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::size_t> at(0, n);
    for (int i = 0; i < 800; ++i) {
        std::size_t a = at(rng);
        std::size_t b = at(rng);
        if (a > b)
            std::swap(a, b);
        check(a, b);
        const std::size_t leaf = MinMaxPyramid::kLeaf;
        // Also tests the same range widened to whole kLeaf summaries, capped at n, so that ranges
        // starting and ending on summary boundaries are covered.
        check(a / leaf * leaf, std::min(n, (b + leaf - 1) / leaf * leaf));
    }
    check(0, n);
}

std::vector<double> randomValues(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-100.0, 100.0);
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = i % 97 == 5 ? kNaN : d(rng);
    return v;
}

TEST(MinMaxPyramid, ExtremesOfAnyStretchAreThoseOfItsSamples)
{
    // Sizes around 16 and its multiples, plus long series, test partly filled and completely
    // filled summaries.
    for (std::size_t n : {0, 1, 15, 16, 17, 33, 64, 70, 1000, 4099, 20011}) {
        SCOPED_TRACE(n);
        const std::vector<double> v = randomValues(n, unsigned(n));
        MinMaxPyramid p;
        for (double x : v)
            p.append(x);
        expectExtremesMatch(p, v, unsigned(n) + 1);
    }
}

TEST(MinMaxPyramid, SamplesPutInBetweenKeepTheSummariesRight)
{
    std::vector<double> v = randomValues(1000, 7);
    MinMaxPyramid p;
    for (double x : v)
        p.append(x);
    // At the start, inside a summary, on a boundary, at the end.
    for (std::size_t at : {0, 5, 16, 500, 1003}) {
        // Each inserted value is above every random value (which stay within ±100), so a summary
        // that misses an insert gets its maximum wrong.
        const double x = 1000.0 + double(at);
        v.insert(v.begin() + std::ptrdiff_t(at), x);
        p.insert(at, x);
        expectExtremesMatch(p, v, unsigned(at));
    }
    // The last insert, 1000 + 1003, is the largest value in the series.
    EXPECT_EQ(p.extremes(0, p.size()).max, 2003.0);
}

TEST(MinMaxPyramid, GapsCountForNothingEvenWhenWholeSummariesAreGaps)
{
    MinMaxPyramid p;
    for (int i = 0; i < 64; ++i)
        p.append(kNaN);
    p.append(5.0);
    p.append(-3.0);
    const auto none = p.extremes(0, 64);
    EXPECT_GT(none.min, none.max);
    const auto some = p.extremes(0, 66);
    EXPECT_EQ(some.min, -3.0);
    EXPECT_EQ(some.max, 5.0);
}

TEST(MinMaxPyramid, ClearGivesTheMemoryBack)
{
    MinMaxPyramid p;
    for (int i = 0; i < 100000; ++i)
        p.append(i);
    // 100 000 doubles take at least 800 000 bytes, and clear must release all of them.
    EXPECT_GE(p.heldBytes(), 100000 * sizeof(double));
    p.clear();
    EXPECT_EQ(p.size(), 0U);
    EXPECT_EQ(p.heldBytes(), 0U);
}

// --- What the chart hands the plot ------------------------------------------

// Sample i: slow waves with a one-sample spike now and then, up or down,
// different in every series; a gap (NaN) in series 3 now and then.
double sampleValue(int series, int i)
{
    if (series == 3 && i % 5003 == 17)
        return kNaN;
    // A multiplicative hash of the index and the series puts a ±1000 spike at about one sample in
    // 997, at different places in each series.
    const unsigned h = unsigned(i) * 2654435761U + unsigned(series) * 40503U;
    if (h % 997 == 0)
        return (h & 1U) ? 1000.0 + series : -1000.0 - series;
    return std::sin(i * 0.001 * (series + 1)) * (10 + series) + series;
}

struct ChartDecimation : ::testing::Test {
    ChartDecimation() : chart(QChar(','))
    {
        // A fixed widget size gives a fixed pixel width for the axis, so the column tests are
        // repeatable.
        chart.resize(1369, 420);
        for (int s = 0; s < live::kSeriesCount; ++s)
            chart.setSeriesVisible(s, true);
        chart.show();
    }
    void fill(int samples)
    {
        std::array<double, live::kSeriesCount> values{};
        for (int i = 0; i < samples; ++i) {
            for (int s = 0; s < live::kSeriesCount; ++s)
                values[std::size_t(s)] = sampleValue(s, i);
            // Sample i is given key 2i, and the chart is drawn once after all samples are added.
            chart.addSample(i * 2.0, values);
        }
        chart.replotNow();
    }
    // As a drag or a wheel turn does: a range of the user's, then a redraw.
    void showRange(double lower, double upper)
    {
        chart.plot()->xAxis->setRange(lower, upper);
        chart.plot()->replot();
    }
    [[nodiscard]] QCPGraph* graph(int s) const { return chart.plot()->graph(s); }
    // The column is the floor of the key's pixel coordinate, the same binning that columns uses.
    [[nodiscard]] int column(double key) const { return int(std::floor(chart.plot()->xAxis->coordToPixel(key))); }

    using Columns = std::map<int, std::pair<double, double>>;
    // Minimum and maximum per pixel column of the visible range.
    template <typename Points>
    Columns columns(const Points& points) const
    {
        const QCPRange r = chart.plot()->xAxis->range();
        Columns out;
        for (const auto& [key, value] : points) {
            // Points outside the visible range, and NaN values, do not count toward any column.
            if (key < r.lower || key > r.upper || std::isnan(value))
                continue;
            auto [it, fresh] = out.try_emplace(column(key), value, value);
            it->second.first = std::min(it->second.first, value);
            it->second.second = std::max(it->second.second, value);
        }
        return out;
    }
    [[nodiscard]] std::vector<std::pair<double, double>> samples(int s) const
    {
        std::vector<std::pair<double, double>> out;
        for (int i = 0; i < chart.pointCount(s); ++i)
            out.emplace_back(chart.key(s, i), chart.value(s, i));
        return out;
    }
    [[nodiscard]] std::vector<std::pair<double, double>> handed(int s) const
    {
        std::vector<std::pair<double, double>> out;
        for (auto it = graph(s)->data()->constBegin(); it != graph(s)->data()->constEnd(); ++it)
            out.emplace_back(it->key, it->value);
        return out;
    }

    MonitoringChart chart;
};

TEST_F(ChartDecimation, EveryPixelColumnShowsTheExtremesOfItsSamples)
{
    const int n = 60000;
    fill(n);
    const double last = (n - 1) * 2.0;
    struct View {
        const char* name;
        double lower;
        double upper;
    } views[] = {
        {"everything", -1, -1},
        {"the middle fifth", last * 0.4, last * 0.6},
        {"an odd stretch", 12345.6, 98765.4},
        {"past the end", last * 0.9, last * 1.3},
    };
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        if (v.lower >= 0)
            showRange(v.lower, v.upper);
        const int width = chart.plot()->axisRect()->width();
        for (int s = 0; s < live::kSeriesCount; ++s) {
            SCOPED_TRACE(s);
            const Columns want = columns(samples(s));
            ASSERT_GT(want.size(), 100U);
            EXPECT_EQ(columns(handed(s)), want);
            // At most four points per column plus two more: enough for the extremes, far fewer
            // than the samples.
            EXPECT_LE(graph(s)->dataCount(), 4 * (width + 1) + 2) << "a few points a column, not every sample";
        }
    }
}

TEST_F(ChartDecimation, ZoomedInTheSamplesThemselvesAreDrawn)
{
    fill(60000);
    struct View {
        double lower;
        double upper;
    } views[] = {{1000.5, 1999.5}, {0, 50}, {119000, 119998}, {-100, 20}};
    for (const View& v : views) {
        SCOPED_TRACE(testing::Message() << v.lower << " .. " << v.upper);
        showRange(v.lower, v.upper);
        for (int s : {0, 3, 11, 17}) {
            // The samples in view and one on either side.
            std::vector<std::pair<double, double>> want;
            const auto all = samples(s);
            for (std::size_t i = 0; i < all.size(); ++i) {
                // A sample just before the lower edge and one just after the upper edge are also
                // expected, so the lines reach the edges of the plot.
                const bool before = i + 1 < all.size() && all[i + 1].first >= v.lower && all[i].first < v.lower;
                const bool after = i > 0 && all[i - 1].first <= v.upper && all[i].first > v.upper;
                if ((all[i].first >= v.lower && all[i].first <= v.upper) || before || after)
                    want.push_back(all[i]);
            }
            const auto got = handed(s);
            ASSERT_EQ(got.size(), want.size()) << s;
            for (std::size_t i = 0; i < want.size(); ++i) {
                EXPECT_EQ(got[i].first, want[i].first);
                // A NaN gap is compared only by its key, since NaN never equals NaN.
                if (!std::isnan(want[i].second)) {
                    EXPECT_EQ(got[i].second, want[i].second);
                }
            }
        }
    }
}

TEST_F(ChartDecimation, HiddenSeriesHoldNoPointsAndComeBackWhenShown)
{
    fill(50000);
    chart.setSeriesVisible(4, false);
    chart.replotNow();
    // The hidden series is handed no points, while a visible neighbour keeps its points.
    EXPECT_EQ(graph(4)->dataCount(), 0);
    EXPECT_GT(graph(5)->dataCount(), 0);
    chart.setSeriesVisible(4, true);
    chart.replotNow();
    EXPECT_EQ(columns(handed(4)), columns(samples(4)));
}

TEST_F(ChartDecimation, NoSampleIsDroppedFromTheDataOrTheFile)
{
    const int n = 30000;
    fill(n);
    std::array<double, live::kSeriesCount> late{};
    late.fill(-5000.0);
    // A sample whose clock was set back goes where its key belongs.
    const double lateKey = 777.0;
    chart.addSample(lateKey, late);
    chart.replotNow();
    ASSERT_EQ(chart.pointCount(0), n + 1);
    // Keys 0, 2 … 776 are 389 samples, so 777 lands at index 389 and is followed by 778.
    const int at = int(lateKey) / 2 + 1; // after keys 0, 2, ..., 776
    EXPECT_EQ(chart.key(0, at), lateKey);
    EXPECT_EQ(chart.value(7, at), -5000.0);
    EXPECT_EQ(chart.key(0, at + 1), (at) * 2.0);
    EXPECT_EQ(columns(handed(7)), columns(samples(7)));

    const QByteArray csv = monexport::csvText(chart, chart.pointCount(0), false, QChar('.'));
    const QList<QByteArray> lines = csv.split('\n');
    // One header line, n + 1 sample lines, and the empty piece after the final line break.
    ASSERT_EQ(lines.size(), n + 3); // header, the samples, the empty rest after the last CR LF
    for (int row : {0, 1, at, at + 1, n / 2, n}) {
        SCOPED_TRACE(row);
        // Line row + 1 holds sample row, because the header comes first.
        const QList<QByteArray> cells = lines[row + 1].trimmed().split(';');
        EXPECT_EQ(cells[0].toDouble(), chart.key(0, row));
        for (int s = 0; s < live::kExportedSeries; ++s) {
            const double v = chart.value(s, row);
            if (!std::isnan(v)) {
                // A relative tolerance of 1e-12 allows for the text conversion of the values.
                EXPECT_NEAR(cells[s + 1].toDouble(), v, 1e-12 * std::max(1.0, std::fabs(v))) << s;
            }
        }
    }
}

} // namespace
} // namespace zt::test
