// The files built into the executable: the language table's shape, the window
// layout and the icons.

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/Language.h"
#include "core/LanguageTable.h"

namespace {

// This is the section order of language.txt. The format test expects each section header to be the
// next code here, and the shape test expects the sections in this order, with EN-US first as the
// English reference.
const char* const LANGUAGES[] = {"EN-US", "ZH-CN", "FR-FR", "RU-RU", "DE-DE", "IT-IT", "ES-AR"};

// The bytes of a one-character-per-byte resource text.
std::string bytesOf(const wxString& text) {
    std::string bytes;
    for (wxUniChar c : text) {
        // Each character must fit in one byte; only its low byte is kept.
        EXPECT_LT(c.GetValue(), 256u);
        bytes += static_cast<char>(c.GetValue());
    }
    return bytes;
}

// Reads four bytes starting at `at` as a big-endian number, the way PNG stores sizes; bytes 00 00
// 00 10 give 16.
uint32_t bigEndian32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Lists the printf conversions of a text in order, without the literal %%. For example "%d Hub
// active, %d total" gives {"%d", "%d"}.
std::vector<std::string> conversionsOf(const wxString& text) {
    // The pattern covers flags, width, precision, length modifier and the conversion letter. %%
    // matches too, so that its second % is never read as the start of another conversion.
    static const std::regex conversion(
        "%[-+ #0]*[0-9]*(\\.[0-9]+)?(hh|h|ll|l|L|z|j|t)?[diouxXeEfgGcspn%]");
    const std::string utf8 = text.ToStdString(wxConvUTF8);
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(utf8.begin(), utf8.end(), conversion);
         it != std::sregex_iterator(); ++it) {
        if (it->str() != "%%")
            found.push_back(it->str());
    }
    return found;
}

TEST(BuiltInResources, UnknownNamesAreEmptyAndImagesKeepTheirBytes) {
    // Lookups are exact: a name differing only in case, or an empty name, gives an empty text.
    EXPECT_TRUE(getResource("no-such-file.png").empty());
    EXPECT_TRUE(getResource("USB.PNG").empty());
    EXPECT_TRUE(getResource("").empty());

    const std::string png = bytesOf(getResource("usb.png"));
    // Leaves room for the 8-byte signature, the 25-byte IHDR chunk and the 12-byte IEND chunk.
    ASSERT_GT(png.size(), 8u + 25u + 12u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // The whole file, zero bytes included: it ends with the IEND chunk.
    EXPECT_EQ(png.substr(png.size() - 12), std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12));
}

TEST(BuiltInResources, EveryIconIsBuiltInWithItsSizeAndColourType) {
    // These are PNG colour type codes.
    const int RGBA = 6, GREY_ALPHA = 4;
    const struct {
        const char* name;
        uint32_t size;
        int colourType;
    } icons[] = {
        {"audio.png", 16, RGBA},          {"bluetooth.png", 16, RGBA},
        {"bullet_green.png", 16, RGBA},   {"bullet_orange.png", 16, RGBA},
        {"bullet_red.png", 16, RGBA},     {"connect.png", 16, RGBA},
        {"group.png", 16, RGBA},          {"iphone.png", 16, RGBA},
        {"keyboard.png", 16, RGBA},       {"lock-green.png", 16, RGBA},
        {"lock_yellow.png", 16, RGBA},    {"mass_storage.png", 16, GREY_ALPHA},
        {"monitor_link.png", 16, RGBA},   {"mouse.png", 16, RGBA},
        {"printer.png", 16, RGBA},        {"question.png", 16, RGBA},
        {"red-cross.png", 16, RGBA},      {"smartcard.png", 16, RGBA},
        {"webcam.png", 16, RGBA},         {"sign-error-icon.png", 24, RGBA},
        {"sign-info-icon.png", 24, RGBA}, {"sign-warning-icon.png", 24, RGBA},
        {"info-icon-48.png", 48, RGBA},   {"question-mark-48.png", 48, RGBA},
        {"usb.png", 128, RGBA},           {"usb_vert1.png", 128, RGBA},
        {"usb_vert2.png", 128, RGBA},     {"usb_vert3.png", 128, RGBA},
        {"usb-linux-1.png", 128, RGBA},   {"usb-linux-2.png", 128, RGBA},
        {"usb-linux-3.png", 128, RGBA},   {"usb-linux-4.png", 128, RGBA},
        {"usb-linux-5.png", 128, RGBA},   {"usb-linux-6.png", 128, RGBA},
        {"usb-linux-7.png", 128, RGBA},
    };
    for (const auto& icon : icons) {
        const std::string png = bytesOf(getResource(icon.name));
        // 33 bytes are the signature plus the whole IHDR chunk, enough to cover every byte read
        // below.
        ASSERT_GE(png.size(), 33u) << icon.name;
        EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << icon.name;
        // IHDR follows the 4-byte chunk length at offset 8. Width is at 16 and height at 20, and
        // both must equal the icon's square size.
        EXPECT_EQ(png.substr(12, 4), "IHDR") << icon.name;
        EXPECT_EQ(bigEndian32(png, 16), icon.size) << icon.name;
        EXPECT_EQ(bigEndian32(png, 20), icon.size) << icon.name;
        // Every icon has 8 bits per channel.
        EXPECT_EQ(png[24], 8) << icon.name << ": bit depth";
        EXPECT_EQ(png[25], icon.colourType) << icon.name << ": colour type";
    }
}

