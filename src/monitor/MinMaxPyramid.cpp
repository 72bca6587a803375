#include "monitor/MinMaxPyramid.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <limits>

namespace zt {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

void take(MinMaxPyramid::Extremes& e, double v)
{
    // Written so that NaN leaves both alone.
    if (v < e.min)
        e.min = v;
    if (v > e.max)
        e.max = v;
}

// A summary of gaps only (min > max) leaves `e` alone.
void take(MinMaxPyramid::Extremes& e, const MinMaxPyramid::Extremes& part)
{
    if (part.min < e.min)
        e.min = part.min;
    if (part.max > e.max)
        e.max = part.max;
}

} // namespace

void MinMaxPyramid::append(double value)
{
    m_values.push_back(value);
    if (m_values.size() % kLeaf == 0)
        summarizeLast();
}

void MinMaxPyramid::summarizeLast()
{
    // A leaf closes; every level above whose second half it completes
    // closes with it.
    Extremes leaf{kInf, -kInf};
    for (std::size_t i = m_values.size() - kLeaf; i < m_values.size(); ++i)
        take(leaf, m_values[i]);
    if (m_levels.empty())
        m_levels.emplace_back();
    m_levels[0].push_back(leaf);
    for (std::size_t k = 0; m_levels[k].size() % 2 == 0; ++k) {
        const std::vector<Extremes>& below = m_levels[k];
        Extremes up = below[below.size() - 2];
        take(up, below.back());
        if (m_levels.size() == k + 1)
            m_levels.emplace_back();
        m_levels[k + 1].push_back(up);
    }
}

void MinMaxPyramid::insert(std::size_t index, double value)
{
    if (index >= m_values.size()) {
        append(value);
        return;
    }
    m_values.insert(m_values.begin() + std::ptrdiff_t(index), value);
    rebuild();
}

void MinMaxPyramid::rebuild()
{
    std::vector<double> values;
    values.swap(m_values);
    m_levels.clear();
    m_values.reserve(values.size());
    for (double v : values)
        append(v);
}

void MinMaxPyramid::clear()
{
    std::vector<double>().swap(m_values);
    std::vector<std::vector<Extremes>>().swap(m_levels);
}

MinMaxPyramid::Extremes MinMaxPyramid::extremes(std::size_t from, std::size_t to) const
{
    Extremes e{kInf, -kInf};
    to = std::min(to, m_values.size());
    std::size_t i = from;
    for (; i < to && i % kLeaf != 0; ++i)
        take(e, m_values[i]);
    // From an aligned start, the largest summary that starts here and ends
    // within the stretch; a summary that ends within it is complete. Its
    // level comes from bit counts: a division a level would cost more than
    // the rest of the walk.
    while (i + kLeaf <= to) {
        const int aligned = i == 0 ? std::numeric_limits<int>::max() : std::countr_zero(i);
        const int fits = std::bit_width(to - i) - 1;
        const auto k = std::size_t(std::min({aligned, fits, int(m_levels.size()) - 1 + kLeafShift}) - kLeafShift);
        take(e, m_levels[k][i >> (kLeafShift + k)]);
        i += std::size_t(1) << (kLeafShift + k);
    }
    for (; i < to; ++i)
        take(e, m_values[i]);
    return e;
}

std::size_t MinMaxPyramid::heldBytes() const
{
    std::size_t bytes = m_values.capacity() * sizeof(double) + m_levels.capacity() * sizeof(m_levels[0]);
    for (const auto& level : m_levels)
        bytes += level.capacity() * sizeof(Extremes);
    return bytes;
}

} // namespace zt
