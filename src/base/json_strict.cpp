#include "base/json_strict.h"

#include <string>
#include <vector>

namespace orva::base {

namespace {

using json = nlohmann::json;

// SAX consumer building a document, stopping at the first duplicate key or excessive depth.
// The SAX interface of nlohmann/json calls it; only allocation can throw in its members, and
// that ends the program as everywhere else.
// NOLINTNEXTLINE(bugprone-exception-escape)
class StrictBuilder {
  public:
    json root;

    bool null() { return add(json(nullptr)); }
    bool boolean(bool value) { return add(json(value)); }
    bool number_integer(json::number_integer_t value) { return add(json(value)); }
    bool number_unsigned(json::number_unsigned_t value) { return add(json(value)); }
    bool number_float(json::number_float_t value, const std::string& /*text*/) {
        return add(json(value));
    }
    bool string(json::string_t& value) { return add(json(std::move(value))); }
    bool binary(json::binary_t& /*value*/) { return false; }

    bool start_object(std::size_t /*count*/) { return open(json::object()); }
    bool key(json::string_t& name) {
        json& object = *stack_.back();
        if (object.contains(name)) {
            error = "duplicate field `" + name + "`";
            return false;
        }
        pending_key_ = std::move(name);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t /*count*/) { return open(json::array()); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                     const nlohmann::detail::exception& reader_error) {
        error = reader_error.what();
        return false;
    }

    // Why the document was refused, once a callback has returned false.
    std::string error;

  private:
    // Places `value` in the current container (or as the root) and returns where it landed.
    json* place(json value) {
        if (stack_.empty()) {
            root = std::move(value);
            return &root;
        }
        json& parent = *stack_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        json& slot = parent[pending_key_];
        slot = std::move(value);
        return &slot;
    }
    bool add(json value) {
        place(std::move(value));
        return true;
    }
    bool open(json container) {
        if (stack_.size() >= MAX_JSON_DEPTH) {
            error = "the document is nested more than " + std::to_string(MAX_JSON_DEPTH) +
                    " levels deep";
            return false;
        }
        stack_.push_back(place(std::move(container)));
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }

    std::vector<json*> stack_;
    std::string pending_key_;
};

// The JSON reader takes a NUL byte for the end of the input, which would let text after it pass
// unread. A valid document never holds a raw NUL (inside strings it must be escaped).
bool has_nul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

// The JSON reader skips a leading UTF-8 byte-order mark, which RFC 8259 forbids in a document
// sent over a network; a document that carries one is refused rather than read past it.
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

bool has_byte_order_mark(std::string_view text) {
    return text.starts_with(BYTE_ORDER_MARK);
}

}  // namespace

bool is_valid_json(std::string_view text) {
    return !has_nul(text) && !has_byte_order_mark(text) &&
           json::accept(text.begin(), text.end(), /*ignore_comments=*/false);
}

Result<json, std::string> read_json_strict(std::string_view text) {
    if (has_nul(text)) {
        return unexpected(std::string("the document contains a NUL byte"));
    }
    if (has_byte_order_mark(text)) {
        return unexpected(std::string("the document begins with a byte-order mark"));
    }
    StrictBuilder builder;
    const bool ok = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json,
                                    /*strict=*/true,
                                    /*ignore_comments=*/false);
    if (!ok) {
        return unexpected(builder.error.empty() ? std::string("invalid JSON document")
                                                : std::move(builder.error));
    }
    return std::move(builder.root);
}

std::optional<json> parse_json_strict(std::string_view text) {
    auto document = read_json_strict(text);
    if (!document) {
        return std::nullopt;
    }
    return std::move(*document);
}

}  // namespace orva::base
