#pragma once
// The outcome of an operation that can fail, where it crosses from one
// component to another: success (with its value, if it has one), or failure
// with the text that says why, for the log or the user. A failure always has
// a text; an empty text never stands for success. Operations whose answer is
// a plain yes or no keep their bool.
//
//   Result<std::string> release = runningRelease();
//   if (!release) log(release.error());
//   Status done = transport->connect();   // Status is Result<void>
//   return Failure("the port is not between 1 and 65535");

#include <wx/string.h>

#include <optional>
#include <utility>

// Why an operation failed; converts to any Result.
struct Failure {
    explicit Failure(wxString why) : why(std::move(why)) {}
    wxString why;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Failure failure) : error_(std::move(failure.why)) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    // Only on success.
    const T& value() const { return *value_; }
    // Empty on success.
    const wxString& error() const { return error_; }

private:
    std::optional<T> value_;
    wxString error_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : ok_(false), error_(std::move(failure.why)) {}

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    // Empty on success.
    const wxString& error() const { return error_; }

private:
    bool ok_ = true;
    wxString error_;
};

using Status = Result<void>;
