// Variables: one flat array of (name, value) slots cut into scopes (blocks)
// and frames (function calls). A function body sees only its own frame; the
// bottom frame holds the top-level variables.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "admin/script/Names.h"
#include "admin/script/Value.h"

namespace vnx::script {

class Stack {
public:
    Stack() {
        frames_.push_back(0);
        scopes_.push_back(0);
    }

    // The innermost visible slot of that name, or null. The pointer is valid
    // until the next declaration.
    Value* find(NameId id) {
        const Slot* const first = slots_.data() + frameBase_;
        for (Slot* s = slots_.data() + slots_.size(); s != first;) {
            --s;
            if (s->first == id)
                return &s->second;
        }
        return nullptr;
    }
    bool inCurrentScope(NameId id) const {
        for (std::size_t i = slots_.size(); i > scopes_.back(); --i) {
            if (slots_[i - 1].first == id)
                return true;
        }
        return false;
    }
    void declare(NameId id, Value v) { slots_.emplace_back(id, std::move(v)); }

    void pushScope() { scopes_.push_back(static_cast<std::uint32_t>(slots_.size())); }
    void popScope() {
        if (slots_.size() != scopes_.back())
            slots_.erase(slots_.begin() + scopes_.back(), slots_.end());
        scopes_.pop_back();
    }
    void pushFrame() {
        frames_.push_back(static_cast<std::uint32_t>(scopes_.size()));
        pushScope();
        frameBase_ = scopes_.back();
    }
    void popFrame() {
        while (scopes_.size() > frames_.back())
            popScope();
        frames_.pop_back();
        frameBase_ = scopes_[frames_.back()];
    }
    std::size_t frameCount() const { return frames_.size(); }

    // Every slot of the current frame, outermost first.
    template <typename F>
    void forEachVisible(F f) const {
        for (std::size_t i = frameBase_; i < slots_.size(); ++i) {
            f(slots_[i].first, slots_[i].second);
        }
    }

private:
    using Slot = std::pair<NameId, Value>;
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> scopes_;  // first slot of each scope
    std::vector<std::uint32_t> frames_;  // first scope of each frame
    std::uint32_t frameBase_ = 0;        // first slot of the current frame
};

struct ScopeGuard {
    explicit ScopeGuard(Stack& s) : stack(s) { stack.pushScope(); }
    ~ScopeGuard() { stack.popScope(); }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;
    Stack& stack;
};

struct FrameGuard {
    explicit FrameGuard(Stack& s) : stack(s) { stack.pushFrame(); }
    ~FrameGuard() { stack.popFrame(); }
    FrameGuard(const FrameGuard&) = delete;
    FrameGuard& operator=(const FrameGuard&) = delete;
    Stack& stack;
};

}  // namespace vnx::script
