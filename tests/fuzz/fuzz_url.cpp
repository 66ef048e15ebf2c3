// Fuzz target for the URL parser: parsing with and without a base must never crash, and a
// parsed URL's href must parse again to the same href. Form-urlencoded parsing must be stable
// through one serialise/parse round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "url/url.h"

namespace {

using orva::url::Url;

void check_idempotent(const orva::base::Result<Url, orva::url::UrlError>& parsed) {
    if (!parsed) {
        return;
    }
    const auto again = orva::url::parse_url(parsed->href());
    if (!again || again->href() != parsed->href()) {
        std::abort();
    }
    (void)parsed->origin().serialize();
    (void)parsed->host();
    (void)parsed->pathname();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so that any read past the end is caught by the sanitizer.
    std::unique_ptr<char[]> buffer(new char[size == 0 ? 1 : size]);
    if (size != 0) {
        std::memcpy(buffer.get(), data, size);
    }
    const std::string_view input(buffer.get(), size);

    static const Url base =
        orva::url::parse_url("https://user:pw@example.org:8080/a/b/c?q#f").value();
    static const Url file_base = orva::url::parse_url("file:///C:/dir/file").value();
    check_idempotent(orva::url::parse_url(input));
    check_idempotent(orva::url::parse_url(input, &base));
    static const Url other_base = orva::url::parse_url("sc://h/a/b?q#f").value();
    check_idempotent(orva::url::parse_url(input, &file_base));
    check_idempotent(orva::url::parse_url(input, &other_base));
    (void)orva::url::parse_host(input);
    (void)orva::url::parse_host(input, true);

    const auto pairs = orva::url::parse_urlencoded(input);
    if (orva::url::parse_urlencoded(orva::url::serialize_urlencoded(pairs)) != pairs) {
        std::abort();
    }
    return 0;
}
