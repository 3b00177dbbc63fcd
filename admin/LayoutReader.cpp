/*
 * Parses a layout with expat in one pass, building the toolkit's XML tree through TreeBuilder's
 * handlers. While building, it counts depth, elements, attributes, objects, words and text.
 * Passing any bound makes the builder record a refusal and stop the parser. read then turns parser
 * errors into messages for the user and requires a "resource" root. It then asks ObjectReferences,
 * filled during parsing, to check names against the resources already loaded and the sizes once
 * references are built. Only when every check passes does the tree become the document that
 * takeDocument hands out.
 */
#include "admin/LayoutReader.h"

#include <expat.h>
#include <wx/strconv.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "admin/ObjectReferences.h"

namespace {

const char* const kRefused = "The hub's administration package was refused: ";

// Only these four characters separate words; any other byte, such as a form feed, is part of a
// word.
bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool whiteOnly(const char* text, int length) {
    for (int i = 0; i < length; ++i) {
        if (!blank(text[i]))
            return false;
    }
    return true;
}

// Bytes of the longest run without a blank or a line break.
std::size_t longestWord(const std::string& text) {
    std::size_t longest = 0;
    std::size_t run = 0;
    for (const char c : text) {
        // Each blank resets the run: "ab cde" gives 3.
        run = blank(c) ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

wxString utf8(const char* text) {
    return wxString::FromUTF8(text);
}

// A document in an encoding the parser does not know itself: one byte a
// character, through the toolkit's conversion, as the toolkit's reader does.
int singleByteEncoding(void*, const XML_Char* name, XML_Encoding* info) {
    // Each byte from 1 to 255 is converted on its own. A byte that gives one wide character, or
    // one followed by a zero, maps to that character; any other result maps to -1, which marks the
    // byte as invalid to expat.
    wxCSConv conversion(name);
    if (!conversion.IsOk())
        return XML_STATUS_ERROR;
    info->map[0] = 0;
    for (int byte = 1; byte < 256; ++byte) {
        const char in[2] = {static_cast<char>(byte), 0};
        wchar_t out[4] = {0};
        const std::size_t n = conversion.ToWChar(out, 4, in, 1);
        info->map[byte] = n == 1 || (n == 2 && out[1] == 0) ? static_cast<int>(out[0]) : -1;
    }
    // With no converter, every character is exactly one byte, so no entry needs converting later.
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

// One reading: the parser's handlers build the tree and stop the parser as
// soon as a bound is passed.
class TreeBuilder {
public:
    TreeBuilder(XML_Parser parser, const LayoutBounds& bounds)
        : parser_(parser),
          bounds_(bounds),
          maxElements_(bounds.maxControls * LayoutReader::kElementsPerControl) {
        // The parser calls back into this builder through its user data, so the builder must stay
        // alive for the whole XML_Parse call.
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &TreeBuilder::onStart, &TreeBuilder::onEnd);
        XML_SetCharacterDataHandler(parser, &TreeBuilder::onText);
        XML_SetCdataSectionHandler(parser, &TreeBuilder::onCdataStart, &TreeBuilder::onCdataEnd);
        XML_SetCommentHandler(parser, &TreeBuilder::onComment);
        XML_SetProcessingInstructionHandler(parser, &TreeBuilder::onInstruction);
        XML_SetStartDoctypeDeclHandler(parser, &TreeBuilder::onDoctype);
        XML_SetUnknownEncodingHandler(parser, &singleByteEncoding, nullptr);
    }

    // Why the builder stopped the parser; empty when it did not.
    const wxString& refusal() const { return refusal_; }
    std::unique_ptr<wxXmlNode>& root() { return root_; }
    const ObjectReferences& references() const { return references_; }

private:
    // One entry exists for each element that is not yet closed. lastChild lets append add a node
    // without walking the parent's children.
    struct Open {
        wxXmlNode* node;
        wxXmlNode* lastChild;
        std::size_t object;  // the object element this one is or sits in
        bool isObject;       // an object or object_ref element itself
    };

    static TreeBuilder& of(void* data) { return *static_cast<TreeBuilder*>(data); }
    // The parser may still report a little after it was told to stop.
    bool stopped() const { return !refusal_.empty(); }

    // Only the first reason is kept; anything reported while the parser winds down cannot replace
    // it.
    void refuse(const wxString& why) {
        if (refusal_.empty())
            refusal_ = why;
        // With XML_FALSE the stop cannot be resumed, so XML_Parse returns an error and read then
        // reports the refusal.
        XML_StopParser(parser_, XML_FALSE);
    }

    void append(wxXmlNode* node) {
        Open& parent = open_.back();
        parent.node->InsertChildAfter(node, parent.lastChild);
        parent.lastChild = node;
    }

    // A text ends at the next element, comment, instruction or section.
    // A text in a property of an object is what the toolkit lays out; the
    // text of an object itself (a script) is not.
    void endText() {
        if (textStarted_) {
            const Open& in = open_.back();
            // A text counts only when it lies in a property, meaning an object encloses it but it
            // is not directly inside an object or object_ref. A script directly inside an object
            // escapes the word bound and the byte count.
            if (!in.isObject && in.object != ObjectReferences::kNoParent) {
                if (longestWord(text_) > kLayoutMaxWordBytes)
                    return refuse(kRefused +
                                  wxString::Format("a text of its layout holds a word longer than "
                                                   "%zu bytes.",
                                                   kLayoutMaxWordBytes));
                // The bytes are charged to the innermost enclosing object, so a referenced
                // object's texts count again in every place the object is built.
                references_.addText(in.object, text_.size());
            }
            const int line = static_cast<int>(XML_GetCurrentLineNumber(parser_));
            append(new wxXmlNode(inCdata_ ? wxXML_CDATA_SECTION_NODE : wxXML_TEXT_NODE,
                                 inCdata_ ? "cdata" : "text",
                                 wxString::FromUTF8(text_.data(), text_.size()), line));
        }
        text_.clear();
        textStarted_ = false;
    }

    static void onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
        if (!of(data).stopped())
            of(data).start(name, attributes);
    }
    void start(const char* name, const char** attributes) {
        // The root has no open parent to hold a text, and endText reads open_.back(), so it is
        // skipped before the first element.
        if (!open_.empty())
            endText();
        // The check is made before the push. With maxDepth 64, an element that already has 64 open
        // ancestors is refused.
        if (open_.size() >= bounds_.maxDepth)
            return refuse(kRefused + wxString::Format("its layout nests more than %zu levels deep.",
                                                      bounds_.maxDepth));
        if (++elements_ > maxElements_)
            return refuse(kRefused + wxString::Format("its layout holds more than %zu elements.",
                                                      maxElements_));
        // expat passes the attributes as name/value pairs ending in a null pointer, so count is
        // the number of pairs.
        std::size_t count = 0;
        while (attributes[2 * count])
            ++count;
        if (count > LayoutReader::kMaxAttributes)
            return refuse(kRefused + wxString::Format("an element of its layout has more than %zu "
                                                      "attributes.",
                                                      LayoutReader::kMaxAttributes));
        for (std::size_t i = 0; i < count; ++i) {
            if (std::strlen(attributes[2 * i + 1]) > LayoutReader::kMaxAttributeBytes)
                return refuse(kRefused +
                              wxString::Format("an attribute of its layout is longer than %zu "
                                               "bytes.",
                                               LayoutReader::kMaxAttributeBytes));
        }
        auto* node = new wxXmlNode(wxXML_ELEMENT_NODE, utf8(name), wxString(),
                                   static_cast<int>(XML_GetCurrentLineNumber(parser_)));
        wxXmlAttribute* chain = nullptr;
        // The chain is built backwards so that it keeps document order: each new attribute points
        // to the one that follows it.
        for (std::size_t i = count; i-- > 0;)
            chain = new wxXmlAttribute(utf8(attributes[2 * i]), utf8(attributes[2 * i + 1]), chain);
        node->SetAttributes(chain);
        // The first element becomes the root.
        if (open_.empty())
            root_.reset(node);
        else
            append(node);

        // An element inherits its enclosing object, which is replaced below when the element is an
        // object itself.
        std::size_t object = open_.empty() ? ObjectReferences::kNoParent : open_.back().object;
        const bool isObject = std::strcmp(name, "object") == 0;
        const bool isReference = std::strcmp(name, "object_ref") == 0;
        if (isObject || isReference) {
            // An object_ref counts as one control here too; what it builds is counted later, in
            // the check.
            if (++objects_ > bounds_.maxControls)
                return refuse(kRefused +
                              wxString::Format("its layout holds more than %zu controls.",
                                               bounds_.maxControls));
            std::string objectName;
            std::string target;
            for (std::size_t i = 0; i < count; ++i) {
                if (std::strcmp(attributes[2 * i], "name") == 0)
                    objectName = attributes[2 * i + 1];
                else if (std::strcmp(attributes[2 * i], "ref") == 0)
                    target = attributes[2 * i + 1];
            }
            // An object_ref becomes an element of its own, child of the enclosing object, and its
            // "ref" leads to the objects of that name.
            object = references_.add(object, objectName);
            if (isReference && !target.empty())
                references_.refer(object, target);
        } else if (object != ObjectReferences::kNoParent && std::strcmp(name, "item") == 0) {
            references_.addItem(object);
        }
        // An object_ref is marked as an object, so a text directly inside it is not counted
        // either.
        open_.push_back({node, nullptr, object, isObject || isReference});
    }

    static void onEnd(void* data, const XML_Char*) {
        TreeBuilder& builder = of(data);
        if (builder.stopped())
            return;
        builder.endText();
        // The text is closed before the pop, so it attaches to the element that is ending.
        builder.open_.pop_back();
    }

    // Like the toolkit's reader, blanks that begin a text are left out as
    // long as the pieces the parser reports are blank; a CDATA section
    // keeps all.
    static void onText(void* data, const XML_Char* text, int length) {
        TreeBuilder& builder = of(data);
        // Blank pieces are dropped only until a non-blank piece arrives. "\n  " then "Hi" gives
        // "Hi"; "Hi" then "\n" gives "Hi\n".
        if (builder.stopped() || (!builder.textStarted_ && whiteOnly(text, length)))
            return;
        builder.textStarted_ = true;
        builder.text_.append(text, static_cast<std::size_t>(length));
    }

    static void onCdataStart(void* data) {
        TreeBuilder& builder = of(data);
        if (builder.stopped())
            return;
        builder.endText();
        // textStarted_ is set so that even an empty CDATA section yields a node and its blanks are
        // kept.
        builder.inCdata_ = true;
        builder.textStarted_ = true;
    }

    static void onCdataEnd(void* data) {
        TreeBuilder& builder = of(data);
        if (builder.stopped())
            return;
        builder.endText();
        builder.inCdata_ = false;
    }

    static void onComment(void* data, const XML_Char*) {
        TreeBuilder& builder = of(data);
        // A comment is not kept, but it ends the current text, so text on both sides of it becomes
        // two separate nodes.
        if (!builder.stopped() && !builder.open_.empty())
            builder.endText();
    }

    static void onInstruction(void* data, const XML_Char*, const XML_Char*) {
        // A processing instruction is handled the same way as a comment.
        onComment(data, nullptr);
    }

    static void onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        // Any document type declaration is refused, whatever it declares.
        of(data).refuse(kRefused + wxString("its layout declares a document type, which layouts "
                                            "do not use."));
    }

    XML_Parser parser_;
    LayoutBounds bounds_;
    std::size_t maxElements_;
    std::unique_ptr<wxXmlNode> root_;
    std::vector<Open> open_;
    std::string text_;
    bool textStarted_ = false;
    bool inCdata_ = false;
    std::size_t elements_ = 0;
    std::size_t objects_ = 0;
    ObjectReferences references_;
    wxString refusal_;
};

// These errors mean the bytes ran out before the document was complete, rather than the bytes
// being malformed.
bool endsEarly(XML_Error error) {
    return error == XML_ERROR_NO_ELEMENTS || error == XML_ERROR_UNCLOSED_TOKEN ||
           error == XML_ERROR_PARTIAL_CHAR || error == XML_ERROR_UNCLOSED_CDATA_SECTION;
}

struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

}  // namespace