TEST(BuiltInResources, LanguageTableHasItsFormat) {
    const wxString text = getResource("language.txt");
    ASSERT_FALSE(text.empty());
    ASSERT_TRUE(text.EndsWith("\n\n"));  // last line ended, last section closed

    // An entry is a key of capitals, digits and underscores, then one or more tabs, optional
    // spaces and =, with everything after captured as the text.
    static const std::regex entry("[A-Z0-9_]+\t+ *=(.*)");
    const std::string utf8 = text.ToStdString(wxConvUTF8);
    size_t section = 0;
    bool inSection = false;
    size_t start = 0, lineNumber = 0;
    // Reads the text line by line. Outside a section a line must be the next language code;
    // inside, an empty line closes the section and any other line must be an entry. The EndsWith
    // check guarantees that find always meets a line break, so start never wraps around.
    while (start < utf8.size()) {
        const size_t end = utf8.find('\n', start);
        const std::string line = utf8.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!inSection) {
            // Stops before reading past LANGUAGES when the table has more sections than codes.
            ASSERT_LT(section, std::size(LANGUAGES)) << "line " << lineNumber;
            EXPECT_EQ(line, LANGUAGES[section]) << "line " << lineNumber;
            inSection = true;
        } else if (line.empty()) {
            inSection = false;
            ++section;
        } else {
            std::smatch match;
            ASSERT_TRUE(std::regex_match(line, match, entry))
                << "line " << lineNumber << ": " << line;
            const std::string value = match[1];
            // Lookups keep blanks and translations trim them: texts have none
            // at their ends, so both agree.
            ASSERT_FALSE(value.empty()) << "line " << lineNumber;
            // The text's first non-blank must be at index 0 and its last at the final index.
            EXPECT_EQ(value.find_first_not_of(" \t"), 0u) << "line " << lineNumber;
            EXPECT_EQ(value.find_last_not_of(" \t"), value.size() - 1) << "line " << lineNumber;
        }
    }
    // Every language must have had its section closed.
    EXPECT_EQ(section, std::size(LANGUAGES));
}

