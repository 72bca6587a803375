// Number texts: any text is a number or a ConversionError, never a crash;
// the texts the program makes of numbers read back as those numbers.

#include "FuzzInput.h"
#include "device/NumberText.h"

#include <cmath>
#include <cstring>

using namespace zt;

namespace {

template <typename Fn>
void convert(Fn fn)
{
    try {
        (void)fn();
    } catch (const ConversionError& e) {
        (void)e.englishMessage();
        (void)e.russianMessage();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 8)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data) + 8, qsizetype(size - 8));
    for (QChar separator : {QChar(','), QChar('.')}) {
        convert([&] { return strToFloat(text, separator); });
        convert([&] { return strToFloat(ReplaceDot(text, separator), separator); });
    }
    convert([&] { return strToInt(text); });
    convert([&] { return strToInt64(text); });
    convert([&] { return hexaToInt(text); });
    (void)BIN2DEC(text);

    std::uint32_t word = 0;
    std::memcpy(&word, data, 4);
    fuzz::require(BIN2DEC(DEC2BIN(word)) == std::int32_t(word), "binary digits round trip");
    fuzz::require(strToInt(QString::number(std::int32_t(word))) == std::int32_t(word), "integer text round trip");

    double value = 0;
    std::memcpy(&value, data, 8);
    // Denormals carry fewer digits than the texts do, and 15 digits of a
    // value next to the largest double round past it ("1,79769313486232E308"
    // does not read back): the range the detector's values live in.
    if (value == 0 || (std::fabs(value) > 1e-300 && std::fabs(value) < 1e300)) {
        for (QChar separator : {QChar(','), QChar('.')}) {
            const QString shown = floatToStr(value, separator);
            const double back = strToFloat(shown, separator);
            fuzz::require(std::fabs(back - value) <= std::fabs(value) * 1e-14, "float text round trip");
            for (const char* pattern : {"0.0", "0.00", "0.0#", "00.000"})
                if (std::fabs(value) < 1e15)
                    (void)strToFloat(formatFloat(value, QString::fromLatin1(pattern), separator), separator);
        }
    }
    return 0;
}
