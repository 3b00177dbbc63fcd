// The files built into the executable: the language table's shape, the window
// layout and the icons.

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/Language.h"
#include "core/LanguageTable.h"

namespace {

const char* const LANGUAGES[] = {"EN-US", "ZH-CN", "FR-FR", "RU-RU", "DE-DE", "IT-IT", "ES-AR"};

// The bytes of a one-character-per-byte resource text.
std::string bytesOf(const wxString& text) {
    std::string bytes;
    for (wxUniChar c : text) {
        EXPECT_LT(c.GetValue(), 256u);
        bytes += static_cast<char>(c.GetValue());
    }
    return bytes;
}

uint32_t bigEndian32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::vector<std::string> conversionsOf(const wxString& text) {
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
    EXPECT_TRUE(getResource("no-such-file.png").empty());
    EXPECT_TRUE(getResource("USB.PNG").empty());
    EXPECT_TRUE(getResource("").empty());

    const std::string png = bytesOf(getResource("usb.png"));
    ASSERT_GT(png.size(), 8u + 25u + 12u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // The whole file, zero bytes included: it ends with the IEND chunk.
    EXPECT_EQ(png.substr(png.size() - 12), std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12));
}

TEST(BuiltInResources, EveryIconIsBuiltInWithItsSizeAndColourType) {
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
        ASSERT_GE(png.size(), 33u) << icon.name;
        EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << icon.name;
        EXPECT_EQ(png.substr(12, 4), "IHDR") << icon.name;
        EXPECT_EQ(bigEndian32(png, 16), icon.size) << icon.name;
        EXPECT_EQ(bigEndian32(png, 20), icon.size) << icon.name;
        EXPECT_EQ(png[24], 8) << icon.name << ": bit depth";
        EXPECT_EQ(png[25], icon.colourType) << icon.name << ": colour type";
    }
}

TEST(BuiltInResources, LanguageTableHasItsFormat) {
    const wxString text = getResource("language.txt");
    ASSERT_FALSE(text.empty());
    ASSERT_TRUE(text.EndsWith("\n\n"));  // last line ended, last section closed

    static const std::regex entry("[A-Z0-9_]+\t+ *=(.*)");
    const std::string utf8 = text.ToStdString(wxConvUTF8);
    size_t section = 0;
    bool inSection = false;
    size_t start = 0, lineNumber = 0;
    while (start < utf8.size()) {
        const size_t end = utf8.find('\n', start);
        const std::string line = utf8.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!inSection) {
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
            EXPECT_EQ(value.find_first_not_of(" \t"), 0u) << "line " << lineNumber;
            EXPECT_EQ(value.find_last_not_of(" \t"), value.size() - 1) << "line " << lineNumber;
        }
    }
    EXPECT_EQ(section, std::size(LANGUAGES));
}

TEST(BuiltInResources, EverySectionHasEveryKeyWithTheSameConversions) {
    const LanguageTable table(getResource("language.txt"));
    const auto& sections = table.sections();
    ASSERT_EQ(sections.size(), std::size(LANGUAGES));
    const auto& english = sections[0];
    std::set<wxString> englishKeys;
    for (const auto& entry : english.entries)
        englishKeys.insert(entry.key);

    for (size_t i = 0; i < sections.size(); ++i) {
        EXPECT_EQ(sections[i].code, LANGUAGES[i]);
        std::set<wxString> keys;
        for (const auto& entry : sections[i].entries) {
            keys.insert(entry.key);
            EXPECT_EQ(conversionsOf(entry.text), conversionsOf(table.lookup("EN-US", entry.key)))
                << sections[i].code << " " << entry.key;
        }
        EXPECT_EQ(keys, englishKeys) << sections[i].code;
        EXPECT_EQ(sections[i].entries.size(), englishKeys.size()) << sections[i].code;
    }
}