// Keys the program's code looks up, with their English texts (placeholders
// included, a line break where the table holds backslash-n).
struct KeyText {
    const char* key;
    const char* text;
};
// The last test compares these texts exactly with the EN-US section, so the two must change
// together.
const KeyText CODE_KEYS[] = {
    {"ERROR_USING_DEVICE", "There was an error using this device.\n%s"},
    {"ERROR_USING_GROUP", "There was an error using this group.\n%s"},
    {"GROUP_NOT_OWNED", "You do not own the group containing this device."},
    {"NOT_AUTHORIZED", "You are not authorized to access this device."},
    {"NOT_AUTHORIZED_GROUP", "You are not authorized to access this group."},
    {"UNAUTHORIZED_AUTO_USE_HUB_DEVICE",
     "Note, you are auto-using hub '%s' but you are not authorized to use attached device '%s'"},
    {"UNAUTHORIZED_AUTO_USE_HUB_GROUP",
     "Note, you are auto-using hub '%s' but you are not authorized to use group %d"},
    {"IGNORE_DEVICE_QUESTION",
     "Ignore all devices with VendorId/ProductId of 0x%04x/0x%04x on this hub?"},
    {"INSTALL_SERVICE_BUSY_USING_MSG",
     "You must stop using all USB devices before installing the Manager as a service"},
    {"QUIT_WHILE_USING_MSG",
     "You are currently using USB devices.\n\nAre you sure you want to quit?"},
    {"LOGFILE_OPEN_ERROR_MSG", "The log file %s cannot be opened (%d)"},
    {"LOG_REDIRECTED_MSG", "This log has been redirected to %s"},
    {"GET_SSL_PASSWORD", "Enter the SSL certificate password:"},
    {"ENTER_PASSWORD", "Please enter the password to use this device"},
    {"TREE_ROOT_LABEL", "Varnexa Hubs"},
    {"IN_USE_BY_YOU", "(In use by you)"},
    {"IN_USE_ELSEWHERE", "(In use elsewhere)"},
    {"IN_USE_BY_AT", "(In use by %s at %s)"},
    {"YOU_ARE_USING_THIS_DEVICE", "You are using this device"},
    {"DEVICE_INUSE_ELSEWHERE", "This device is in use elsewhere"},
    {"NO_ONE_IS_USING_THIS_DEVICE", "No one is using this device"},
    {"YOU_ARE_USING_THIS_GROUP", "You are using this group"},
    {"GROUP_INUSE_ELSEWHERE", "This group is in use elsewhere"},
    {"NO_ONE_IS_USING_THIS_GROUP", "No one is using this group"},
    {"SHOW_MENU_ITEM", "Show"},
    {"EXIT_MENU_ITEM", "Exit"},
    {"USE_DEVICES_ON_HUB_MENU_ITEM", "Use All on this Hub"},
    {"HOTKEYS_EVENT_HANDLER_MENU_ITEM", "Hot-Keys..."},
    {"CONNECT_ONCE_GROUP_MENUITEM", "Connect to Group"},
    {"DEVICE_IN_USE_MENU_ITEM", "In use elsewhere..."},
    {"STOP_USING_MENU_ITEM", "Disconnect from Device"},
    {"USE_MENU_ITEM", "Connect to Device"},
    {"DISCONNECT_GROUP_MENUITEM", "Disconnect from Group"},
    {"GROUP_IN_USE_MENU_ITEM", "In use elsewhere..."},
    {"ENABLE_AUTOCONNECT_GROUP_MENUITEM", "Enable Auto Connect"},
    {"DISABLE_AUTOCONNECT_GROUP_MENUITEM", "Disable Auto Connect"},
    {"RENAME_SERVER_MSG", "Please enter a local name for this USB Hub"},
    {"RENAME_GROUP_MSG", "Please enter a local name for this group"},
    {"PLEASE_ENTER_NICKNAME_FOR_DEVICE", "Please enter a local name for this device"},
    {"PLEASE_SELECT_BEFORE_DELETE",
     "Please select an item from the list before clicking the Remove button."},
    {"STATISTICS_BUTTON_LABEL", "Statistics"},
    {"LATENCY_GRAPH_TITLE", "Latency (Low & Consistent is best)"},
    {"LATENCY_NOW", "Now"},
    {"LATENCY_NSEC_AGO", "%d sec ago"},
    {"HIDE_HUB_IN_USE_QUESTION", "Devices of this hub are in use.\n\nHide the hub anyway?"},
    {"REMOVE_HUB_IN_USE_QUESTION", "Devices of this hub are in use.\n\nRemove the hub anyway?"},
    {"CLIENT_ID_EMPTY_MSG", "The Client ID must not be empty."},
    {"NUMBER_OUT_OF_RANGE_MSG", "Please enter a whole number from %d to %d."},
    {"HUB_ID_NOT_REMOVABLE_MSG", "The entry %s cannot be removed from the stored list."},
    {"YES_BUTTON_LABEL", "_Yes"},
    {"NO_BUTTON_LABEL", "_No"},
    {"READY_STATUS", "Ready"},
    {"WORKING_STATUS", "Working..."},
    {"NO_HUBS_STATUS", "No hub(s) found"},
    {"HUB_ACTIVE_STATUS", "%d Hub active, %d total"},
    {"HUBS_ACTIVE_STATUS", "%d Hubs active, %d total"},
    {"ADD_KNOWN_HUB_DIALOG_TITLE", "Add Known Hub"},
    {"ADD_HIDDEN_HUB_DIALOG_TITLE", "Add Hiden Hub"},
    {"HUB_ADDRESS_LABEL", "Hub Address"},
    {"HUB_PORT_LABEL", "Hub TCP Port (most systems should leave at default)"},
    {"HUB_PORT_TIP", "1 to 65535; empty for the default port"},
    {"ADVANCED_BUTTON_LABEL", "_Advanced"},
    {"STANDARD_BUTTON_LABEL", "_Standard"},
    {"HUB_ADDRESS_PORT_INVALID_MSG",
     "The port in the address %s is not a whole number from 1 to 65535."},
    {"HUB_ADDRESS_EMPTY_MSG", "Please enter the hub's address."},
    {"HUB_ADDRESS_INVALID_MSG",
     "%s is not a hub address. Enter an IP address or a host name made of the letters a to z, "
     "digits, \"-\" and \".\"."},
    {"HUB_PORT_INVALID_MSG",
     "The port %s is not a whole number from 1 to 65535. Leave it empty for the default port."},
    {"HUB_PORT_TWICE_MSG",
     "The address names port %d and the port field port %d. Give the port in one place only."},
};

