// Fuzzes the deep-link parser: whatever it accepts must be a page path the platform window may
// open (starts with one "/", no backslash, no control character, a platform path, and still a
// platform path once resolved below a server, as the window loads it).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/deep_link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::unique_ptr<char[]> buffer(new char[size]);
    if (size > 0) {
        std::memcpy(buffer.get(), data, size);
    }
    const std::string_view text(buffer.get(), size);
    const auto path = orva::core::parse_deep_link(text);
    if (!path) {
        return 0;
    }
    const std::string_view page = std::string_view(*path).substr(0, path->find_first_of("?#"));
    const bool sound = !path->empty() && path->front() == '/' && !path->starts_with("//") &&
                       path->find('\\') == std::string::npos && page != "/" &&
                       orva::core::is_platform_path(page);
    for (const char c : *path) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            std::abort();
        }
    }
    if (!sound) {
        std::abort();
    }
    static const orva::url::Url server = *orva::url::parse_url("https://agenda.example.org/");
    const auto loaded = orva::url::parse_url(*path, &server);
    if (!loaded || !(loaded->origin() == server.origin()) || loaded->pathname() == "/" ||
        !orva::core::is_platform_path(loaded->pathname())) {
        std::abort();
    }
    return 0;
}
