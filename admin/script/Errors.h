// Errors the engine hands to its host. Their texts are part of the contract
// with hub scripts and with the administration code that logs them.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace vnx::script {

struct Node;
struct Program;

// An error raised by the interpreter itself: unknown names, dispatch failures,
// parse errors. Scripts cannot catch these (except through `eval`).
class EvalError : public std::runtime_error {
public:
    explicit EvalError(const std::string& reason);
    // With the argument types of the failed call, e.g. "(const string, int)".
    EvalError(const std::string& reason, const std::string& parameters);
    // A parse error at a position of a source.
    EvalError(const std::string& reason, const std::string& fileName, int line, int column);

    const std::string& reason() const { return reason_; }
    const std::string& fileName() const { return fileName_; }
    int line() const { return line_; }
    int column() const { return column_; }
    bool hasPosition() const { return line_ > 0; }

    // Where the error arose, filled in by the evaluator as it unwinds; the
    // first entry is the innermost.
    struct Frame {
        std::string fileName;
        int line;
        int column;
        // The syntax node, kept alive with its text for call_stack.
        std::shared_ptr<const Program> program;
        const Node* node = nullptr;
        // The node's source text; empty once its program is gone.
        std::string_view text() const;
    };
    // Frames past a bound are dropped: an error passing through a very long
    // chain of calls keeps its innermost frames, not one per link.
    static constexpr std::size_t kMaxFrames = 10000;
    void addFrame(Frame frame);
    const std::vector<Frame>& callStack() const { return callStack_; }
    void setCandidates(std::string text) { candidates_ = std::move(text); }

    // what() with the position, the candidate functions and the call trace.
    std::string prettyPrint() const;

private:
    std::string reason_;
    std::string fileName_;
    int line_ = 0;
    int column_ = 0;
    std::vector<Frame> callStack_;
    std::string candidates_;
};

// The recursion limit or the evaluation budget ended the run. Never catchable
// by script code, not even through `eval`.
class LimitError : public EvalError {
public:
    using EvalError::EvalError;
};

// A call through a script callable (Engine::function) matched no overload or
// failed a guard.
class DispatchError : public std::runtime_error {
public:
    DispatchError() : std::runtime_error("Error with function dispatch") {}
};

// A value could not be converted to the C++ type the host asked for.
class BadBoxedCast : public std::bad_cast {
public:
    BadBoxedCast(const std::type_info& from, const std::type_info& to);
    explicit BadBoxedCast(std::string text) : text_(std::move(text)) {}
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

// Integer division or remainder by zero; scripts catch it as runtime_error.
class ArithmeticError : public std::runtime_error {
public:
    explicit ArithmeticError(const std::string& reason)
        : std::runtime_error("Arithmetic error: " + reason) {}
};

}  // namespace vnx::script
