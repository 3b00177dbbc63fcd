/*
 * Builds the texts of the errors the engine hands to its host, and keeps an EvalError's call
 * trace. An EvalError's what() is fixed when it is built: the reason in quotes, plus the
 * parameters or a position when given. As the evaluator unwinds, addFrame records frames, and the
 * first frame fills in the position if the error had none. prettyPrint then joins what(), the
 * innermost frame, the candidate text and the outer frames into one report.
 */
#include "admin/script/Errors.h"

#include <sstream>

#include "admin/script/Ast.h"

namespace vnx::script {

namespace {
std::string quoted(const std::string& reason) {
    return "Error: \"" + reason + "\" ";
}

std::string positioned(const std::string& reason, const std::string& fileName, int line,
                       int column) {
    std::ostringstream out;
    out << "Error: \"" << reason << "\" "
        << (fileName != "__EVAL__" ? "in '" + fileName + "' " : std::string("during evaluation "))
        << " at (" << line << ", " << column << ")";
    return out.str();
}
}  // namespace

EvalError::EvalError(const std::string& reason)
    : std::runtime_error(quoted(reason)), reason_(reason) {}

EvalError::EvalError(const std::string& reason, const std::string& parameters)
    : std::runtime_error(quoted(reason) + "With parameters: " + parameters + " "),
      reason_(reason) {}

EvalError::EvalError(const std::string& reason, const std::string& fileName, int line, int column)
    : std::runtime_error(positioned(reason, fileName, line, column)),
      reason_(reason),
      fileName_(fileName),
      line_(line),
      column_(column) {}

std::string_view EvalError::Frame::text() const {
    // Returns an empty view when there is no program or node, the range is empty or reversed, or
    // its end lies past the source, so substr never reaches outside the source.
    if (!program || !node || node->end <= node->begin || node->end > program->source.size())
        return {};
    return std::string_view(program->source).substr(node->begin, node->end - node->begin);
}

void EvalError::addFrame(Frame frame) {
    // Once kMaxFrames frames are held, the outer frames are dropped.
    if (callStack_.size() >= kMaxFrames)
        return;
    if (!callStack_.empty()) {
        const Frame& last = callStack_.back();
        // A frame with the same position and text as the last one is skipped, so one node reported
        // again adds only one entry.
        if (last.line == frame.line && last.column == frame.column && last.text() == frame.text()) {
            return;
        }
    }
    if (callStack_.empty() && !hasPosition()) {
        fileName_ = frame.fileName;
        line_ = frame.line;
        column_ = frame.column;
    }
    callStack_.push_back(std::move(frame));
}

std::string EvalError::prettyPrint() const {
    std::ostringstream out;
    out << what();
    if (!callStack_.empty()) {
        const Frame& top = callStack_.front();
        out << "during evaluation at (" << top.fileName << " " << top.line << ", " << top.column
            << ")\n";
        out << '\n' << candidates_ << '\n';
        out << "  " << top.fileName << " (" << top.line << ", " << top.column << ") '" << top.text()
            << "'";
        // A trace through a long chain repeats ever longer texts: it ends
        // once it has said enough.
        constexpr std::streamoff kMaxTrace = 1 << 20;
        for (std::size_t i = 1; i < callStack_.size(); ++i) {
            // Checked before each outer frame: once the text passes 1 MiB, a single "..." ends the
            // trace.
            if (out.tellp() > kMaxTrace) {
                out << "\n  ...";
                break;
            }
            const Frame& f = callStack_[i];
            out << "\n  from " << f.fileName << " (" << f.line << ", " << f.column << ") '"
                << f.text() << "'";
        }
    }
    out << '\n';
    return out.str();
}

BadBoxedCast::BadBoxedCast(const std::type_info& from, const std::type_info& to)
    : text_(std::string("Cannot perform boxed_cast: ") + from.name() + " to: " + to.name()) {}

}  // namespace vnx::script
