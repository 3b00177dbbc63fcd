#pragma once
// The objects of a hub's layout and what refers to what: each "object" and
// "object_ref" element, the element it sits in, the name each "object_ref"
// refers to, and what each element hands the toolkit besides itself (the
// bytes of its texts, its list items). The toolkit's loader builds an
// "object_ref" by building the object of that name in its place, so a
// reference to an enclosing object, or a ring of references, never ends;
// and a few references to objects full of further references, or of long
// texts and lists, multiply into more controls, text and items than the
// layout spells out. Both are found here, before the loader sees the layout,
// without building anything: what each element builds is summed along the
// references, in 64-bit counts that stop growing just past the bounds.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Result.h"

// What the toolkit builds from a layout, or the most it may build.
struct BuiltLayout {
    std::uint64_t controls = 0;   // object and object_ref elements
    std::uint64_t textBytes = 0;  // bytes of the texts of their properties
    std::uint64_t items = 0;      // "item" elements of their properties (list entries)
};

class ObjectReferences {
public:
    static constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);

    // An object (or object_ref) element inside `parent` (kNoParent at the
    // top), named `name` (empty when it has none); returns its number.
    std::size_t add(std::size_t parent, const std::string& name);
    // The object_ref element `element` refers to the objects named `target`.
    void refer(std::size_t element, const std::string& target);
    // A text of `bytes` bytes in a property of `element` (the toolkit takes
    // it as a label, a value, a tooltip ...).
    void addText(std::size_t element, std::uint64_t bytes);
    // A list entry ("item") in a property of `element`.
    void addItem(std::size_t element);

    // Fails, with a text for the user, when a reference names no object of
    // the layout, or one of the resources already loaded (`loadedElsewhere`:
    // the client's own), when references form a ring, or when the layout
    // with its references built would hold more than `most` allows.
    Status check(const BuiltLayout& most,
                 const std::function<bool(const std::string&)>& loadedElsewhere) const;

private:
    // Vertices: the elements, then one per name referred to (which stands
    // for every element of that name, the loader taking any of them).
    struct Element {
        std::size_t parent;
        std::vector<std::size_t> children;
        std::vector<std::size_t> references;  // indexes into names_
        BuiltLayout own;                      // itself and its properties
    };
    std::vector<std::size_t> successors(std::size_t vertex) const;
    Status sizeCheck(const BuiltLayout& most) const;

    std::vector<Element> elements_;
    std::unordered_map<std::string, std::vector<std::size_t>> named_;
    std::vector<std::string> names_;  // the names referred to
    std::unordered_map<std::string, std::size_t> nameIndex_;
};
