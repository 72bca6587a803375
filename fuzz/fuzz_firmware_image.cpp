// Firmware image files as "Program From File" reads them: the version
// markers, the pages with their header and CRC-32, the end block and the
// bootloader's block-0 markers.

#include "FuzzInput.h"
#include "protocol/FirmwareImage.h"

using namespace zt;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray image = fuzz::bytes(data, size);
    const firmware::ImageCheck check = firmware::checkImage(image);
    (void)firmware::problemText(check, true);
    (void)firmware::problemText(check, false);
    if (!check.ok())
        return 0;
    fuzz::require(!image.isEmpty(), "an accepted image has bytes");
    const firmware::Version v = check.version;
    fuzz::require(v.major >= 0 && v.major <= 9 && v.minor >= 0 && v.minor <= 99, "the end block can carry the version");
    fuzz::require(v.text().size() == 4 && v.text()[1] == QLatin1Char('.'), "one digit, a point, two digits");
    const QByteArray end = firmware::endBlock(v);
    fuzz::require(end.size() == firmware::kEndBlockBytes, "the end block is two tag blocks");
    const auto decoded = firmware::decodeEndBlock(end);
    fuzz::require(decoded && *decoded == v, "the end block carries the version back");

    // The first pages and the last one: each checks, and carries its share of the image.
    const int last = firmware::lastPage(image.size());
    for (int p : {0, 1, last}) {
        if (p > last)
            continue;
        const QByteArray page = firmware::pageBuffer(image, p);
        fuzz::require(page.size() == firmware::kPageBytes, "a page is 98 blocks");
        const auto number = firmware::checkedPageNumber(page);
        fuzz::require(number && *number == p, "a page checks and names itself");
        const QByteArray share = image.mid(qsizetype(p) * firmware::kPageImageBytes, firmware::kPageImageBytes);
        fuzz::require(page.mid(firmware::kPageHeaderBytes, int(share.size())) == share, "the page carries its bytes");
        QByteArray spoilt = page;
        spoilt[firmware::kPageHeaderBytes] = char(spoilt[firmware::kPageHeaderBytes] ^ 0x01);
        fuzz::require(!firmware::checkedPageNumber(spoilt), "a changed byte fails the CRC");
        const auto marker = firmware::pageDoneNumber(firmware::pageDoneMarker(p));
        fuzz::require(marker && *marker == p, "the page marker names the page");
    }
    return 0;
}
