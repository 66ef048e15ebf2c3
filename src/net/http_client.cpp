#include "net/http_client.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "net/builtin_roots.h"

namespace orva::net {
namespace {

using Clock = std::chrono::steady_clock;

// libcurl, and the TLS and protocol libraries under it, are loaded the first time a request is
// made: a program start that makes none does not map, relocate or initialise them.
constexpr const char* CURL_LIBRARY = "libcurl.so.4";

struct CurlLibrary {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

template <typename Function>
bool resolve(void* library, const char* name, Function& function) {
    void* symbol = dlsym(library, name);
    function = reinterpret_cast<Function>(symbol);
    return symbol != nullptr;
}

// The loaded and initialised library, or nullptr when it cannot be loaded or initialised. It
// stays loaded until the program ends.
const CurlLibrary* curl() {
    static std::once_flag once;
    static CurlLibrary library;
    static bool ready = false;
    std::call_once(once, [] {
        void* handle = dlopen(CURL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            return;
        }
        CurlLibrary& l = library;
        ready = resolve(handle, "curl_global_init", l.global_init) &&
                resolve(handle, "curl_easy_init", l.easy_init) &&
                resolve(handle, "curl_easy_setopt", l.easy_setopt) &&
                resolve(handle, "curl_easy_perform", l.easy_perform) &&
                resolve(handle, "curl_easy_getinfo", l.easy_getinfo) &&
                resolve(handle, "curl_easy_strerror", l.easy_strerror) &&
                resolve(handle, "curl_easy_cleanup", l.easy_cleanup) &&
                resolve(handle, "curl_slist_append", l.slist_append) &&
                resolve(handle, "curl_slist_free_all", l.slist_free_all) &&
                l.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    });
    return ready ? &library : nullptr;
}

// Handles and lists exist only once the library is loaded.
struct CurlDeleter {
    void operator()(CURL* handle) const { curl()->easy_cleanup(handle); }
    void operator()(curl_slist* list) const { curl()->slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using HeaderList = std::unique_ptr<curl_slist, CurlDeleter>;

// State shared with libcurl's callbacks during one transfer.
struct Exchange {
    CURL* handle = nullptr;
    std::size_t max_body = 0;
    Clock::time_point started;
    HttpResponse response;
    bool answered = false;
    bool body_too_large = false;
    const std::function<bool()>* cancelled = nullptr;
};

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::size_t length = size * count;
    const std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
        // A new response begins (after an interim 1xx, or a redirect being followed).
        exchange.response.headers.clear();
        exchange.response.body.clear();
        exchange.answered = false;
        return length;
    }
    if (trim(line).empty()) {
        long code = 0;
        curl()->easy_getinfo(exchange.handle, CURLINFO_RESPONSE_CODE, &code);
        // Only the end of the head counts: trailers after a chunked body end with a blank line
        // too.
        if (code >= 200 && !exchange.answered) {
            exchange.answered = true;
            exchange.response.status = static_cast<int>(code);
            exchange.response.latency = std::chrono::duration_cast<std::chrono::milliseconds>(
                Clock::now() - exchange.started);
        }
        return length;
    }
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        std::string name(trim(line.substr(0, colon)));
        for (char& c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        exchange.response.headers.emplace_back(std::move(name),
                                               std::string(trim(line.substr(colon + 1))));
    }
    return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::size_t length = size * count;
    if (length > exchange.max_body - exchange.response.body.size()) {
        exchange.body_too_large = true;
        return 0;  // any other count aborts the transfer
    }
    exchange.response.body.append(data, length);
    return length;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto& exchange = *static_cast<Exchange*>(user);
    return (*exchange.cancelled)() ? 1 : 0;  // non-zero aborts the transfer
}

HttpErrorKind classify(CURLcode code, long os_errno) {
    if (code == CURLE_OPERATION_TIMEDOUT || os_errno == ETIMEDOUT) {
        return HttpErrorKind::Timeout;
    }
    switch (code) {
        // Local set-up failures: nothing was wrong with the server.
        case CURLE_FAILED_INIT:
        case CURLE_OUT_OF_MEMORY:
        case CURLE_NOT_BUILT_IN:
        case CURLE_UNKNOWN_OPTION:
        case CURLE_FUNCTION_NOT_FOUND:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CRL_BADFILE:
            return HttpErrorKind::ClientUnavailable;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_PROXY:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return HttpErrorKind::Connect;
        default:
            return HttpErrorKind::Transfer;
    }
}

// Applies every setting of `request`; false when libcurl refuses one.
bool configure(const CurlLibrary& lib, CURL* handle, const HttpRequest& request,
               const ProxyRoute& route, std::chrono::milliseconds timeout, curl_slist* headers,
               Exchange& exchange, char* error_buffer) {
    bool ok = lib.easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer) == CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        ok = ok && lib.easy_setopt(handle, option, value) == CURLE_OK;
    };
    set(CURLOPT_URL, request.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set(CURLOPT_HTTPGET, 1L);
    set(CURLOPT_NOSIGNAL, 1L);  // several transfers run on several threads
    set(CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    set(CURLOPT_MAXREDIRS, 10L);
    // libcurl reads 0 as "no limit": a limit of zero or less still means as good as no time.
    set(CURLOPT_TIMEOUT_MS,
        static_cast<long>(std::max<std::chrono::milliseconds::rep>(timeout.count(), 1)));
    // The route is always set: "" is a direct connection even when https_proxy is in the
    // environment, and the empty no-proxy list keeps libcurl from reading no_proxy: the resolver
    // has already applied both.
    set(CURLOPT_PROXY, route.curl_proxy.c_str());
    set(CURLOPT_NOPROXY, "");
    if (request.low_speed_bytes > 0) {
        set(CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(request.low_speed_bytes));
        set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max<std::chrono::seconds::rep>(
                                        request.low_speed_time.count(), 1)));
    }
    if (!request.user_agent.empty()) {
        set(CURLOPT_USERAGENT, request.user_agent.c_str());
    }
    set(CURLOPT_HTTPHEADER, headers);
    // A proxy's answer to CONNECT is not the server's answer.
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (request.trust.kind != TrustAnchors::Kind::System) {
        const std::string_view pem = request.trust.kind == TrustAnchors::Kind::BuiltIn
                                         ? builtin_roots_pem()
                                         : std::string_view(request.trust.pem);
        // libcurl only reads the blob; NOCOPY is safe because `request` outlives the transfer.
        curl_blob blob{const_cast<char*>(pem.data()), pem.size(), CURL_BLOB_NOCOPY};
        set(CURLOPT_CAINFO_BLOB, &blob);
        // Clear the compiled-in bundle file and directory: only the anchors above are trusted.
        set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
        set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    set(CURLOPT_HEADERFUNCTION, &on_header);
    set(CURLOPT_HEADERDATA, &exchange);
    set(CURLOPT_WRITEFUNCTION, &on_body);
    set(CURLOPT_WRITEDATA, &exchange);
    if (exchange.cancelled != nullptr) {
        set(CURLOPT_XFERINFOFUNCTION, &on_progress);
        set(CURLOPT_XFERINFODATA, &exchange);
        set(CURLOPT_NOPROGRESS, 0L);
    }
    return ok;
}

// The kind of a failure through a proxy, or nothing when the proxy is not the one at fault.
std::optional<HttpErrorKind> proxy_fault(CURLcode code, long connect_status) {
    if (connect_status >= 500) {
        return HttpErrorKind::Connect;  // the proxy works; the server cannot be reached from it
    }
    if (connect_status >= 300) {
        return HttpErrorKind::Proxy;
    }
    switch (code) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_PROXY:
            return HttpErrorKind::Proxy;
        default:
            return std::nullopt;
    }
}

// The route of `request`, or the error that ends it before any connection.
base::Result<ProxyRoute, HttpError> route_of(const HttpRequest& request, Clock::time_point began) {
    if (request.proxy) {
        return *request.proxy;
    }
    auto route = lookup_proxy(request.url, request.timeout, request.cancelled);
    if (route) {
        return std::move(*route);
    }
    HttpError error;
    error.detail = route.error();
    if (request.cancelled && request.cancelled()) {
        error.kind = HttpErrorKind::Cancelled;
    } else if (Clock::now() - began >= request.timeout) {
        error.kind = HttpErrorKind::Timeout;
    } else {
        error.kind = HttpErrorKind::Proxy;
    }
    return base::unexpected(std::move(error));
}

base::Unexpected<HttpError> client_unavailable(std::string detail) {
    HttpError error;
    error.kind = HttpErrorKind::ClientUnavailable;
    error.detail = std::move(detail);
    return base::unexpected(std::move(error));
}

}  // namespace

