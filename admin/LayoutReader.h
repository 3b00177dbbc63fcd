#pragma once
// A hub's layout (an XRC document) read into the toolkit's XML tree before
// the toolkit's resource loader sees it. The loader builds windows
// recursively and follows "object_ref" elements wherever they lead, so the
// layout's nesting, its number of controls and its references are checked
// here first, within bounds from the settings. So is what the toolkit will
// build once every "object_ref" is built in place (ObjectReferences): its
// controls, the bytes of the texts it lays out and the entries of its lists.
// The toolkit takes a long text, or fills a list, in time that grows faster
// than its length (a choice of 3,000 entries took over a minute, a label of
// 64 KiB in lines several seconds, a multi-line field of 32 KiB of words
// five), so the bounds on text and entries are low; what they let through
// costs the toolkit about as long as the largest number of controls:
//   controls      the setting "/Admin/LayoutMaxControls"   2000
//   text          kLayoutMaxTextBytes: bytes of the texts  16384
//                 in the controls' properties (labels,
//                 values, tooltips, list entries ...)
//   list entries  kLayoutMaxItems: "item" elements in the  500
//                 controls' properties (choices, list
//                 boxes, combo boxes ...)
// A word of such a text (bytes without a blank or a line break) is at most
// kLayoutMaxWordBytes (512): the toolkit breaks a longer one into lines in
// time that grows with the square of its length (16 KiB without a blank in
// a multi-line field: minutes; 16 KiB in words of 512 bytes: a second).
// Each attribute value (a control's name, its class ...) is at most
// kMaxAttributeBytes (1024): the loader names its windows with them, once
// for each reference. The text of an object itself, such as the script's,
// is no property and is not laid out, so none of this applies to it.
//
// The reading itself takes time in proportion to the layout's size,
// whatever the layout holds: the toolkit's own reader joins the pieces of a
// long text one at a time, which takes time in proportion to the square of
// its length.
//
// What is kept matches the toolkit's reader: elements with their
// attributes, text and CDATA sections, a text that begins with blanks only
// losing those first blank lines; comments and processing instructions are
// left out (the loader ignores them). A layout that declares a document
// type is refused: a layout has no use for one, and entities could make it
// grow without bound.

#include <wx/xml/xml.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/Result.h"

// Bytes of text in the controls' properties, references built.
constexpr std::uint64_t kLayoutMaxTextBytes = 16 * 1024;
// List entries in the controls' properties, references built.
constexpr std::uint64_t kLayoutMaxItems = 500;
// Bytes of one word of a text in a control's property.
constexpr std::size_t kLayoutMaxWordBytes = 512;

struct LayoutBounds {
    std::size_t maxDepth = 64;       // elements inside elements
    std::size_t maxControls = 2000;  // object and object_ref elements, references built
    std::uint64_t maxTextBytes = kLayoutMaxTextBytes;
    std::uint64_t maxItems = kLayoutMaxItems;
};

class LayoutReader {
public:
    explicit LayoutReader(const LayoutBounds& bounds) : bounds_(bounds) {}

    // Reads the layout's bytes, in the encoding the document declares. A
    // failure's text tells the user what is wrong with the package.
    Status read(const unsigned char* bytes, std::size_t size);
    // The document read; only after a successful read, once.
    std::unique_ptr<wxXmlDocument> takeDocument() { return std::move(document_); }
    // After a failed read: true when the bytes are no layout at all (no
    // XML, cut short, another document), false when a layout was refused
    // by a bound or a rule.
    bool damaged() const { return damaged_; }

    // Elements a layout may hold, per control it may hold.
    static constexpr std::size_t kElementsPerControl = 32;
    // Attributes one element may have.
    static constexpr std::size_t kMaxAttributes = 64;
    // Bytes of one attribute's value.
    static constexpr std::size_t kMaxAttributeBytes = 1024;

private:
    LayoutBounds bounds_;
    bool damaged_ = false;
    std::unique_ptr<wxXmlDocument> document_;
};
