#include "admin/ObjectReferences.h"

#include <algorithm>

#include "core/ControlCharacters.h"

namespace {

const char* const kRefused = "The hub's administration package was refused: ";

// A name of the hub's layout for the user's message: printable, and short.
wxString quoted(const std::string& name) {
    const std::size_t kShown = 60;
    wxString text = wxString::FromUTF8(name.data(), std::min(name.size(), kShown * 4));
    if (text.length() > kShown)
        text = text.Left(kShown) + "...";
    return "\"" + replaceControlCharacters(text) + "\"";
}

}  // namespace

std::size_t ObjectReferences::add(std::size_t parent, const std::string& name) {
    const std::size_t element = elements_.size();
    elements_.push_back({parent, {}, {}});
    if (parent != kNoParent)
        elements_[parent].children.push_back(element);
    if (!name.empty())
        named_[name].push_back(element);
    return element;
}

void ObjectReferences::refer(std::size_t element, const std::string& target) {
    auto found = nameIndex_.find(target);
    if (found == nameIndex_.end()) {
        found = nameIndex_.emplace(target, names_.size()).first;
        names_.push_back(target);
    }
    elements_[element].references.push_back(found->second);
}

std::vector<std::size_t> ObjectReferences::successors(std::size_t vertex) const {
    const std::size_t count = elements_.size();
    if (vertex >= count)
        return named_.at(names_[vertex - count]);
    std::vector<std::size_t> next = elements_[vertex].children;
    for (const std::size_t name : elements_[vertex].references)
        next.push_back(count + name);
    return next;
}

Status ObjectReferences::check(
    std::size_t maxObjects, const std::function<bool(const std::string&)>& loadedElsewhere) const {
    for (const std::string& name : names_) {
        if (loadedElsewhere(name))
            return Failure(kRefused + wxString("its layout refers to ") + quoted(name) +
                           ", which is not part of it.");
        if (named_.count(name) == 0)
            return Failure(kRefused + wxString("its layout refers to ") + quoted(name) +
                           ", which it does not hold.");
    }

    // A depth-first walk without recursion. An element stands for itself,
    // its children and what its references build; a name for the largest
    // object of that name. Counts stop growing just past the bound.
    const std::size_t elementCount = elements_.size();
    const std::size_t vertexCount = elementCount + names_.size();
    enum class Mark : unsigned char { New, Open, Done };
    std::vector<Mark> marks(vertexCount, Mark::New);
    std::vector<std::size_t> objects(vertexCount, 0);
    struct Visit {
        std::size_t vertex;
        std::vector<std::size_t> next;
        std::size_t position;
    };
    const std::size_t cap = maxObjects + 1;
    std::size_t total = 0;
    for (std::size_t root = 0; root < elementCount; ++root) {
        if (elements_[root].parent != kNoParent || marks[root] != Mark::New)
            continue;
        std::vector<Visit> path{{root, successors(root), 0}};
        marks[root] = Mark::Open;
        while (!path.empty()) {
            Visit& visit = path.back();
            if (visit.position < visit.next.size()) {
                const std::size_t next = visit.next[visit.position++];
                if (marks[next] == Mark::Open) {
                    // A ring: it passes through at least one name.
                    std::string name;
                    for (auto it = path.rbegin(); it != path.rend() && name.empty(); ++it) {
                        if (it->vertex >= elementCount)
                            name = names_[it->vertex - elementCount];
                        if (it->vertex == next)
                            break;
                    }
                    return Failure(kRefused +
                                   wxString("its layout refers to itself in a ring "
                                            "through ") +
                                   quoted(name) + ".");
                }
                if (marks[next] == Mark::New) {
                    marks[next] = Mark::Open;
                    path.push_back({next, successors(next), 0});
                }
                continue;
            }
            const std::size_t vertex = visit.vertex;
            std::size_t count = vertex < elementCount ? 1 : 0;
            for (const std::size_t next : visit.next) {
                count = vertex < elementCount ? std::min(cap, count + objects[next])
                                              : std::max(count, objects[next]);
            }
            objects[vertex] = count;
            marks[vertex] = Mark::Done;
            path.pop_back();
        }
        total = std::min(cap, total + objects[root]);
    }
    if (total > maxObjects)
        return Failure(kRefused + wxString::Format("its layout holds more than %zu controls once "
                                                   "its references are built.",
                                                   maxObjects));
    return Status();
}
