// Fuzzes the reading of a discovery document (the body of a probe's answer): any body gives a
// record whose verdicts are ordered and whose message is one of the answer sentences.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "core/diagnostic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orva::core;
    // Exact-size copy so that any over-read is caught.
    const std::unique_ptr<char[]> buffer(new char[size]);
    if (size > 0) {
        std::memcpy(buffer.get(), data, size);
    }
    const std::optional<std::string> body(std::in_place, buffer.get(), size);
    for (const int status : {200, 503}) {
        const Diagnostic d = diagnose_answer("https://agenda.example.org/", status, body, 42);
        const bool ordered = d.address_ok && (d.web_ok || !d.backend_ok);
        const bool known = d.message == MSG_PROBE_NO_DISCOVERY || d.message == MSG_PROBE_NOT_ORVA ||
                           d.message == MSG_PROBE_BACKEND_DOWN ||
                           d.message == "Connexion vérifiée en 42 ms.";
        if (!ordered || !known || (status != 200 && d.backend_ok) || d.latency_ms != 42) {
            std::abort();
        }
        (void)to_json(d).dump();
    }
    return 0;
}
