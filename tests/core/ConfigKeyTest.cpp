#include <gtest/gtest.h>

#include "core/ConfigKey.h"

namespace {

TEST(ConfigKeyComponent, OrdinaryNamesStayByteIdentical) {
    for (const char* name : {"VX02-Hub", "A1B2C3D4E5F6", "hub one", "eth0", "x.y", "name..dots"}) {
        EXPECT_EQ(configKeyComponent(name), wxString(name)) << name;
    }
    EXPECT_EQ(configKeyComponent(wxString::FromUTF8("Büro")), wxString::FromUTF8("Büro"));
}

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

}  // namespace
