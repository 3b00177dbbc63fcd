#pragma once
// The objects of a hub's layout and what refers to what: each "object" and
// "object_ref" element, the element it sits in, and the name each
// "object_ref" refers to. The toolkit's loader builds an "object_ref" by
// building the object of that name in its place, so a reference to an
// enclosing object, or a ring of references, never ends; and a few
// references to objects full of further references multiply into more
// controls than the layout spells out. Both are found here, before the
// loader sees the layout.

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Result.h"

class ObjectReferences {
public:
    static constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);

    // An object (or object_ref) element inside `parent` (kNoParent at the
    // top), named `name` (empty when it has none); returns its number.
    std::size_t add(std::size_t parent, const std::string& name);
    // The object_ref element `element` refers to the objects named `target`.
    void refer(std::size_t element, const std::string& target);

    // Fails, with a text for the user, when a reference names no object of
    // the layout, or one of the resources already loaded (`loadedElsewhere`:
    // the client's own), when references form a ring, or when the layout
    // with its references built would hold more than `maxObjects` objects.
    Status check(std::size_t maxObjects,
                 const std::function<bool(const std::string&)>& loadedElsewhere) const;

private:
    // Vertices: the elements, then one per name referred to (which stands
    // for every element of that name, the loader taking any of them).
    struct Element {
        std::size_t parent;
        std::vector<std::size_t> children;
        std::vector<std::size_t> references;  // indexes into names_
    };
    std::vector<std::size_t> successors(std::size_t vertex) const;

    std::vector<Element> elements_;
    std::unordered_map<std::string, std::vector<std::size_t>> named_;
    std::vector<std::string> names_;  // the names referred to
    std::unordered_map<std::string, std::size_t> nameIndex_;
};
