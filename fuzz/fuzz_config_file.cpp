// Configuration files as a hand or another program may leave them: the
// reader, the checks a file's values pass before anything is sent, and the
// writer, which must give back what the reader took.

#include "FuzzInput.h"
#include "production/ConfigFile.h"

using namespace zt;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const configfile::ReadResult r = configfile::read(fuzz::bytes(data, size));
    if (!r.config) {
        fuzz::require(!r.errorEnglish.isEmpty() && !r.errorRussian.isEmpty(), "a refusal says why");
        return 0;
    }
    const configfile::Configuration& c = *r.config;
    const configfile::Refusal refusal = configfile::valueRefusal(c);
    fuzz::require(refusal.english.isEmpty() == refusal.russian.isEmpty(), "a refusal says why in both languages");
    for (const auto& rounded : configfile::roundedRows(c))
        fuzz::require(!rounded.row.isEmpty(), "a rounded value names its row");
    for (const auto& [grid, values] : c.groups) {
        fuzz::require(values.size() == configfile::rowNames(grid, c.layout).size(), "every row is there");
        for (int row = 0; row < values.size(); ++row)
            (void)configfile::quotedValue(c, grid, row);
    }
    const configfile::ReadResult again = configfile::read(configfile::write(c));
    fuzz::require(again.config.has_value(), "what was read is written readably");
    fuzz::require(*again.config == c, "written and read again, the configuration is the same");
    return 0;
}
