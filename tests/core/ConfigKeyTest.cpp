/*
 * Checks the key helpers. configKeyComponent escapes a single name so that it can never hold a
 * slash or start with a dot. resolveConfigKey splits a key into groups, drops empty and "."
 * groups, applies "..", and keeps the last part as the entry unchanged. checkConfigKey and
 * checkConfigValue bound the lengths and reject a line break in a key.
 */
#include <gtest/gtest.h>

#include "core/ConfigKey.h"

namespace {

// Names with no slash, leading dot, percent sign or control character must come back unchanged.
// This holds for inner or doubled dots and for non-ASCII letters, so existing keys keep their
// meaning.
TEST(ConfigKeyComponent, OrdinaryNamesStayByteIdentical) {
    for (const char* name : {"VX02-Hub", "A1B2C3D4E5F6", "hub one", "eth0", "x.y", "name..dots"}) {
        EXPECT_EQ(configKeyComponent(name), wxString(name)) << name;
    }
    EXPECT_EQ(configKeyComponent(wxString::FromUTF8("Büro")), wxString::FromUTF8("Büro"));
}

// Worked case: in "../General/EncryptAll" only the leading dot becomes "%2E", because the second
// dot no longer leads, and each "/" becomes "%2F". "%" itself becomes "%25", so an escape sequence
// in a name cannot collide with an escaped character.
TEST(ConfigKeyComponent, NothingCanClimbOrEnterAnotherGroup) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"../General/EncryptAll", "%2E.%2FGeneral%2FEncryptAll"},
        {"../../Events/onClientBeforeBind.x", "%2E.%2F..%2FEvents%2FonClientBeforeBind.x"},
        {"..", "%2E."},
        {".", "%2E"},
        {"/abs", "%2Fabs"},
        {"100%", "100%25"},
        {"a\nb", "a%0Ab"},
    };
    for (const auto& c : cases) {
        const wxString key = configKeyComponent(c.in);
        EXPECT_EQ(key, wxString(c.out)) << c.in;
        EXPECT_FALSE(key.Contains("/")) << c.in;
        EXPECT_FALSE(key.StartsWith(".")) << c.in;
    }
    // Escaping is one-to-one: an escaped name never equals another name's key.
    EXPECT_NE(configKeyComponent("%2F"), configKeyComponent("/"));
}

// Only group parts are resolved. A trailing "." or ".." such as "/Events/.." is the entry and is
// kept literally. Climbing above the root of an absolute key is ignored and not flagged, while a
// relative key that climbs past its start, "rel/../../x", sets climbsAboveStart.
TEST(ResolveConfigKey, GroupPartsResolveAndTheEntryStaysAsItIs) {
    const struct {
        const char* key;
        const char* absolute;
        bool climbs;
    } cases[] = {
        {"/General/AutoFind", "/General/AutoFind", false},
        {"//General//./AutoFind", "/General/AutoFind", false},
        {"/a/./b/x", "/a/b/x", false},
        {"/a/../../b/x", "/b/x", false},  // one above the root is ignored
        {"/Events/..", "/Events/..", false},
        {"/Events/.", "/Events/.", false},
        {"/x/.y/..z/e", "/x/.y/..z/e", false},
        {"/Events/", "/Events/", false},
        {"/", "/", false},
        {"rel/x", "/rel/x", false},
        {"rel/../../x", "/x", true},
        {"x", "/x", false},
    };
    for (const auto& c : cases) {
        const ConfigKeyPath path = resolveConfigKey(c.key);
        EXPECT_EQ(path.absoluteKey(), wxString(c.absolute)) << c.key;
        EXPECT_EQ(path.climbsAboveStart, c.climbs) << c.key;
        for (const wxString& group : path.groups) {
            EXPECT_FALSE(group.empty() || group == "." || group == "..") << c.key;
        }
    }
}

// Both limits are inclusive: exactly 1024 key characters or 65536 value characters pass, and one
// more is rejected with its own message.
TEST(CheckConfigKey, KeysAndValuesAreBounded) {
    EXPECT_TRUE(checkConfigKey(wxString('k', kMaxConfigKeyLength)).ok());
    EXPECT_EQ(checkConfigKey(wxString('k', kMaxConfigKeyLength + 1)).error(),
              "Configuration key longer than 1024 characters");
    EXPECT_EQ(checkConfigKey("/a/b\nc").error(), "Invalid configuration key");
    EXPECT_TRUE(checkConfigValue(wxString('v', kMaxConfigValueLength)).ok());
    EXPECT_EQ(checkConfigValue(wxString('v', kMaxConfigValueLength + 1)).error(),
              "Configuration value longer than 65536 characters");
}

}  // namespace
