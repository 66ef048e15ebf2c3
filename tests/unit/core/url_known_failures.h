// Web-platform-tests URL cases that this parser does not pass, each with its reason. The WPT
// tests fail when a case fails without being listed here, or when a listed case passes.
#pragma once

#include <string>
#include <vector>

namespace orva::core {

struct KnownFailure {
    std::string suite;  // "urltestdata", "toascii" or "IdnaTestV2"
    std::string key;    // the input (urltestdata: input + " @ " + base when there is a base)
    std::string reason;
};

inline const std::vector<KnownFailure>& known_failures() {
    static const std::vector<KnownFailure> table = {};
    return table;
}

}  // namespace orva::core
