#pragma once

// What every fuzz target shares: the input as a byte array, and a check that
// stops the run where a property does not hold.

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace zt::fuzz {

inline QByteArray bytes(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

inline void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "property failed: %s\n", what);
        std::abort();
    }
}

} // namespace zt::fuzz
