/*
 * Checks the pure log helpers with no window. It covers which record layout a firmware version
 * selects, the record sizes and field formats, and how bit-packed and byte-aligned records are
 * decoded and encoded. It also covers the memory-read frames of a log block, their CRC, erase and
 * marker checks, and how many records a block holds and shows. The last test runs startOfWalk and
 * afterBlock through the helper walk, to check the exact block order for each write address and
 * direction, including wrap-around and addresses outside the ring.
 */
#include "protocol/LogBlocks.h"
#include "protocol/LogRecords.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <array>

namespace zt::test {
namespace {

using namespace zt::logrec;

TEST(LogLayout, VersionByFirmwareAndRecordGeometry)
{
    struct Case {
        int maj, min, version, size, count;
    } cases[] = {
        {1, 49, 1, 16, 15744}, {1, 50, 2, 16, 15744}, {1, 79, 2, 16, 15744},
        {1, 80, 3, 32, 7872},  {1, 85, 3, 32, 7872},  {2, 3, 2, 16, 15744}, {0, 0, 2, 16, 15744},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maj << "." << c.min);
        const int v = layoutVersion(c.maj, c.min);
        EXPECT_EQ(v, c.version);
        EXPECT_EQ(recordSize(v), c.size);
        // Both record sizes fill the same space: 15744 × 16 and 7872 × 32 are each 251 904 bytes.
        EXPECT_EQ(recordsCount(v), c.count);
    }
    EXPECT_EQ(fieldCount(1), 7);
    EXPECT_EQ(fieldCount(2), 10);
    EXPECT_EQ(fieldCount(3), 11);
    // The bit-packed layouts fill the record: version 1 leaves 33 bits.
    for (int v : {1, 2}) {
        int bits = 0;
        for (const auto& f : layout(v))
            bits += f.size_s;
        EXPECT_EQ(bits, v == 1 ? 128 - 33 : 128);
    }
    // Any type string other than SIGNED, FIXED;n or FLAG is format 0, as BYTE shows.
    EXPECT_EQ(fmtOfType("SIGNED"), 1);
    EXPECT_EQ(fmtOfType("FIXED;2"), 2);
    EXPECT_EQ(fmtOfType("FLAG"), 3);
    EXPECT_EQ(fmtOfType("BYTE"), 0);
    EXPECT_EQ(layout(3)[3].name_s, "Pressure");
    EXPECT_EQ(layout(3)[3].fmt_s, 0);
    EXPECT_EQ(layout(2)[6].fmt_s, 2);
    // The CSV header is derived from the layout with ';' between names, and it starts with a
    // DateTime column for the time.
    EXPECT_EQ(csvHeader(3), "DateTime;Temp_°C;Pressure, Pa;O2_vol%;CO;H2S;CxHy;O2_ADC;CO_ADC;H2S_ADC");
    EXPECT_EQ(columnHeader(2, 7), "O2V");
}

// A version-2 record built bit by bit, least significant bit first.
std::array<std::uint8_t, 16> packedRecord(std::uint32_t time, std::initializer_list<std::pair<int, std::uint32_t>> fields)
{
    // The time goes into bytes 0 … 3, least significant byte first. The fields follow from byte 4
    // as one continuous bit stream, and only the low `width` bits of each value are read. For
    // example, width 8 with value 0x05 sets bits 0 and 2 of byte 4.
    std::array<std::uint8_t, 16> r{};
    for (int i = 0; i < 4; ++i)
        r[std::size_t(i)] = std::uint8_t(time >> (8 * i));
    int bit = 0;
    for (const auto& [width, value] : fields) {
        for (int i = 0; i < width; ++i, ++bit)
            if ((value >> i) & 1U)
                r[std::size_t(4 + bit / 8)] |= std::uint8_t(1U << (bit % 8));
    }
    return r;
}

TEST(LogRecordDecode, CasesOfTheLayouts)
{
    // Version 2: flag 0x05, AirTemp 0xF6, O2 209, CO 35.5, H2S 1.2, CH4 0.85,
    // CO_Volt 820, H2S_Volt 790, O2_Volt 300.
    const auto v2 = packedRecord(1700000000, {{8, 0x05}, {8, 0xF6}, {9, 209}, {13, 355}, {11, 12}, {14, 85},
                                              {12, 820}, {12, 790}, {9, 300}});
    // The widths 8+8+9+13+11+14+12+12+9 add up to 96 bits, which with the 32 time bits fill the 16
    // bytes.
    const LogRecord r2 = decodeRecord(2, v2.data());
    EXPECT_EQ(r2.time, 1700000000U);
    EXPECT_EQ(r2.flag, 0x05U);
    struct Expect {
        int index;
        double value;
        const char* text;
    };
    // raw indexes count the fields after the time and the flag: index 0 is AirTemp, whose 0xF6 is
    // read as signed, giving -10. fieldText writes with the separator it is given.
    for (const Expect& e : std::initializer_list<Expect>{{0, -10, "-10"},
                                                         {1, 20.9, "20,9"},
                                                         {2, 35.5, "35,5"},
                                                         {3, 1.2, "1,2"},
                                                         {4, 0.85, "0,85"},
                                                         {5, 820, "820"},
                                                         {6, 790, "790"},
                                                         // 300 + (5 AND 7) × 512
                                                         {7, 2860, "2860"}}) {
        SCOPED_TRACE(e.index);
        EXPECT_DOUBLE_EQ(fieldValue(2, e.index, r2.raw[std::size_t(e.index)]), e.value);
        EXPECT_EQ(fieldText(2, e.index, r2.raw[std::size_t(e.index)], u','), e.text);
    }
    // A flag of 0 leaves O2_Volt alone; version 1 never corrects it.
    const auto v2zero = packedRecord(1, {{8, 0}, {8, 0}, {9, 0}, {13, 0}, {11, 0}, {14, 0}, {12, 0}, {12, 0}, {9, 300}});
    EXPECT_EQ(decodeRecord(2, v2zero.data()).raw[7], 300U);
    // The same bytes decoded as version 1 give the same CH4 value 85 at index 4, and it prints as
    // 0.85 with '.'.
    const LogRecord r1 = decodeRecord(1, v2.data());
    EXPECT_EQ(r1.raw[4], 85U);
    EXPECT_EQ(fieldText(1, 4, r1.raw[4], u'.'), "0.85");
    // "0.0#": a whole fixed value keeps one decimal.
    EXPECT_EQ(fieldText(2, 1, 200, u'.'), "20.0");
    EXPECT_EQ(fieldText(2, 4, 100, u'.'), "1.0");

    // Version 3: byte-aligned; Pressure 40 E2 01 FF keeps its low 24 bits.
    std::array<std::uint8_t, 32> v3{};
    v3[0] = 0x10;
    // Bytes 4 and 5 hold the flag, least significant byte first (0x1234). Byte 6 is AirTemp 0xF6,
    // which is -10.
    v3[4] = 0x34;
    v3[5] = 0x12;
    v3[6] = 0xF6;
    v3[7] = 0x40;
    v3[8] = 0xE2;
    v3[9] = 0x01;
    // Of the Pressure bytes 40 E2 01 FF only the low 24 bits count: 0x01E240 is 123456, so the top
    // FF byte is dropped.
    v3[10] = 0xFF;
    v3[11] = 209;
    v3[17] = 0x39; // CH4 0x0539 = 13.37
    v3[18] = 0x05;
    v3[23] = 0xFF; // H2S_ADC 65535
    v3[24] = 0xFF;
    const LogRecord r3 = decodeRecord(3, v3.data());
    EXPECT_EQ(r3.flag, 0x1234U);
    EXPECT_EQ(fieldText(3, 0, r3.raw[0], u','), "-10");
    EXPECT_EQ(fieldText(3, 1, r3.raw[1], u','), "123456");
    EXPECT_EQ(fieldText(3, 2, r3.raw[2], u','), "20,9");
    EXPECT_EQ(fieldText(3, 5, r3.raw[5], u','), "13,37");
    EXPECT_EQ(fieldValue(3, 8, r3.raw[8]), 65535);
}

TEST(LogRecordDecode, EncodeIsTheInverseForEveryLayout)
{
    for (int v : {1, 2, 3}) {
        SCOPED_TRACE(v);
        LogRecord r;
        r.time = 0xA1B2C3D4;
        // The values sit at the top of their bit widths in layout 2 (511 is 9 bits, 8191 is 13
        // bits, 16383 is 14 bits), so a field cut too narrow would not survive the round trip.
        r.flag = v == 3 ? 0xBEEF : 0x40;
        const std::array<std::uint32_t, 9> raw{0xF6, 511, 8191, 2047, 16383, 4095, 4095, 0x7FF, 0};
        const std::array<std::uint32_t, 9> raw3{0x7F, 0xABCDEF, 65535, 1, 2, 3, 4, 5, 6};
        r.raw = v == 3 ? raw3 : raw;
        if (v == 1)
            r.raw[5] = r.raw[6] = r.raw[7] = 0;
        std::array<std::uint8_t, 32> bytes{};
        encodeRecord(v, r, bytes.data());
        const LogRecord back = decodeRecord(v, bytes.data());
        EXPECT_EQ(back.time, r.time);
        EXPECT_EQ(back.raw, r.raw);
    }
}

TEST(LogBlock, FramesCrcAndCounts)
{
    EXPECT_EQ(logblk::memoryReadRequest(logblk::blockAddress(21)).toHex(), "a2b2002800000000");
    EXPECT_EQ(logblk::blockAddress(545), 261760U);
    std::uint32_t a = 0;
    // The request frame is parsed back into its address, and a frame with another layout is
    // rejected.
    ASSERT_TRUE(logblk::parseMemoryReadRequest(QByteArray::fromHex("a2b2a0d7030000ff"), a));
    EXPECT_EQ(a, 0x3D7A0U);
    EXPECT_FALSE(logblk::parseMemoryReadRequest(QByteArray::fromHex("e140ff0103"), a));

    // The CRC of zlib and IEEE 802.3: "123456789" gives CBF43926.
    EXPECT_EQ(logblk::crc32(reinterpret_cast<const std::uint8_t*>("123456789"), 9), 0xCBF43926U);
    QByteArray data(480, '\0');
    for (int i = 0; i < 480; ++i)
        data[i] = char(i * 7);
    QByteArray answer = logblk::memoryReadAnswer(data);
    ASSERT_EQ(answer.size(), logblk::kAnswerSize);
    auto* m = reinterpret_cast<std::uint8_t*>(answer.data());
    EXPECT_TRUE(logblk::hasAnswerMarker(m));
    EXPECT_TRUE(logblk::crcMatches(m));
    EXPECT_FALSE(logblk::looksErased(m));
    // Flipping one data bit breaks the CRC, and 0xFF in bytes 24 and 25 is what looksErased looks
    // for.
    m[100] ^= 1;
    EXPECT_FALSE(logblk::crcMatches(m));
    m[24] = m[25] = 0xFF;
    EXPECT_TRUE(logblk::looksErased(m));
    // Only one of the two marker bytes is needed.
    m[0] = 0xA2;
    EXPECT_TRUE(logblk::hasAnswerMarker(m));
    // The marker holds while at least one of bytes 0 and 1 differs from A2 B2, and fails once both
    // match.
    m[1] = 0xB2;
    EXPECT_FALSE(logblk::hasAnswerMarker(m));

    // A normal block holds 480 bytes: 30 records of 16 bytes, or 15 shown records of 32 bytes.
    // Block 545 holds fewer, and shows one record fewer than it holds.
    EXPECT_EQ(logblk::blockRecordCount(100, 16), 30);
    EXPECT_EQ(logblk::blockShownCount(100, 32), 15);
    EXPECT_EQ(logblk::blockRecordCount(545, 16), 24);
    EXPECT_EQ(logblk::blockShownCount(545, 16), 23);
    EXPECT_EQ(logblk::blockRecordCount(545, 32), 12);
    EXPECT_EQ(logblk::blockShownCount(545, 32), 11);
}

// The blocks a whole walk visits for write address L.
QList<int> walk(std::uint32_t L, logblk::Direction d)
{
    QList<int> out;
    const logblk::WalkStart s = logblk::startOfWalk(L, d);
    int block = s.firstBlock;
    // n is the number of blocks visited so far, passed to afterBlock. The 2000 cap turns a walk
    // that never ends into a test failure instead of a hang.
    for (int n = 1; n < 2000; ++n) {
        out << block;
        const logblk::WalkStep step = logblk::afterBlock(block, L, d, s.wholeRing, n);
        if (step.complete)
            return out;
        block = step.next;
    }
    ADD_FAILURE() << "walk does not end";
    return out;
}

QList<int> blocks(int first, int last)
{
    QList<int> out;
    // Inclusive in both directions: blocks(24, 21) gives 24, 23, 22, 21.
    for (int b = first;; b += first <= last ? 1 : -1) {
        out << b;
        if (b == last)
            return out;
    }
}

TEST(LogWalk, OrdersWrapsAndBounds)
{
    using D = logblk::Direction;
    struct Case {
        std::uint32_t L;
        D d;
        QList<int> blocks;
    } cases[] = {
        {10240, D::PastToNow, blocks(22, 545)},
        {10240, D::NowToPast, blocks(545, 21)},
        {12000, D::PastToNow, blocks(26, 545) + blocks(21, 25)},
        {12000, D::NowToPast, blocks(24, 21) + blocks(545, 25)},
        // The write address in the ring's first block, walking back: one turn.
        {10300, D::NowToPast, blocks(545, 21)},
        // The top write address, walking forward: one turn, not a loop.
        {261600, D::PastToNow, blocks(22, 545) + QList<int>{21}},
        {261600, D::NowToPast, blocks(545, 21)},
        // Outside the ring: the whole ring once from one end to the other.
        {5000, D::PastToNow, blocks(21, 545)},
        {5000, D::NowToPast, blocks(545, 21)},
        {262144, D::NowToPast, blocks(545, 21)},
        {999999999, D::PastToNow, blocks(21, 545)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.L << (c.d == D::PastToNow ? " past to now" : " now to past"));
        const QList<int> w = walk(c.L, c.d);
        EXPECT_EQ(w, c.blocks);
        // No walk visits more blocks than the ring has.
        EXPECT_LE(w.size(), logblk::kRingBlocks);
    }
    EXPECT_TRUE(logblk::startOfWalk(5000, D::PastToNow).wholeRing);
    EXPECT_FALSE(logblk::startOfWalk(261600, D::PastToNow).wholeRing);
}

} // namespace
} // namespace zt::test
