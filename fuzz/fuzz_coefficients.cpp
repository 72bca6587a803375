// Coefficient answers (5) and the coefficient writes the simulated detector
// takes apart (6, 7, 8, 24, 54).

#include "FuzzInput.h"
#include "protocol/Coefficients.h"

using namespace zt;

// Runs every coefficient decoder on one payload; each must only return without crashing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray payload = fuzz::bytes(data, size);
    // An image only has to decode again after encoding, not match the payload byte for byte.
    if (const auto image = coef::decodeImage(payload))
        fuzz::require(coef::decodeImage(coef::encodeImage(*image)).has_value(), "an image encodes back");
    (void)coef::decodeO2(payload);
    (void)coef::decodeGas(payload);
    (void)coef::decodeAccel(payload);
    (void)coef::decodeCH4(payload);
    return 0;
}
