// Interned identifier names: scopes and function tables compare small ids
// instead of strings.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

namespace vnx::script {

using NameId = std::uint32_t;

class Names {
public:
    NameId intern(const std::string& name) {
        auto it = ids_.find(name);
        if (it != ids_.end())
            return it->second;
        const auto id = static_cast<NameId>(texts_.size());
        texts_.push_back(name);
        ids_.emplace(name, id);
        return id;
    }
    const std::string& text(NameId id) const { return texts_[id]; }

private:
    std::unordered_map<std::string, NameId> ids_;
    std::deque<std::string> texts_;
};

}  // namespace vnx::script
