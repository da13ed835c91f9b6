#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tessaviro {

// What went wrong, and where: `item` names the part concerned ("slide 3", "header",
// "mask 0"), `message` the fault ("stored data runs past the end of the file"). The
// package reader, the picture decoders and the slide composer all report this way; no
// exceptions cross their APIs. The player turns a package failure into its one fixed
// message, the tools print Text().
struct Failure {
    std::string item;
    std::string message;

    std::string Text() const { return item.empty() ? message : item + ": " + message; }
};

// Success or a Failure. Cheap to pass around; check ok() before anything else.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Failure error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    const Failure& error() const { return *error_; }

    // The same error, now said to concern `item` (kept when one is already named).
    Status About(const std::string& item) && {
        if (error_ && error_->item.empty()) {
            error_->item = item;
        }
        return std::move(*this);
    }

private:
    std::optional<Failure> error_;
};

// A value or a Failure.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Failure error) : state_(std::move(error)) {}
    // From a failed Status; an ok one has no value to give and is a programming error.
    Result(Status status)
        : state_(status.ok() ? Failure{{}, "internal error: no value"} : status.error()) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Failure& error() const { return std::get<1>(state_); }
    Status status() const { return ok() ? Status() : Status(error()); }

    Result About(const std::string& item) && {
        if (!ok() && std::get<1>(state_).item.empty()) {
            std::get<1>(state_).item = item;
        }
        return std::move(*this);
    }

private:
    std::variant<T, Failure> state_;
};

inline Failure Fail(std::string message) {
    return Failure{{}, std::move(message)};
}
inline Failure Fail(std::string item, std::string message) {
    return Failure{std::move(item), std::move(message)};
}

} // namespace tessaviro
