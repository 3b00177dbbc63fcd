/*
 * Records a layout's objects as a tree, with each object's own text bytes and list items and the
 * names its references point to, then checks this as a graph. Vertices are the elements, numbered
 * as they are added, followed by one vertex for each referred name. An element leads to its
 * children and to the names it refers to; a name leads to every element of that name. check
 * validates the names first. sizeCheck then walks the graph depth-first, refusing rings and
 * summing what each root builds with counts capped one past their bounds.
 */
#include "admin/ObjectReferences.h"

#include <algorithm>

#include "core/ControlCharacters.h"
#include "core/TextCut.h"

namespace {

const char* const kRefused = "The hub's administration package was refused: ";

// A name of the hub's layout for the user's message: printable, and short.
wxString quoted(const std::string& name) {
    const std::size_t kShown = 60;
    // The UTF-8 is first cut to 240 bytes, at most 4 bytes per character for 60 characters, so the
    // conversion never sees a long name.
    const wxString text = cutText(wxString::FromUTF8(cutUtf8(name, kShown * 4)), kShown);
    return "\"" + replaceControlCharacters(text) + "\"";
}

// Counts stop growing at `cap`, one past their bound: what a layout builds
// is known to pass the bound without ever being summed in full.
std::uint64_t addCapped(std::uint64_t sum, std::uint64_t more, std::uint64_t cap) {
    // With cap 2001, sum 1990 and more 20: 20 >= 11, so the result is 2001. Taking min(sum, cap)
    // keeps the subtraction from wrapping.
    return more >= cap - std::min(sum, cap) ? cap : sum + more;
}

BuiltLayout addCapped(const BuiltLayout& sum, const BuiltLayout& more, const BuiltLayout& cap) {
    return {addCapped(sum.controls, more.controls, cap.controls),
            addCapped(sum.textBytes, more.textBytes, cap.textBytes),
            addCapped(sum.items, more.items, cap.items)};
}

// The loader takes one of the objects of a name; the largest stands for
// each.
BuiltLayout largest(const BuiltLayout& a, const BuiltLayout& b) {
    return {std::max(a.controls, b.controls), std::max(a.textBytes, b.textBytes),
            std::max(a.items, b.items)};
}

std::uint64_t pastBound(std::uint64_t bound) {
    // UINT64_MAX has no value past it, so the cap stays equal to the bound and never overflows.
    return bound == UINT64_MAX ? bound : bound + 1;
}

}  // namespace

std::size_t ObjectReferences::add(std::size_t parent, const std::string& name) {
    const std::size_t element = elements_.size();
    // Each element counts itself as one control, with no text and no items of its own yet.
    elements_.push_back({parent, {}, {}, {1, 0, 0}});
    if (parent != kNoParent)
        elements_[parent].children.push_back(element);
    // Several elements may share a name, and every one of them is kept.
    if (!name.empty())
        named_[name].push_back(element);
    return element;
}

void ObjectReferences::refer(std::size_t element, const std::string& target) {
    auto found = nameIndex_.find(target);
    if (found == nameIndex_.end()) {
        // Each distinct target gets one index, in the order of first reference. Its vertex is the
        // element count plus that index.
        found = nameIndex_.emplace(target, names_.size()).first;
        names_.push_back(target);
    }
    elements_[element].references.push_back(found->second);
}

void ObjectReferences::addText(std::size_t element, std::uint64_t bytes) {
    elements_[element].own.textBytes += bytes;
}

void ObjectReferences::addItem(std::size_t element) {
    ++elements_[element].own.items;
}

std::vector<std::size_t> ObjectReferences::successors(std::size_t vertex) const {
    const std::size_t count = elements_.size();
    // check refuses any name the layout does not hold before sizeCheck runs, so at() always finds
    // an entry here.
    if (vertex >= count)
        return named_.at(names_[vertex - count]);
    std::vector<std::size_t> next = elements_[vertex].children;
    for (const std::size_t name : elements_[vertex].references)
        next.push_back(count + name);
    return next;
}

