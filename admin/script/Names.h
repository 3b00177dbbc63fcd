// Interned identifier names: scopes and function tables compare small ids
// instead of strings.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

#include "admin/script/Memory.h"

namespace vnx::script {

using NameId = std::uint32_t;

class Names {
public:
    NameId intern(const std::string& name) {
        auto it = ids_.find(name);
        if (it != ids_.end())
            return it->second;
        // Names live as long as the engine; scripts that make names without
        // end (globals named by a counter) pay for them.
        memory::chargeFixed(2 * memory::textBytes(name) + kEntryBytes);
        const auto id = static_cast<NameId>(texts_.size());
        texts_.push_back(name);
        ids_.emplace(name, id);
        return id;
    }
    const std::string& text(NameId id) const { return texts_[id]; }
    std::size_t size() const { return texts_.size(); }
    // Forgets the names made after the first `count`.
    void truncate(std::size_t count) {
        while (texts_.size() > count) {
            ids_.erase(texts_.back());
            texts_.pop_back();
        }
    }
    // The id of a name seen before, without making one.
    bool find(const std::string& name, NameId& id) const {
        auto it = ids_.find(name);
        if (it == ids_.end())
            return false;
        id = it->second;
        return true;
    }

private:
    static constexpr std::size_t kEntryBytes = 96;
    std::unordered_map<std::string, NameId> ids_;
    std::deque<std::string> texts_;
};

}  // namespace vnx::script