Status LayoutReader::read(const unsigned char* bytes, std::size_t size) {
    // Both are reset first, so a failed read leaves no document behind from an earlier one.
    document_.reset();
    damaged_ = false;
    // XML_Parse takes its length as an int.
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return Failure(kRefused + wxString("its layout is too large."));
    std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
    if (!parser)
        return Failure("The hub's administration package cannot be read: out of memory.");
    // Declared after the parser, the builder is destroyed before the parser is freed.
    TreeBuilder builder(parser.get(), bounds_);
    // The whole layout in one call: the parser never goes over a piece twice.
    if (XML_Parse(parser.get(), reinterpret_cast<const char*>(bytes), static_cast<int>(size),
                  XML_TRUE) != XML_STATUS_OK) {
        // A refusal also makes XML_Parse fail. The refusal is reported instead of the parser's
        // error, and damaged_ stays false.
        if (!builder.refusal().empty())
            return Failure(builder.refusal());
        damaged_ = true;
        const XML_Error error = XML_GetErrorCode(parser.get());
        if (endsEarly(error))
            return Failure(
                "The hub's administration package is incomplete: it ends in the middle "
                "of its layout.");
        return Failure(
            wxString::Format("The hub's administration package cannot be read: its "
                             "layout is not valid XML: %s, at line %lu.",
                             XML_ErrorString(error),
                             static_cast<unsigned long>(XML_GetCurrentLineNumber(parser.get()))));
    }
    std::unique_ptr<wxXmlNode>& root = builder.root();
    // Only a "resource" root counts as a layout; anything else is marked damaged.
    damaged_ = !root || root->GetName() != "resource";
    if (damaged_)
        return Failure(
            "The hub's administration package cannot be read: it holds no dialog "
            "layout.");
    // References are followed among all loaded resources: one that names
    // the client's own would bring the client's windows into the hub's.
    const BuiltLayout most{bounds_.maxControls, bounds_.maxTextBytes, bounds_.maxItems};
    // The check asks the toolkit whether a referred name is already among its loaded resources.
    const Status references = builder.references().check(most, [](const std::string& name) {
        return wxXmlResource::Get()->GetResourceNode(wxString::FromUTF8(name)) != nullptr;
    });
    if (!references)
        return references;
    document_ = std::make_unique<wxXmlDocument>();
    // The tree's ownership moves from the builder to the document.
    document_->SetRoot(root.release());
    return Status();
}