Status ObjectReferences::check(
    const BuiltLayout& most, const std::function<bool(const std::string&)>& loadedElsewhere) const {
    for (const std::string& name : names_) {
        // For each name, being loaded elsewhere is checked before being held, so a name that is
        // both is reported as not part of the layout.
        if (loadedElsewhere(name))
            return Failure(kRefused + wxString("its layout refers to ") + quoted(name) +
                           ", which is not part of it.");
        if (named_.count(name) == 0)
            return Failure(kRefused + wxString("its layout refers to ") + quoted(name) +
                           ", which it does not hold.");
    }
    return sizeCheck(most);
}

// A depth-first walk without recursion. An element stands for itself, its
// properties, its children and what its references build; a name for the
// largest object of that name.
Status ObjectReferences::sizeCheck(const BuiltLayout& most) const {
    const std::size_t elementCount = elements_.size();
    const std::size_t vertexCount = elementCount + names_.size();
    enum class Mark : unsigned char { New, Open, Done };
    std::vector<Mark> marks(vertexCount, Mark::New);
    std::vector<BuiltLayout> built(vertexCount);
    struct Visit {
        std::size_t vertex;
        std::vector<std::size_t> next;
        std::size_t position;
    };
    const BuiltLayout cap{pastBound(most.controls), pastBound(most.textBytes),
                          pastBound(most.items)};
    BuiltLayout total;
    for (std::size_t root = 0; root < elementCount; ++root) {
        // Only top-level objects start a walk. One already reached through a reference is skipped,
        // so it is not counted a second time on its own.
        if (elements_[root].parent != kNoParent || marks[root] != Mark::New)
            continue;
        std::vector<Visit> path{{root, successors(root), 0}};
        marks[root] = Mark::Open;
        while (!path.empty()) {
            Visit& visit = path.back();
            if (visit.position < visit.next.size()) {
                const std::size_t next = visit.next[visit.position++];
                // Reaching a vertex that is still on the path means a ring.
                if (marks[next] == Mark::Open) {
                    // A ring: it passes through at least one name.
                    std::string name;
                    // The search walks back from the top of the path to the vertex reached again
                    // and takes the name nearest the top. Child links only lead downward, so every
                    // ring holds a name.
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
                // A finished vertex is not walked again; its stored size is reused by every
                // element that leads to it.
                if (marks[next] == Mark::New) {
                    marks[next] = Mark::Open;
                    path.push_back({next, successors(next), 0});
                }
                continue;
            }
            const std::size_t vertex = visit.vertex;
            const bool isElement = vertex < elementCount;
            // An element sums its own counts with those of each successor. A name takes the
            // largest of its objects: two objects of 3 and 5 controls give 5.
            BuiltLayout size =
                isElement ? addCapped({}, elements_[vertex].own, cap) : BuiltLayout();
            for (const std::size_t next : visit.next)
                size = isElement ? addCapped(size, built[next], cap) : largest(size, built[next]);
            built[vertex] = size;
            marks[vertex] = Mark::Done;
            path.pop_back();
        }
        // Because every sum stops one past its bound, going over a bound is seen after any root,
        // without computing the full total.
        total = addCapped(total, built[root], cap);
        // Once past a bound, the rest need not be walked; a ring further on
        // would be refused just the same.
        if (total.controls > most.controls)
            return Failure(kRefused +
                           wxString::Format("its layout holds more than %llu controls "
                                            "once its references are built.",
                                            static_cast<unsigned long long>(most.controls)));
        if (total.textBytes > most.textBytes)
            return Failure(kRefused +
                           wxString::Format("its layout holds more than %llu bytes of text once "
                                            "its references are built.",
                                            static_cast<unsigned long long>(most.textBytes)));
        if (total.items > most.items)
            return Failure(kRefused +
                           wxString::Format("its layout holds more than %llu list items once its "
                                            "references are built.",
                                            static_cast<unsigned long long>(most.items)));
    }
    return Status();
}