// The bytes of the layout as built in.
std::string layoutBytes() {
    return bytesOf(getResource("UserInterface.xrc"));
}

// Every word of the layout's texts (labels, titles, tooltips, help texts)
// that has the shape of a key.
std::set<std::string> keyLikeWords(const std::string& texts) {
    // A key starts with a capital and contains at least one underscore, so plain capitalised words
    // such as OK or USB are not taken as keys.
    static const std::regex word("[A-Za-z0-9_]+");
    static const std::regex keyShape("[A-Z][A-Z0-9]*(_[A-Z0-9]+)+");
    std::set<std::string> words;
    for (auto it = std::sregex_iterator(texts.begin(), texts.end(), word);
         it != std::sregex_iterator(); ++it) {
        if (std::regex_match(it->str(), keyShape))
            words.insert(it->str());
    }
    return words;
}

// Joins the text of every label, title, tooltip and help element at any depth, one per line, by
// walking siblings and recursing into the children of each.
std::string layoutTexts(const tinyxml2::XMLElement* element) {
    static const std::set<std::string> textTags = {"label", "title", "tooltip", "help"};
    std::string texts;
    for (; element != nullptr; element = element->NextSiblingElement()) {
        if (textTags.count(element->Name()) && element->GetText()) {
            texts += element->GetText();
            texts += '\n';
        }
        texts += layoutTexts(element->FirstChildElement());
    }
    return texts;
}

// Collects every name attribute at any depth, in document order.
void collectNames(const tinyxml2::XMLElement* element, std::vector<std::string>* names) {
    for (; element != nullptr; element = element->NextSiblingElement()) {
        if (const char* n = element->Attribute("name"))
            names->push_back(n);
        collectNames(element->FirstChildElement(), names);
    }
}

// The layout's one key without a text: its menu item shows the key as written
// until a popup gives it a label.
const char* const UNTRANSLATED_KEY = "AUTOCONNECT_GROUP_MENUITEM";

// The set drops repeats, so comparing its size with the entry count finds a key written twice.
std::set<wxString> keysOf(const LanguageTable::Section& section) {
    std::set<wxString> keys;
    for (const auto& entry : section.entries)
        keys.insert(entry.key);
    return keys;
}

