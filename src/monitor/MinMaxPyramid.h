#pragma once

#include <cstddef>
#include <vector>

namespace zt {

// The samples of one chart series and, built as they arrive, the minimum
// and maximum of every aligned run of 16, 32, 64, ... of them: the extremes
// of any stretch of samples then cost a few dozen reads, however long the
// stretch, so a redraw need not walk a million points to find what each
// pixel column shows. The summaries take an eighth of the samples' memory.
class MinMaxPyramid {
public:
    struct Extremes {
        double min;
        double max;
    };
    // Samples per summary at the finest level.
    static constexpr int kLeafShift = 4;
    static constexpr std::size_t kLeaf = std::size_t(1) << kLeafShift;

    void append(double value);
    // Puts `value` before sample `index` (a sample that came out of order).
    void insert(std::size_t index, double value);
    // Every sample goes and the memory with them.
    void clear();

    [[nodiscard]] std::size_t size() const { return m_values.size(); }
    [[nodiscard]] double at(std::size_t index) const { return m_values[index]; }
    // The extremes of samples [from, to); NaN samples count for nothing.
    // An empty or all-NaN stretch gives min > max.
    [[nodiscard]] Extremes extremes(std::size_t from, std::size_t to) const;
    // Memory held, used or not, in bytes.
    [[nodiscard]] std::size_t heldBytes() const;

private:
    void summarizeLast();
    void rebuild();

    std::vector<double> m_values;
    // m_levels[k][j]: samples [j * (kLeaf << k), (j + 1) * (kLeaf << k)),
    // present once they are all in.
    std::vector<std::vector<Extremes>> m_levels;
};

} // namespace zt
