// Fuzzes the settings file parser and its JSON layer; a valid record must survive a save/parse
// round trip unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/json_strict.h"
#include "core/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exact-size copy so that any over-read is caught.
    const std::unique_ptr<char[]> buffer(new char[size]);
    if (size > 0) {
        std::memcpy(buffer.get(), data, size);
    }
    const std::string_view text(buffer.get(), size);
    (void)orva::base::is_valid_json(text);
    const auto settings = orva::core::parse_settings(text);
    if (!settings) {
        return 0;
    }
    std::string written;
    try {
        written = orva::core::serialize_settings(*settings);
    } catch (const std::exception&) {
        return 0;  // strings that are not UTF-8 cannot be written; the save reports it
    }
    const auto reread = orva::core::parse_settings(written);
    // NaN never reaches here (JSON has none); every other value must come back identical.
    if (!reread || !(*reread == *settings)) {
        std::abort();
    }
    return 0;
}
