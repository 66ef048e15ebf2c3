// Result<T, E>: a value or an error, with the member names of std::expected so that it can be
// swapped for it once the toolchain ships one. Fallible functions return it and never throw
// across a module boundary.
#pragma once

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace orva::base {

template <typename E>
class Unexpected {
  public:
    explicit Unexpected(E error) : error_(std::move(error)) {}
    const E& error() const& { return error_; }
    E&& error() && { return std::move(error_); }

  private:
    E error_;
};

// Builds the error side of a Result: `return unexpected("Page invalide.");`
template <typename E>
Unexpected<std::decay_t<E>> unexpected(E&& error) {
    return Unexpected<std::decay_t<E>>(std::forward<E>(error));
}

template <typename T, typename E>
class [[nodiscard]] Result {
  public:
    using value_type = T;
    using error_type = E;

    Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit
    template <typename G>
    Result(Unexpected<G> error)  // NOLINT: implicit like std::expected
        : data_(std::in_place_index<1>, E(std::move(error).error())) {}

    bool has_value() const { return data_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { return checked_value(); }
    const T& value() const& { return const_cast<Result*>(this)->checked_value(); }
    T&& value() && { return std::move(checked_value()); }
    T& operator*() & { return checked_value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &checked_value(); }
    const T* operator->() const { return &value(); }

    const E& error() const& {
        assert(!has_value());
        return std::get<1>(data_);
    }
    E&& error() && {
        assert(!has_value());
        return std::get<1>(std::move(data_));
    }

    template <typename U>
    T value_or(U&& fallback) const& {
        return has_value() ? std::get<0>(data_) : static_cast<T>(std::forward<U>(fallback));
    }

    bool operator==(const Result&) const = default;

  private:
    T& checked_value() {
        assert(has_value());
        return std::get<0>(data_);
    }
    std::variant<T, E> data_;
};

// Result<void, E>: success carries nothing.
template <typename E>
class [[nodiscard]] Result<void, E> {
  public:
    using value_type = void;
    using error_type = E;

    Result() = default;
    template <typename G>
    Result(Unexpected<G> error)  // NOLINT: implicit like std::expected
        : error_(E(std::move(error).error())), failed_(true) {}

    bool has_value() const { return !failed_; }
    explicit operator bool() const { return has_value(); }
    void value() const { assert(has_value()); }
    const E& error() const& {
        assert(failed_);
        return error_;
    }

    bool operator==(const Result&) const = default;

  private:
    E error_{};
    bool failed_ = false;
};

}  // namespace orva::base
