#pragma once

// Firmware images and what the bootloader takes of them: the version
// markers inside an image, the 98-block pages with their B0A0 header and
// CRC-32, the end block with the version digits, and the erase and page
// markers in block 0.

#include "protocol/Bootloader.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace zt::firmware {

// The version markers must lie within this many bytes from the start.
constexpr int kMarkerSearchBytes = 500001;
// A page: B0 A0, page number, 384 image bytes, CRC-32 of all before it.
constexpr int kPageImageBytes = 384;
constexpr int kPageHeaderBytes = 4;
constexpr int kPageBytes = kPageHeaderBytes + kPageImageBytes + 4;
constexpr int kPageBlocks = kPageBytes / 4;
constexpr int kEndBlockBytes = 8;
// What the last page holds after the image ends: erased flash.
constexpr std::uint8_t kFiller = 0xFF;

// Block-0 word that has the bootloader erase the application flash.
constexpr boot::Word kEraseWord{0xC0, 0xD0, 0x00, 0x00};
// First two bytes of block 0 once the erase is done (C1D1), and once a page
// is in flash (B1A1, followed by the page number).
constexpr std::uint8_t kEraseDone0 = 0xC1;
constexpr std::uint8_t kEraseDone1 = 0xD1;
constexpr std::uint8_t kPageDone0 = 0xB1;
constexpr std::uint8_t kPageDone1 = 0xA1;
constexpr std::uint8_t kPageHeader0 = 0xB0;
constexpr std::uint8_t kPageHeader1 = 0xA0;
constexpr std::uint8_t kEndBlock0 = 0xE0;
constexpr std::uint8_t kEndBlock1 = 0xF0;

// A firmware version the end block can carry: one digit, two digits.
struct Version {
    int major = 0;
    int minor = 0;
    // "1.05": the major digit, a point and the minor in two digits.
    [[nodiscard]] QString text() const;
    friend bool operator==(const Version&, const Version&) = default;
};

// Why an image cannot be programmed.
enum class ImageProblem {
    None,
    Empty,
    NoMajorMarker,   // no "SWH…HWS" in the first 500001 bytes
    NoMinorMarker,   // no "SWL…LWS" there
    MajorNotDigit,   // the major text is not one decimal digit
    MinorNotNumber,  // the minor text is not a decimal number of 0 … 99
};

struct ImageCheck {
    ImageProblem problem = ImageProblem::None;
    QByteArray majorText; // as found between the markers
    QByteArray minorText;
    Version version;      // valid when problem is None
    qsizetype searchedBytes = 0; // how many bytes from the start were searched for the markers
    [[nodiscard]] bool ok() const { return problem == ImageProblem::None; }
};

// Finds the version markers (the first occurrence of each counts) and
// checks that the end block can carry the version.
[[nodiscard]] ImageCheck checkImage(const QByteArray& image);

// The refusal for a problem, in English and in Russian; `fileName` (when
// given) names the file.
[[nodiscard]] QString problemText(const ImageCheck& check, bool english, const QString& fileName = {});

// Index of the last page: pages 0 … size / 384 are sent, so an image whose
// size is a multiple of 384 ends with a page of filler only.
[[nodiscard]] constexpr int lastPage(qsizetype imageSize) { return int(imageSize / kPageImageBytes); }

// CRC-32 of zlib and PNG.
[[nodiscard]] std::uint32_t crc32(const QByteArray& bytes, int length);

// Page `page` of `image` as written to tag blocks 0 … 97 (392 bytes).
[[nodiscard]] QByteArray pageBuffer(const QByteArray& image, int page);
// A page as the bootloader checks it: header and CRC; the page number.
[[nodiscard]] std::optional<int> checkedPageNumber(const QByteArray& page);

// E0 F0, the major digit, the two minor digits, 00 00 00.
[[nodiscard]] QByteArray endBlock(const Version& version);
[[nodiscard]] std::optional<Version> decodeEndBlock(const QByteArray& bytes);

// Block-0 markers as the bootloader leaves them.
[[nodiscard]] QByteArray eraseDoneMarker();
[[nodiscard]] QByteArray pageDoneMarker(int page);
// Reading block 0 (the first four bytes of a status read).
[[nodiscard]] bool isEraseDone(const QByteArray& block0);
[[nodiscard]] std::optional<int> pageDoneNumber(const QByteArray& block0);

} // namespace zt::firmware
