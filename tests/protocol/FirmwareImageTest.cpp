#include "protocol/FirmwareImage.h"

#include "protocol/LittleEndian.h"

#include <gtest/gtest.h>

namespace zt::firmware {
namespace {

// `size` bytes counting up from 0 (mod 251, so pages differ), with `markers`
// placed at `at`.
QByteArray image(int size, const QByteArray& markers = "SWH1HWS..SWL5LWS", int at = 16)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char(i % 251);
    if (at >= 0 && at + markers.size() <= size)
        b.replace(at, markers.size(), markers);
    return b;
}

TEST(FirmwareCrc, IsTheCrcOfZlibAndPng)
{
    EXPECT_EQ(crc32("123456789", 9), 0xCBF43926u);
    // Only the first `length` bytes count.
    EXPECT_EQ(crc32("123456789xyz", 9), 0xCBF43926u);
    EXPECT_EQ(crc32(QByteArray(), 0), 0u);
}

TEST(FirmwareVersionMarkers, VersionTextAndEndBlock)
{
    struct Case {
        QByteArray markers;
        QString text;
        QByteArray endBlockHex;
    };
    const Case cases[] = {
        {"SWH1HWS SWL5LWS", "1.05", "e0f0010005000000"},
        {"SWH1HWS SWL12LWS", "1.12", "e0f0010102000000"},
        {"SWL86LWS ... SWH1HWS", "1.86", "e0f0010806000000"}, // order does not matter
        {"SWH0HWSSWL0LWS", "0.00", "e0f0000000000000"},
        {"SWH9HWSSWL99LWS", "9.99", "e0f0090909000000"},
        {"SWH2HWSSWL07LWS", "2.07", "e0f0020007000000"}, // a leading zero is the same number
        // The first occurrence of each counts.
        {"SWH3HWS SWL40LWS SWH4HWS SWL41LWS", "3.40", "e0f0030400000000"},
    };
    for (const auto& c : cases) {
        const ImageCheck check = checkImage(image(1000, c.markers));
        ASSERT_TRUE(check.ok()) << c.markers.constData();
        EXPECT_EQ(check.version.text(), c.text) << c.markers.constData();
        EXPECT_EQ(endBlock(check.version).toHex(), c.endBlockHex) << c.markers.constData();
        EXPECT_EQ(decodeEndBlock(endBlock(check.version)), check.version);
    }
}

TEST(FirmwareVersionMarkers, RefusalsSayWhatIsWrong)
{
    struct Case {
        QByteArray content;
        ImageProblem problem;
        QString inEnglish;
    };
    const Case cases[] = {
        {QByteArray(), ImageProblem::Empty, "empty"},
        {image(1000, "no markers here"), ImageProblem::NoMajorMarker, "SWH"},
        {image(1000, "SWH1HWS only"), ImageProblem::NoMinorMarker, "SWL"},
        {image(1000, "SWL12LWS only"), ImageProblem::NoMajorMarker, "SWH"},
        {image(1000, "SWH1 but never closed SWL2LWS"), ImageProblem::NoMajorMarker, "SWH"},
        {image(1000, "SWH12HWS SWL3LWS"), ImageProblem::MajorNotDigit, "\"12\""},
        {image(1000, "SWHHWS SWL3LWS"), ImageProblem::MajorNotDigit, "\"\""},
        {image(1000, "SWHxHWS SWL3LWS"), ImageProblem::MajorNotDigit, "\"x\""},
        {image(1000, "SWH1HWS SWL3aLWS"), ImageProblem::MinorNotNumber, "\"3a\""},
        {image(1000, "SWH1HWS SWL100LWS"), ImageProblem::MinorNotNumber, "\"100\""},
        {image(1000, "SWH1HWS SWL-1LWS"), ImageProblem::MinorNotNumber, "\"-1\""},
        {image(1000, "SWH1HWS SWLLWS"), ImageProblem::MinorNotNumber, "\"\""},
    };
    for (const auto& c : cases) {
        const ImageCheck check = checkImage(c.content);
        EXPECT_EQ(check.problem, c.problem) << c.content.left(40).constData();
        EXPECT_TRUE(problemText(check, true).contains(c.inEnglish)) << problemText(check, true).toStdString();
        EXPECT_FALSE(problemText(check, false).isEmpty());
        EXPECT_NE(problemText(check, false), problemText(check, true));
    }
}

TEST(FirmwareVersionMarkers, MissingMarkerRefusalNamesTheFileAndTheBytesSearched)
{
    const QString file = QStringLiteral("/home/u/fw 2.bin");
    struct Case {
        QByteArray content;
        const char* english;
        const char* russian;
    };
    const Case cases[] = {
        // A 16 KiB image is searched whole: its own size, not the window's.
        {image(16384, "no markers"),
         "The firmware file \"/home/u/fw 2.bin\" holds no major version marker (SWH<version>HWS) in any of its 16384 bytes.",
         "В файле прошивки \"/home/u/fw 2.bin\" нет метки старшей версии (SWH<версия>HWS) ни в одном из его 16384 байт."},
        {image(2000, "SWH1HWS only"),
         "The firmware file \"/home/u/fw 2.bin\" holds no minor version marker (SWL<version>LWS) in any of its 2000 bytes.",
         "В файле прошивки \"/home/u/fw 2.bin\" нет метки младшей версии (SWL<версия>LWS) ни в одном из его 2000 байт."},
        // A larger one only up to the window.
        {image(600000, "no markers"),
         "The firmware file \"/home/u/fw 2.bin\" holds no major version marker (SWH<version>HWS) in its first 500001 bytes.",
         "В файле прошивки \"/home/u/fw 2.bin\" нет метки старшей версии (SWH<версия>HWS) в первых 500001 байтах."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english);
        const ImageCheck check = checkImage(c.content);
        EXPECT_EQ(check.searchedBytes, std::min<qsizetype>(c.content.size(), kMarkerSearchBytes));
        EXPECT_EQ(problemText(check, true, file), QString::fromUtf8(c.english));
        EXPECT_EQ(problemText(check, false, file), QString::fromUtf8(c.russian));
    }
}

TEST(FirmwareVersionMarkers, OnlyTheFirst500001BytesAreSearched)
{
    const QByteArray markers = "SWH1HWSSWL5LWS";
    // Ending exactly on the last searched byte still counts; one byte later not.
    EXPECT_TRUE(checkImage(image(600000, markers, kMarkerSearchBytes - int(markers.size()))).ok());
    EXPECT_EQ(checkImage(image(600000, markers, kMarkerSearchBytes - int(markers.size()) + 1)).problem,
              ImageProblem::NoMinorMarker);
}

TEST(FirmwarePages, PageCountAndContents)
{
    struct Case {
        int size;
        int lastPage;
        int imageBytesOnLastPage;
    };
    // 768 bytes: pages 0, 1 and 2, the last one filler only; 1000 bytes:
    // page 2 carries bytes 768 … 999 and filler.
    const Case cases[] = {{768, 2, 0}, {1000, 2, 232}, {1, 0, 1}, {383, 0, 383}, {384, 1, 0}, {16384, 42, 256}};
    for (const auto& c : cases) {
        const QByteArray img = image(c.size, "", -1);
        EXPECT_EQ(lastPage(img.size()), c.lastPage) << c.size;
        for (int p = 0; p <= c.lastPage; ++p) {
            const QByteArray page = pageBuffer(img, p);
            ASSERT_EQ(page.size(), kPageBytes);
            ASSERT_EQ(kPageBlocks, 98);
            const int carried = p < c.lastPage ? kPageImageBytes : c.imageBytesOnLastPage;
            EXPECT_EQ(page.mid(4, carried), img.mid(qsizetype(p) * kPageImageBytes, carried)) << c.size << " " << p;
            EXPECT_EQ(page.mid(4 + carried, kPageImageBytes - carried),
                      QByteArray(kPageImageBytes - carried, char(kFiller)))
                << c.size << " " << p;
            EXPECT_EQ(checkedPageNumber(page), p);
        }
    }
}

TEST(FirmwarePages, HeaderAndCrcCoverHeaderAndImageBytesOnly)
{
    const QByteArray img = image(400 * 384, "", -1);
    EXPECT_EQ(pageBuffer(img, 0).left(4).toHex(), "b0a00000");
    const QByteArray p300 = pageBuffer(img, 300);
    EXPECT_EQ(p300.left(4).toHex(), "b0a02c01");
    EXPECT_EQ(le::u32(p300, 388), crc32(p300, 388));
    EXPECT_NE(le::u32(p300, 388), crc32(p300, 392));

    // The bootloader's check refuses a changed byte, header or CRC.
    for (int at : {0, 1, 2, 200, 387, 388, 391}) {
        QByteArray bad = p300;
        bad[at] = char(bad[at] ^ 0x01);
        EXPECT_FALSE(checkedPageNumber(bad).has_value()) << at;
    }
    EXPECT_FALSE(checkedPageNumber(p300.left(391)).has_value());
}

TEST(FirmwareMarkers, Block0Markers)
{
    EXPECT_TRUE(isEraseDone(eraseDoneMarker()));
    EXPECT_TRUE(isEraseDone(QByteArray::fromHex("c1d1ffff")));
    EXPECT_FALSE(isEraseDone(QByteArray::fromHex("0a0b0c0d")));
    EXPECT_EQ(pageDoneMarker(300).toHex(), "b1a12c01");
    EXPECT_EQ(pageDoneNumber(pageDoneMarker(300)), 300);
    // The page number of the marker is signed.
    EXPECT_EQ(pageDoneNumber(QByteArray::fromHex("b1a1ffff")), -1);
    EXPECT_FALSE(pageDoneNumber(QByteArray::fromHex("b0a12c01")).has_value());
    EXPECT_FALSE(decodeEndBlock(QByteArray::fromHex("e0f00a0000000000")).has_value());
    EXPECT_FALSE(decodeEndBlock(QByteArray::fromHex("e0f0010005")).has_value());
}

} // namespace
} // namespace zt::firmware