TEST(BuiltInResources, LanguageTableHasItsShape) {
    const LanguageTable table(getResource("language.txt"));
    const auto& sections = table.sections();
    ASSERT_EQ(sections.size(), std::size(LANGUAGES));
    std::set<wxString> all;
    for (size_t i = 0; i < sections.size(); ++i) {
        EXPECT_EQ(sections[i].code, LANGUAGES[i]);
        const std::set<wxString> keys = keysOf(sections[i]);
        EXPECT_EQ(keys.size(), sections[i].entries.size()) << sections[i].code << ": a key twice";
        all.insert(keys.begin(), keys.end());
        if (i == 0) {
            // These counts fix the table's shape: 203 English entries, 172 to 182 in each other
            // language, and 213 distinct keys over all sections. Adding or removing entries means
            // updating them.
            EXPECT_EQ(sections[i].entries.size(), 203u);
        } else {
            EXPECT_GE(sections[i].entries.size(), 172u) << sections[i].code;
            EXPECT_LE(sections[i].entries.size(), 182u) << sections[i].code;
        }
    }
    EXPECT_EQ(all.size(), 213u);

    // What the program shows is in every language.
    tinyxml2::XMLDocument layout;
    const std::string xrc = layoutBytes();
    ASSERT_EQ(layout.Parse(xrc.c_str(), xrc.size()), tinyxml2::XML_SUCCESS);
    // Every section must hold the keys the layout shows and those the code looks up. The
    // untranslated key must appear in the layout exactly once and in no section.
    std::set<std::string> used = keyLikeWords(layoutTexts(layout.RootElement()));
    EXPECT_EQ(used.count(UNTRANSLATED_KEY), 1u);
    used.erase(UNTRANSLATED_KEY);
    for (const auto& k : CODE_KEYS)
        used.insert(k.key);
    for (const auto& section : sections) {
        const std::set<wxString> keys = keysOf(section);
        for (const auto& key : used)
            EXPECT_EQ(keys.count(key), 1u) << section.code << " lacks " << key;
        EXPECT_EQ(keys.count(UNTRANSLATED_KEY), 0u) << section.code;
    }

    // A text has the same printf conversions in every section that has it.
    std::map<wxString, std::vector<std::string>> conversions;
    for (const auto& section : sections) {
        for (const auto& entry : section.entries) {
            // emplace keeps the first list stored for a key, which is English's for any key
            // English has. Every section is then compared with that list.
            const auto found = conversions.emplace(entry.key, conversionsOf(entry.text));
            EXPECT_EQ(conversionsOf(entry.text), found.first->second)
                << section.code << " " << entry.key;
        }
    }
}

// Replacing keys one after the other, each wherever it stands, gives the same
// text as replacing whole keys only when a key that is part of another comes
// after it: so the table keeps that order.
TEST(BuiltInResources, KeysThatArePartOfOtherKeysComeAfterThem) {
    const LanguageTable table(getResource("language.txt"));
    for (const auto& section : table.sections()) {
        const auto& entries = section.entries;
        for (size_t a = 0; a < entries.size(); ++a) {
            for (size_t b = 0; b < a; ++b) {
                // No earlier key may occur inside a later one. For example, a key ABC_DEF listed
                // after ABC would already have been partly replaced by ABC's text.
                EXPECT_EQ(entries[a].key.Find(entries[b].key), wxNOT_FOUND)
                    << section.code << ": " << entries[b].key << " comes before " << entries[a].key
                    << ", which holds it";
            }
        }
    }
}

// Removing a known hub and hiding a hub, each while its devices are in use,
// are asked in texts of their own in every language, each section's own.
TEST(BuiltInResources, RemovingAndHidingAHubInUseAreAskedApartInEveryLanguage) {
    const LanguageTable table(getResource("language.txt"));
    // Returns the entry's text, or an empty string when the section lacks the key, which the empty
    // checks below then catch.
    const auto textIn = [](const LanguageTable::Section& section, const char* key) {
        for (const auto& entry : section.entries) {
            if (entry.key == key)
                return wxString(entry.text);
        }
        return wxString();
    };
    const auto& sections = table.sections();
    ASSERT_EQ(sections.size(), std::size(LANGUAGES));
    const wxString english = textIn(sections[0], "REMOVE_HUB_IN_USE_QUESTION");
    for (const auto& section : sections) {
        const wxString remove = textIn(section, "REMOVE_HUB_IN_USE_QUESTION");
        const wxString hide = textIn(section, "HIDE_HUB_IN_USE_QUESTION");
        EXPECT_FALSE(remove.empty()) << section.code;
        EXPECT_FALSE(hide.empty()) << section.code;
        EXPECT_NE(remove, hide) << section.code;
        // Only the other sections must differ from English, so an English text copied into them
        // counts as not translated.
        if (section.code != "EN-US") {
            EXPECT_NE(remove, english) << section.code << ": not translated";
        }
    }
}

