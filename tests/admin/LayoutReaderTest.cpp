// A hub's layout is read and checked before the toolkit's loader sees it:
// nesting, controls and references within bounds, a damaged layout told
// apart from a refused one, and a tree like the one the toolkit's own
// reader makes.
#include <gtest/gtest.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include <string>

#include "admin/LayoutReader.h"
#include "tests/admin/AdminTestSupport.h"
#include "tests/support/simhub/SimHubAdmin.h"

using namespace admin_test;

namespace {

// `count` objects of `element` each inside the one before.
std::string nested(std::size_t count, const std::string& open, const std::string& close) {
    // For example, nested(3, "<a>", "</a>") gives "<a><a><a></a></a></a>": every opening tag
    // first, then every closing tag.
    return repeated(open, count) + repeated(close, count);
}

std::string dialogWith(const std::string& inside) {
    // Wraps the fragment in a dialog named mainDialog with a one-line script, so that in these
    // cases only the fragment can be at fault.
    return simhub::adminDocument(
        "<object class=\"wxDialog\" name=\"mainDialog\">" + inside + "</object>", "Log(\"x\")");
}

// Ten references to the next level, three levels deep: a short layout that
// builds more than two thousand objects.
std::string fanOut() {
    // Level n holds 10 references to level n+1, so level3 is reached along 10 × 10 × 10 = 1000
    // paths once the references are built.
    std::string objects;
    for (int level = 0; level < 3; ++level) {
        objects += "<object class=\"wxPanel\" name=\"level" + std::to_string(level) + "\">" +
                   repeated("<object_ref ref=\"level" + std::to_string(level + 1) + "\"/>", 10) +
                   "</object>";
    }
    // The last level exists and is empty, so the references of level2 resolve; without it, the
    // case would fail as a reference to nothing.
    objects += "<object class=\"wxPanel\" name=\"level3\"/>";
    return simhub::adminDocument(objects, "");
}

// An object of `objectClass` named `name` whose properties are `properties`,
// and `references` object_refs to it.
std::string referred(const std::string& objectClass, const std::string& name,
                     const std::string& properties, std::size_t references) {
    // The object counts once and each reference adds one more copy: with 7 references, a 2000-byte
    // value becomes 8 × 2000 = 16000 bytes, within 16384, and with 8 references it becomes 9 ×
    // 2000 = 18000, beyond it. A count of 0 gives the object alone.
    return "<object class=\"" + objectClass + "\" name=\"" + name + "\">" + properties +
           "</object>" + repeated("<object_ref ref=\"" + name + "\"/>", references);
}

std::string label(std::size_t bytes) {
    return "<label>" + words(bytes) + "</label>";
}

std::string items(std::size_t count) {
    // Ten references to a list of 50 give 11 × 50 = 550 entries, past 500, while nine give exactly
    // 500, which passes.
    return "<content>" + repeated("<item>entry</item>", count) + "</content>";
}

// `levels` levels of panels, each with `fan` references to the next, the
// last a static text with `text`: fan^levels texts once built.
std::string fanOutTo(std::size_t levels, std::size_t fan, const std::string& text) {
    // With 3 levels and a fan of 6, the text is built 6^3 = 216 times, so a label of 80 bytes
    // makes 17280 bytes, past 16384.
    std::string objects;
    for (std::size_t level = 0; level < levels; ++level) {
        objects += "<object class=\"wxPanel\" name=\"level" + std::to_string(level) + "\">" +
                   repeated("<object_ref ref=\"level" + std::to_string(level + 1) + "\"/>", fan) +
                   "</object>";
    }
    // The text is inserted as the static text's properties, so a label or a content list can be
    // counted at the deepest level.
    objects += "<object class=\"wxStaticText\" name=\"level" + std::to_string(levels) + "\">" +
               text + "</object>";
    return simhub::adminDocument(objects, "");
}

class LayoutReaderTest : public AdminTest {};

TEST_F(LayoutReaderTest, LayoutsBeyondTheBoundsOrDamagedAreRefusedWithWhatIsWrong) {
    const std::string whole = simhub::adminDocument(kTestDialog, "Log(\"x\")");
    // An empty failure means the document must read and yield a tree. damaged is checked only for
    // failures, and it defaults to false, which marks a refused layout rather than one that cannot
    // be parsed.
    const struct {
        const char* name;
        std::string document;
        const char* failure;   // empty: read
        bool damaged = false;  // no layout at all, rather than a refused one
    } cases[] = {
        {"the test dialog", whole, ""},
        {"an object_ref to itself",
         dialogWith("<object_ref name=\"loop\" ref=\"loop\"><label>x</label></object_ref>"),
         "refers to itself in a ring through \"loop\""},
        {"an object_ref to the object around it",
         dialogWith(
             "<object class=\"wxPanel\" name=\"outer\"><object_ref ref=\"outer\"/></object>"),
         "refers to itself in a ring through \"outer\""},
        {"two objects referring to each other",
         simhub::adminDocument(
             "<object class=\"wxPanel\" name=\"a\"><object_ref ref=\"b\"/></object>"
             "<object class=\"wxPanel\" name=\"b\"><object_ref ref=\"a\"/></object>",
             ""),
         "refers to itself in a ring"},
        {"references that multiply", fanOut(),
         "holds more than 2000 controls once its references are built"},
        {"a reference to nothing", dialogWith("<object_ref ref=\"nowhere\"/>"),
         "refers to \"nowhere\", which it does not hold"},
        {"a reference to the client's own window", dialogWith("<object_ref ref=\"mainFrame\"/>"),
         "refers to \"mainFrame\", which is not part of it"},
        {"5000 nested panels", dialogWith(nested(5000, "<object class=\"wxPanel\">", "</object>")),
         "nests more than 64 levels deep"},
        {"200000 nested elements", dialogWith(nested(200000, "<a>", "</a>")),
         "nests more than 64 levels deep"},
        {"63 levels", simhub::adminDocument(nested(63, "<a>", "</a>"), ""), ""},
        {"2000 objects, the dialog and the script among them",
         dialogWith(repeated("<object class=\"wxStaticText\"/>", 1998)), ""},
        {"2001 objects", dialogWith(repeated("<object class=\"wxStaticText\"/>", 1999)),
         "holds more than 2000 controls"},
        {"64001 elements", dialogWith(repeated("<size/>", 64001)),
         "holds more than 64000 elements"},
        {"an element of 65 attributes",
         dialogWith("<label" +
                    [] {
                        std::string attributes;
                        for (int i = 0; i < 65; ++i)
                            attributes += " a" + std::to_string(i) + "=\"\"";
                        return attributes;
                    }() +
                    "/>"),
         "has more than 64 attributes"},
        {"entities that grow",
         "<?xml version=\"1.0\"?><!DOCTYPE resource [<!ENTITY a \"aaaaaaaaaa\">"
         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><resource>&b;</resource>",
         "declares a document type"},
        {"half a layout", whole.substr(0, whole.size() / 2),
         "is incomplete: it ends in the middle of its layout", true},
        {"a layout ending inside its script", whole.substr(0, whole.find("Log(")), "is incomplete",
         true},
        {"junk after the declaration", "<?xml version=\"1.0\"?>\x01\x02 junk",
         "cannot be read: its layout is not valid XML", true},
        {"another document", "<?xml version=\"1.0\"?><other/>", "holds no dialog layout", true},
        // What references multiply: 16 KiB of text and 500 list entries at
        // most, once built.
        {"a multi-line text of 2000 bytes, 7 references to it",
         dialogWith(referred("wxTextCtrl", "big",
                             "<style>wxTE_MULTILINE</style><value>" + words(2000) + "</value>", 7)),
         ""},
        {"a multi-line text of 2000 bytes, 8 references to it",
         dialogWith(referred("wxTextCtrl", "big",
                             "<style>wxTE_MULTILINE</style><value>" + words(2000) + "</value>", 8)),
         "holds more than 16384 bytes of text once its references are built"},
        {"a label of 2 KiB, 8 references to it",
         dialogWith(referred("wxStaticText", "big", label(2048), 8)),
         "holds more than 16384 bytes of text once its references are built"},
        {"a tooltip in CDATA, references to it",
         dialogWith(
             referred("wxButton", "big", "<tooltip><![CDATA[" + words(2048) + "]]></tooltip>", 8)),
         "holds more than 16384 bytes of text once its references are built"},
        {"a list of 50 entries, 9 references to it",
         dialogWith(referred("wxChoice", "list", items(50), 9)), ""},
        {"a list of 50 entries, 10 references to it",
         dialogWith(referred("wxChoice", "list", items(50), 10)),
         "holds more than 500 list items once its references are built"},
        {"21 distinct labels of 800 bytes",
         dialogWith(repeated("<object class=\"wxStaticText\">" + label(800) + "</object>", 21)),
         "holds more than 16384 bytes of text"},
        {"references three levels deep to a label of 80 bytes", fanOutTo(3, 6, label(80)),
         "holds more than 16384 bytes of text once its references are built"},
        // A word the toolkit would break into lines for minutes.
        {"a word of 512 bytes",
         dialogWith(referred("wxTextCtrl", "w", "<value>" + std::string(512, 'w') + "</value>", 0)),
         ""},
        {"a word of 513 bytes",
         dialogWith(referred("wxTextCtrl", "w", "<value>" + std::string(513, 'w') + "</value>", 0)),
         "a text of its layout holds a word longer than 512 bytes"},
        // The script is the text of an object, not a property: not laid out.
        {"a script of 64 KiB", simhub::adminDocument(kTestDialog, std::string(65536, 's')), ""},
        {"an attribute of 1024 bytes",
         dialogWith("<object class=\"wxPanel\" name=\"" + std::string(1024, 'n') + "\"/>"), ""},
        {"an attribute of 1025 bytes",
         dialogWith("<object class=\"wxPanel\" name=\"" + std::string(1025, 'n') + "\"/>"),
         "an attribute of its layout is longer than 1024 bytes"},
    };
    for (const auto& c : cases) {
        // A fresh reader with the default bounds for each case, so nothing from an earlier case
        // carries over.
        LayoutReader reader{LayoutBounds()};
        const Status read = reader.read(reinterpret_cast<const unsigned char*>(c.document.data()),
                                        c.document.size());
        // The expected failure is matched as a substring of the error, so the error may hold more,
        // such as the name of the object.
        if (*c.failure == '\0') {
            EXPECT_TRUE(read) << c.name << ": " << read.error();
            EXPECT_NE(reader.takeDocument(), nullptr) << c.name;
        } else {
            EXPECT_FALSE(read) << c.name;
            EXPECT_NE(read.error().find(c.failure), wxString::npos)
                << c.name << ": " << read.error();
            EXPECT_EQ(reader.damaged(), c.damaged) << c.name;
        }
    }
}

// What a tree of references builds is counted along the tree, never built:
// counts that would pass 2^64 stop at the bound, and each bound is told
// apart whatever the others allow.
TEST_F(LayoutReaderTest, ReferencesMultiplyingPast64BitsAreRefusedByTheBoundTheyPass) {
    // Lifting the control bound to the largest size_t lets the text bound be the first one that
    // trips; lifting the text bound as well leaves only the list bound. Each case therefore proves
    // that one bound is reported even when the counts far exceed 64 bits.
    LayoutBounds unboundedControls;
    unboundedControls.maxControls = static_cast<std::size_t>(-1);
    LayoutBounds unboundedText = unboundedControls;
    unboundedText.maxTextBytes = UINT64_MAX;
    // 16^17 = 2^68 texts and entries once built.
    const std::string labels = fanOutTo(17, 16, label(1));
    // 17 levels with a fan of 16 give 16^17 = 2^68 built copies, beyond any 64-bit count, so the
    // reader must saturate rather than wrap around to a small number that would pass.
    const std::string lists = fanOutTo(17, 16, items(1));
    const struct {
        const char* name;
        // A reference to the locals above, which outlive the array.
        const std::string& document;
        LayoutBounds bounds;
        const char* failure;
    } cases[] = {
        {"controls", labels, LayoutBounds(), "more than 2000 controls"},
        {"text", labels, unboundedControls, "more than 16384 bytes of text"},
        {"list entries", lists, unboundedText, "more than 500 list items"},
    };
    for (const auto& c : cases) {
        LayoutReader reader{c.bounds};
        const Status read = reader.read(reinterpret_cast<const unsigned char*>(c.document.data()),
                                        c.document.size());
        ASSERT_FALSE(read) << c.name;
        EXPECT_NE(read.error().find(c.failure), wxString::npos) << c.name << ": " << read.error();
        // Passing a bound is a refusal, never damage, even when the count overflows.
        EXPECT_FALSE(reader.damaged()) << c.name;
    }
}

// The same nodes, texts and attributes as the toolkit's own reader makes.
void expectSameTree(const wxXmlNode* ours, const wxXmlNode* theirs, const std::string& where) {
    // Siblings are walked in this loop and children by recursion. An ASSERT here returns only from
    // the current call, so a mismatch deep in the tree leaves the upper levels still being
    // compared.
    while (ours || theirs) {
        ASSERT_TRUE(ours && theirs) << where << ": one tree ends first";
        EXPECT_EQ(ours->GetType(), theirs->GetType()) << where;
        EXPECT_EQ(ours->GetName(), theirs->GetName()) << where;
        EXPECT_EQ(ours->GetContent(), theirs->GetContent()) << where;
        const wxXmlAttribute* a = ours->GetAttributes();
        const wxXmlAttribute* b = theirs->GetAttributes();
        // Attributes are compared pairwise in their order; the check after the loop fails when one
        // list is longer.
        for (; a && b; a = a->GetNext(), b = b->GetNext()) {
            EXPECT_EQ(a->GetName(), b->GetName()) << where;
            EXPECT_EQ(a->GetValue(), b->GetValue()) << where;
        }
        EXPECT_TRUE(!a && !b) << where << ": attributes differ";
        // The path grows with each node name, so a failure reads like "resource/object/label".
        expectSameTree(ours->GetChildren(), theirs->GetChildren(),
                       where + "/" + ours->GetName().utf8_string());
        ours = ours->GetNext();
        theirs = theirs->GetNext();
    }
}

void removeNotes(wxXmlNode* node) {
    // The next sibling is taken before the child can be removed and deleted, since a deleted node
    // can no longer be asked for its next.
    for (wxXmlNode* child = node->GetChildren(); child;) {
        wxXmlNode* next = child->GetNext();
        if (child->GetType() == wxXML_COMMENT_NODE || child->GetType() == wxXML_PI_NODE) {
            node->RemoveChild(child);
            delete child;
        } else {
            removeNotes(child);
        }
        child = next;
    }
}

TEST_F(LayoutReaderTest, TheTreeIsTheOneTheToolkitsReaderMakes) {
    // The second document mixes a non-ASCII byte under a declared ISO-8859-1 encoding,
    // whitespace-only lines, an entity, a character reference, CDATA between plain text, a comment
    // and a processing instruction.
    const std::string documents[] = {
        simhub::adminDocument(kTestDialog, "def buttonClicked(name) {\n  Log(name)\n}\n"),
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<resource>\n"
        "<object class=\"wxButton\" name=\"b\">\n  <label>\n\n   Caf\xe9 &amp; more\n </label>\n"
        "  <!-- a note -->\n  <tooltip>one<![CDATA[ <two> ]]>three</tooltip>\n"
        "  <?instruction here?>\n  <value>&#x41;&lt;b&gt;</value>\n</object>\n</resource>\n",
    };
    for (const std::string& document : documents) {
        LayoutReader reader{LayoutBounds()};
        ASSERT_TRUE(
            reader.read(reinterpret_cast<const unsigned char*>(document.data()), document.size()));
        const std::unique_ptr<wxXmlDocument> ours = reader.takeDocument();
        wxMemoryInputStream stream(document.data(), document.size());
        wxXmlDocument theirs;
        // The toolkit parses the same bytes, independently of the reader, to serve as the
        // reference tree.
        ASSERT_TRUE(theirs.Load(stream));
        // The toolkit keeps comments and instructions, which the loader
        // skips; they are taken out of its tree before comparing.
        removeNotes(theirs.GetRoot());
        expectSameTree(ours->GetRoot(), theirs.GetRoot(), "resource");
    }
}

// A long script on one line is read whole (and in time that grows with its
// length only).
TEST_F(LayoutReaderTest, AOneLineScriptOfAMegabyteIsReadWhole) {
    // "var x = 1" followed by 524288 copies of "+1": 9 + 1048576 bytes, all on one line.
    const std::string script = "var x = 1" + repeated("+1", 512 * 1024);
    const std::string document = simhub::adminDocument(kTestDialog, script);
    LayoutReader reader{LayoutBounds()};
    ASSERT_TRUE(
        reader.read(reinterpret_cast<const unsigned char*>(document.data()), document.size()));
    const std::unique_ptr<wxXmlDocument> tree = reader.takeDocument();
    // The script is looked for among the root's children by its name attribute, then compared byte
    // for byte with what was put in.
    const wxXmlNode* node = tree->GetRoot()->GetChildren();
    while (node && node->GetAttribute("name") != "script")
        node = node->GetNext();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetNodeContent().utf8_string(), script);
}

}  // namespace
