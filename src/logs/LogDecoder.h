#pragma once

#include "protocol/LogRecords.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace zt {

class LogChart;
class LogTableModel;
class TMDIChild;

// The records of the data-log blocks: the layout chosen by firmware
// version, the decoding of a block into the log table and the log chart,
// and the read counters the operation log reports.
class LogDecoder {
public:
    enum class Outcome { Shown, CrcMismatch };

    LogDecoder(TMDIChild& window, LogTableModel& table, LogChart& chart);

    // The layout version of the detector's firmware (1, 2 or 3); sets
    // logRecordSize and logRecordsCount.
    int CheckOldLogVersion();
    // Chooses the layout, sets the table's columns and the chart's series.
    void selectLayout();
    [[nodiscard]] bool layoutSelected() const { return m_version != 0; }
    [[nodiscard]] int version() const { return m_version; }
    [[nodiscard]] const std::vector<TLogFormat_struct>& LogFormat() const { return m_format; }

    // Every series of the log chart loses its points (a new read starts).
    void clearChart();

    // Decodes the block answer in tag memory (`message`: tag byte 0 on) of
    // ring block `block` into the table and chart.
    Outcome AnswerOnCommandGetLog(const std::uint8_t* message, int block);

    // Read counters (names as the tool has always used).
    int i_for_log = 1;        // 1 + records decoded since the write address was read
    int CounterNumbering = 0; // table rows used before this block
    int NumRecordsLog = 0;    // records counted so far
    int CountOneDates = 0;    // records to decode in this block
    int logRecordSize = logrec::kSmallRecord;
    int logRecordsCount = logrec::kSmallRecordsCount;

private:
    TMDIChild& w;
    LogTableModel& m_table;
    LogChart& m_chart;
    int m_version = 0;
    std::vector<TLogFormat_struct> m_format;
};

} // namespace zt
