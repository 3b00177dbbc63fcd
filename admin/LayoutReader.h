#pragma once
// A hub's layout (an XRC document) read into the toolkit's XML tree before
// the toolkit's resource loader sees it. The loader builds windows
// recursively and follows "object_ref" elements wherever they lead, so the
// layout's nesting, its number of controls and its references are checked
// here first, within bounds from the settings. The reading itself takes
// time in proportion to the layout's size, whatever the layout holds: the
// toolkit's own reader joins the pieces of a long text one at a time, which
// takes time in proportion to the square of its length.
//
// What is kept matches the toolkit's reader: elements with their
// attributes, text and CDATA sections, a text that begins with blanks only
// losing those first blank lines; comments and processing instructions are
// left out (the loader ignores them). A layout that declares a document
// type is refused: a layout has no use for one, and entities could make it
// grow without bound.

#include <wx/xml/xml.h>

#include <cstddef>
#include <memory>

#include "core/Result.h"

struct LayoutBounds {
    std::size_t maxDepth = 64;       // elements inside elements
    std::size_t maxControls = 2000;  // object and object_ref elements, references built
};

class LayoutReader {
public:
    explicit LayoutReader(const LayoutBounds& bounds) : bounds_(bounds) {}

    // Reads the layout's bytes, in the encoding the document declares. A
    // failure's text tells the user what is wrong with the package.
    Status read(const unsigned char* bytes, std::size_t size);
    // The document read; only after a successful read, once.
    std::unique_ptr<wxXmlDocument> takeDocument() { return std::move(document_); }

    // Elements a layout may hold, per control it may hold.
    static constexpr std::size_t kElementsPerControl = 32;
    // Attributes one element may have.
    static constexpr std::size_t kMaxAttributes = 64;

private:
    LayoutBounds bounds_;
    std::unique_ptr<wxXmlDocument> document_;
};
