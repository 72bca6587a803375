#pragma once

// Readable gtest output for Qt types.

#include <QByteArray>
#include <QList>
#include <QString>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray& b, std::ostream* os) { *os << "hex " << b.toHex(' ').toStdString(); }