TEST(BuiltInResources, KeysTheProgramLooksUpHaveTheirEnglishTexts) {
    const LanguageTable table(getResource("language.txt"));
    for (const auto& k : CODE_KEYS) {
        // The expected text is read as UTF-8, matching the table's EN-US lookup.
        EXPECT_EQ(table.lookup("EN-US", k.key), wxString::FromUTF8(k.text)) << k.key;
    }
}

// Escapes the five XML special characters so that a text placed into the layout keeps it
// parseable. All other bytes, UTF-8 included, pass through unchanged.
std::string xmlEscaped(const wxString& text) {
    std::string out;
    for (char c : text.ToStdString(wxConvUTF8)) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Each key of the section in table order, replaced wherever it stands.
std::string replacedInTableOrder(const LanguageTable::Section& section, std::string text) {
    // Each value is trimmed at both ends and escaped, then every occurrence of the key is
    // replaced. The search resumes after the inserted value, so a value containing its own key is
    // not replaced again.
    for (const auto& entry : section.entries) {
        const std::string key = entry.key.ToStdString();
        const std::string value = xmlEscaped(wxString(entry.text).Trim(true).Trim(false));
        for (size_t at = text.find(key); at != std::string::npos;
             at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    }
    return text;
}

TEST(BuiltInResources, WindowLayoutTranslatesIntoValidXmlInEveryLanguage) {
    const std::string xrc = layoutBytes();
    tinyxml2::XMLDocument original;
    ASSERT_EQ(original.Parse(xrc.c_str(), xrc.size()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* root = original.RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Name(), "resource");

    // Hub administration packages join the same resource set and look these
    // names up in all of it.
    std::vector<std::string> names;
    collectNames(root, &names);
    // Neither reserved name may be used anywhere in the layout.
    for (const char* reserved : {"mainDialog", "script"}) {
        EXPECT_EQ(std::count(names.begin(), names.end(), reserved), 0) << reserved;
    }
    // Top-level names are unique.
    std::set<std::string> topLevel;
    // insert's second is false for a repeat, so a top-level name used twice fails here.
    for (auto* e = root->FirstChildElement("object"); e; e = e->NextSiblingElement("object"))
        EXPECT_TRUE(topLevel.insert(e->Attribute("name")).second) << e->Attribute("name");

    const LanguageTable table(getResource("language.txt"));
    std::set<std::string> keys = keyLikeWords(layoutTexts(root));
    // The untranslated key is dropped, leaving only keys that must vanish after translation.
    keys.erase(UNTRANSLATED_KEY);
    ASSERT_FALSE(keys.empty());
    for (const auto& section : table.sections()) {
        // The layout bytes are read as UTF-8 and translated whole for each language.
        const std::string translated =
            table.translate(section.code, wxString(xrc.c_str(), wxConvUTF8))
                .ToStdString(wxConvUTF8);
        tinyxml2::XMLDocument document;
        EXPECT_EQ(document.Parse(translated.c_str(), translated.size()), tinyxml2::XML_SUCCESS)
            << section.code;
        for (const auto& key : keys)
            EXPECT_EQ(translated.find(key), std::string::npos) << section.code << ": " << key;
        // The untranslated key must pass through translation unchanged.
        EXPECT_NE(translated.find(UNTRANSLATED_KEY), std::string::npos);
        // The translation must equal the reference replacement in table order, with trimming and
        // escaping included.
        EXPECT_EQ(translated, replacedInTableOrder(section, xrc)) << section.code;
    }
}

}  // namespace
