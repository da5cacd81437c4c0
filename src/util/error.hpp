#pragma once
// Errors are values: a message, an optional cause it wraps, and an optional typed payload
// that lets a caller recognise a kind of error without matching its text.
#include <any>
#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace util {

class Error {
public:
    Error() = default;
    explicit Error(std::string message) : message_(std::move(message)) {}

    // "step: cause" with the cause kept attached.
    static Error wrap(std::string_view step, Error cause) {
        Error e(std::string(step) + ": " + cause.message_);
        e.cause_ = std::make_shared<const Error>(std::move(cause));
        return e;
    }

    // An error whose text stands on its own but that keeps what caused it, for a reader who
    // wants more than the text says (a transport failure behind a client error code).
    static Error withCause(std::string message, Error cause) {
        Error e(std::move(message));
        e.cause_ = std::make_shared<const Error>(std::move(cause));
        return e;
    }

    // An error that carries a typed value (for example the client's GenericOpenAPIError).
    template <class T>
    static Error withPayload(std::string message, T payload) {
        Error e(std::move(message));
        e.payload_ = std::make_shared<const std::any>(std::move(payload));
        return e;
    }

    const std::string& message() const { return message_; }
    const Error* cause() const { return cause_.get(); }

    // The payload when it is of type T, else nullptr.
    template <class T>
    const T* as() const {
        return payload_ ? std::any_cast<T>(payload_.get()) : nullptr;
    }
    // The first payload of type T along the chain of causes, else nullptr.
    template <class T>
    const T* find() const {
        for (const Error* e = this; e; e = e->cause())
            if (const T* p = e->as<T>()) return p;
        return nullptr;
    }
    // Attaches a typed value to this error (replacing any it had).
    template <class T>
    Error&& carrying(T payload) && {
        payload_ = std::make_shared<const std::any>(std::move(payload));
        return std::move(*this);
    }
    // The first cause along the chain whose text its error's own text does not already show.
    const Error* unshownCause() const {
        for (const Error* e = this; e->cause(); e = e->cause())
            if (!e->message().ends_with(e->cause()->message())) return e->cause();
        return nullptr;
    }

private:
    std::string message_;
    std::shared_ptr<const Error> cause_;
    std::shared_ptr<const std::any> payload_;
};

// A value or the error that stands in its place; Status has no value. Both are
// std::expected, marked [[nodiscard]] (libstdc++ 12 does not mark std::expected so): a caller
// that drops one is warned, and under -Werror does not build.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
    using Base = std::expected<T, Error>;

public:
    using Base::Base;
    using Base::operator=;
    Result() = default;
    // What the monadic members of std::expected give back.
    constexpr Result(const Base& other) : Base(other) {}
    constexpr Result(Base&& other) : Base(std::move(other)) {}
};

class [[nodiscard]] Status : public std::expected<void, Error> {
    using Base = std::expected<void, Error>;

public:
    using Base::Base;
    using Base::operator=;
    Status() = default;
    constexpr Status(const Base& other) : Base(other) {}
    constexpr Status(Base&& other) : Base(std::move(other)) {}
};

inline std::unexpected<Error> failure(std::string message) { return std::unexpected(Error(std::move(message))); }
inline std::unexpected<Error> failure(std::string_view step, Error cause) {
    return std::unexpected(Error::wrap(step, std::move(cause)));
}

}  // namespace util