TEST(BuiltInResources, KeysTheProgramLooksUpHaveTheirEnglishTexts) {
    const LanguageTable table(getResource("language.txt"));
    const struct {
        const char* key;
        const char* text;
    } keys[] = {
        {"ERROR_USING_DEVICE", "There was an error using this device.\n%s"},
        {"ERROR_USING_GROUP", "There was an error using this group.\n%s"},
        {"GROUP_NOT_OWNED", "You do not own the group containing this device."},
        {"NOT_AUTHORIZED", "You are not authorized to access this device."},
        {"NOT_AUTHORIZED_GROUP", "You are not authorized to access this group."},
        {"UNAUTHORIZED_AUTO_USE_HUB_DEVICE",
         "Note, you are auto-using hub '%s' but you are not authorized to use attached device "
         "'%s'"},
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
        {"PLEASE_SELECT_BEFORE_DELETE",
         "Please select an item from the list before clicking the Remove button."},
        {"IN_USE_BY_AT", "(In use by %s at %s)"},
        {"USE_DEVICES_ON_HUB_MENU_ITEM", "Use All on this Hub"},
        {"LATENCY_GRAPH_TITLE", "Latency (Low & Consistent is best)"},
        {"LATENCY_NSEC_AGO", "%d sec ago"},
    };
    for (const auto& k : keys) {
        EXPECT_EQ(table.lookup("EN-US", k.key), k.text) << k.key;
    }
}

// Every text of the layout that looks like a key.
std::set<std::string> keyLikeWords(const std::string& xrc) {
    static const std::regex word("[A-Za-z0-9_]+");
    static const std::regex keyShape("[A-Z][A-Z0-9]*(_[A-Z0-9]+)+");
    std::set<std::string> words;
    for (auto it = std::sregex_iterator(xrc.begin(), xrc.end(), word); it != std::sregex_iterator();
         ++it) {
        if (std::regex_match(it->str(), keyShape))
            words.insert(it->str());
    }
    return words;
}

std::string labelTexts(const tinyxml2::XMLElement* element) {
    std::string texts;
    for (; element != nullptr; element = element->NextSiblingElement()) {
        const std::string tag = element->Name();
        if ((tag == "label" || tag == "title") && element->GetText()) {
            texts += element->GetText();
            texts += '\n';
        }
        texts += labelTexts(element->FirstChildElement());
    }
    return texts;
}

bool hasObject(const tinyxml2::XMLElement* element, const char* name) {
    for (; element != nullptr; element = element->NextSiblingElement()) {
        const char* n = element->Attribute("name");
        if (n != nullptr && std::string(n) == name)
            return true;
        if (hasObject(element->FirstChildElement(), name))
            return true;
    }
    return false;
}

TEST(BuiltInResources, WindowLayoutTranslatesIntoValidXmlInEveryLanguage) {
    const std::string xrc = bytesOf(getResource("UserInterface.xrc"));
    tinyxml2::XMLDocument original;
    ASSERT_EQ(original.Parse(xrc.c_str(), xrc.size()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* root = original.RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Name(), "resource");

    std::vector<std::string> names = {"mainFrame",  "treeCtrl",         "statusBar",
                                      "ID_MENUBAR", "menuLatencyGraph", "menuAlwaysOnTop"};
    for (int i = 0; i < 15; ++i) {
        names.push_back("paneTextL" + std::to_string(i));
        names.push_back("paneTextR" + std::to_string(i));
    }
    for (const auto& name : names)
        EXPECT_TRUE(hasObject(root, name.c_str())) << name;

    const LanguageTable table(getResource("language.txt"));
    const std::set<std::string> labelKeys = keyLikeWords(labelTexts(root->FirstChildElement()));
    EXPECT_FALSE(labelKeys.empty());
    for (const auto& key : labelKeys) {
        EXPECT_NE(table.lookup("EN-US", key), wxString(key)) << key << " is not in the table";
    }

    for (const char* language : LANGUAGES) {
        const std::string translated =
            table.translate(language, wxString(xrc.c_str(), wxConvISO8859_1))
                .ToStdString(wxConvUTF8);
        tinyxml2::XMLDocument document;
        EXPECT_EQ(document.Parse(translated.c_str(), translated.size()), tinyxml2::XML_SUCCESS)
            << language;
        for (const auto& key : labelKeys) {
            EXPECT_EQ(translated.find(key), std::string::npos) << language << ": " << key;
        }
    }
}

}  // namespace
