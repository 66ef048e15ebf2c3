// Domain to ASCII: UTS #46 non-transitional processing through libidn2, with the URL rules
// (no STD3 rules, no hyphen checks, no DNS length checks) applied around it.
#include <idn2.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "core/url_internal.h"

namespace orva::core::url_detail {
namespace {

bool is_ascii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

bool starts_with_xn(std::string_view label) {
    return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
           label[2] == '-' && label[3] == '-';
}

// Runs libidn2 on `input`; returns its error code (IDN2_OK on success).
int idn2_ascii(const std::string& input, std::string& out) {
    char* result = nullptr;
    const int rc = idn2_to_ascii_8z(input.c_str(), &result, IDN2_NONTRANSITIONAL);
    if (rc == IDN2_OK && result != nullptr) {
        out = result;
    }
    std::free(result);  // NOLINT: allocated by libidn2
    return rc;
}

}  // namespace

bool domain_to_ascii(std::string_view domain, std::string& out, std::string& why) {
    out.clear();
    if (is_ascii(domain)) {
        std::string lower;
        lower.reserve(domain.size());
        for (char c : domain) {
            lower += ascii_lower(c);
        }
        std::size_t start = 0;
        while (start <= lower.size()) {
            std::size_t dot = lower.find('.', start);
            if (dot == std::string::npos) {
                dot = lower.size();
            }
            const std::string label = lower.substr(start, dot - start);
            if (starts_with_xn(label)) {
                std::string checked;
                if (idn2_ascii(label, checked) != IDN2_OK || checked != label) {
                    why = "invalid punycode label";
                    return false;
                }
            }
            start = dot + 1;
        }
        out = std::move(lower);
    } else {
        const int rc = idn2_ascii(std::string(domain), out);
        if (rc != IDN2_OK) {
            why = std::string("IDNA error: ") + idn2_strerror_name(rc);
            return false;
        }
    }
    if (out.empty()) {
        why = "empty domain";
        return false;
    }
    return true;
}

}  // namespace orva::core::url_detail