base::Result<HttpResponse, HttpError> http_get(const HttpRequest& request) {
    const auto began = Clock::now();
    auto route = route_of(request, began);
    if (!route) {
        return base::unexpected(route.error());
    }
    // The lookup's time counts in the request's total.
    const auto remaining =
        std::max(std::chrono::milliseconds(1),
                 request.timeout -
                     std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began));
    const CurlLibrary* lib = curl();
    if (lib == nullptr) {
        return client_unavailable("libcurl could not be loaded or initialised");
    }
    CurlHandle handle(lib->easy_init());
    if (!handle) {
        return client_unavailable("no libcurl handle");
    }
    HeaderList headers;
    for (const auto& [name, value] : request.headers) {
        // "Name;" is libcurl's way of sending a header with an empty value.
        std::string line = name;
        if (value.empty()) {
            line += ';';
        } else {
            line += ": ";
            line += value;
        }
        curl_slist* extended = lib->slist_append(headers.get(), line.c_str());
        if (extended == nullptr) {
            return client_unavailable("out of memory");
        }
        // The result is the list's head, usually the one already owned: hand it over without
        // freeing it.
        static_cast<void>(headers.release());
        headers.reset(extended);
    }
    Exchange exchange;
    exchange.handle = handle.get();
    exchange.max_body = request.max_body;
    if (request.cancelled) {
        exchange.cancelled = &request.cancelled;
    }
    char error_buffer[CURL_ERROR_SIZE] = {};
    if (!configure(*lib, handle.get(), request, *route, remaining, headers.get(), exchange,
                   error_buffer)) {
        return client_unavailable(error_buffer[0] != '\0' ? error_buffer
                                                          : "libcurl refused a setting");
    }

    exchange.started = Clock::now();
    const CURLcode code = lib->easy_perform(handle.get());
    if (code == CURLE_OK && exchange.answered) {
        exchange.response.proxy = std::move(*route);
        return std::move(exchange.response);
    }

    HttpError error;
    long os_errno = 0;
    lib->easy_getinfo(handle.get(), CURLINFO_OS_ERRNO, &os_errno);
    error.kind = code == CURLE_OK ? HttpErrorKind::Transfer : classify(code, os_errno);
    if (exchange.body_too_large) {
        error.kind = HttpErrorKind::BodyTooLarge;
    } else if (code == CURLE_ABORTED_BY_CALLBACK && exchange.cancelled != nullptr) {
        error.kind = HttpErrorKind::Cancelled;
    } else if (!route->direct() && !exchange.answered && code != CURLE_OK) {
        long connect_status = 0;
        lib->easy_getinfo(handle.get(), CURLINFO_HTTP_CONNECTCODE, &connect_status);
        if (auto fault = proxy_fault(code, connect_status)) {
            error.kind = *fault;
            error.proxy_status =
                *fault == HttpErrorKind::Proxy ? static_cast<int>(connect_status) : 0;
        }
    }
    error.proxy = std::move(*route);
    error.detail = error_buffer[0] != '\0' ? error_buffer : lib->easy_strerror(code);
    error.answered = exchange.answered;
    if (exchange.answered) {
        error.status = exchange.response.status;
        error.latency = exchange.response.latency;
    }
    return base::unexpected(std::move(error));
}

}  // namespace orva::net
