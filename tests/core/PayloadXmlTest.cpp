/*
 * Pins the XML text form of the payload classes in four parts: the exact text serialize writes for
 * each class, round trips from serialize back through deserialize, the lenient forms deserialize
 * accepts, and the inputs it refuses without changing any field. Cases hold a Maker instead of a
 * payload, so each use builds a fresh object and one Maker can serve many cases. Expected texts
 * are UTF-8 literals turned into wxString by utf8 before comparing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "tests/core/RecordFields.h"

using namespace record_fields;

namespace {

using Maker = std::function<std::unique_ptr<SerializablePayload>()>;

// The setter is captured by value, so the returned Maker can be called any number of times, and
// each call gives a new default T with the setter applied. Without a setter the payload stays at
// its defaults.
template <class T>
Maker make(std::function<void(T&)> set = {}) {
    return [set] {
        auto payload = std::make_unique<T>();
        if (set)
            set(*payload);
        return std::unique_ptr<SerializablePayload>(std::move(payload));
    };
}

// Decodes the bytes as UTF-8 instead of through wxString's default narrow-string conversion, so
// non-ASCII literals compare the same on every locale.
wxString utf8(const char* text) {
    return wxString::FromUTF8(text);
}

// --- writing -------------------------------------------------------------

struct GoldenCase {
    const char* what;
    Maker payload;
    // Written into the eventId attribute. The latency case shows one class that writes no eventId
    // at all.
    int32_t eventId;
    const char* expected;  // UTF-8
};

// Every expected text has the same shape: an element named after the class, eventId first, then
// the fields in declared order, a self-closing tag and a trailing newline. Fields left at their
// defaults are still written, as the empty serverInterfaceName in the group auto-use case shows.
TEST(PayloadXml, SerializeWritesTheExactText) {
    const GoldenCase cases[] = {
        {"address and connection", make<QualifiedAddressPayload>([](auto& p) {
             p.address = 5;
             p.connectionId = 2;
         }),
         63, "<QualifiedAddressPayload eventId=\"63\" address=\"5\" connectionId=\"2\"/>\n"},
        {"widest values", make<QualifiedAddressPayload>([](auto& p) {
             // The largest 32-bit unsigned value is written as an unsigned decimal, while eventId
             // -1 stays signed.
             p.address = 4294967295u;
             // The largest 16-bit value.
             p.connectionId = 65535;
         }),
         -1,
         "<QualifiedAddressPayload eventId=\"-1\" address=\"4294967295\" "
         "connectionId=\"65535\"/>\n"},
        {"group", make<QualifiedGroupPayload>([](auto& p) {
             p.group = 3;
             p.connectionId = 1;
         }),
         65, "<QualifiedGroupPayload eventId=\"65\" group=\"3\" connectionId=\"1\"/>\n"},
        {"the five XML specials become entities", make<AddressConnIdStringPayload>([](auto& p) {
             p.address = 1201;
             p.connectionId = 7;
             // Holds each of the five XML specials once. The expected text shows each one replaced
             // by its named entity.
             p.string = "a&b<c>\"d'e";
         }),
         30,
         "<AddressConnIdStringPayload eventId=\"30\" address=\"1201\" connectionId=\"7\" "
         "string=\"a&amp;b&lt;c&gt;&quot;d&apos;e\"/>\n"},
        {"vendor and product", make<IgnoreDevicePayload>([](auto& p) {
             p.idVendor = 1027;
             p.idProduct = 24577;
             p.connectionId = 3;
         }),
         79,
         "<IgnoreDevicePayload eventId=\"79\" idVendor=\"1027\" idProduct=\"24577\" "
         "connectionId=\"3\"/>\n"},
        {"device auto-use with UTF-8 text", make<ToggleAutoUsePayload>([](auto& p) {
             p.serverSerial = "VX02-1234";
             // The expected text holds the same raw UTF-8 bytes, so non-ASCII text is written as
             // is, not as character references.
             p.serverName = utf8("B\xc3\xbcro-Hub");
             p.serverInterfaceName = "eth0";
             p.idProduct = 24577;
             p.idVendor = 1027;
             p.address = 1201;
             p.connectionId = 4;
             p.state = 2;
         }),
         54,
         "<ToggleAutoUsePayload eventId=\"54\" serverSerial=\"VX02-1234\" "
         "serverName=\"B\xc3\xbcro-Hub\" serverInterfaceName=\"eth0\" idProduct=\"24577\" "
         "idVendor=\"1027\" address=\"1201\" connectionId=\"4\" state=\"2\"/>\n"},
        {"group auto-use", make<ToggleAutoUseGroupPayload>([](auto& p) {
             p.serverSerial = "VX02-1234";
             p.serverName = "Lab";
             p.group = 3;
             p.connectionId = 4;
             p.state = 1;
         }),
         112,
         "<ToggleAutoUseGroupPayload eventId=\"112\" serverSerial=\"VX02-1234\" "
         "serverName=\"Lab\" serverInterfaceName=\"\" group=\"3\" connectionId=\"4\" "
         "state=\"1\"/>\n"},
        {"hub nickname", make<RenameServerPayload>([](auto& p) {
             p.hostnameColonPort = "192.168.1.20:18574";
             p.serverSerial = "VX02-1234";
             p.serverName = utf8("\xe6\x97\xa5\xe6\x9c\xac");
         }),
         117,
         "<RenameServerPayload eventId=\"117\" hostnameColonPort=\"192.168.1.20:18574\" "
         "serverSerial=\"VX02-1234\" serverName=\"\xe6\x97\xa5\xe6\x9c\xac\"/>\n"},
        {"empty text", make<StringPayload>(), 27, "<StringPayload eventId=\"27\" string=\"\"/>\n"},
        {"signed port", make<HostPortPayload>([](auto& p) {
             p.host = "hub.local";
             // A negative port is written with its sign.
             p.port = -1;
         }),
         25, "<HostPortPayload eventId=\"25\" host=\"hub.local\" port=\"-1\"/>\n"},
        {"no fields", make<EmptyPayload>(), 108, "<EmptyPayload eventId=\"108\"/>\n"},
        {"latency has six decimals and no message id",
         make<ConnectionLatencyStatisticPayload>([](auto& p) {
             p.connectionId = 2;
             // Expected as "1.500000": latency is written with six decimals.
             p.latency = 1.5f;
             p.connectionName = "Hub";
         }),
         99,
         "<ConnectionLatencyStatisticPayload connectionId=\"2\" latency=\"1.500000\" "
         "connectionName=\"Hub\"/>\n"},
    };
    for (const GoldenCase& c : cases) {
        // serialize is called once per case on a freshly made payload.
        EXPECT_EQ(c.payload()->serialize(c.eventId), utf8(c.expected)) << c.what;
    }
}

// --- reading what was written ----------------------------------------------

template <class T>
class PayloadRoundTrip : public ::testing::Test {};
using PayloadClasses =
    ::testing::Types<QualifiedAddressPayload, QualifiedGroupPayload, AddressConnIdStringPayload,
                     IgnoreDevicePayload, ToggleAutoUsePayload, ToggleAutoUseGroupPayload,
                     RenameServerPayload, StringPayload, HostPortPayload, EmptyPayload,
                     ConnectionLatencyStatisticPayload>;
// Includes ConnectionLatencyStatisticPayload, which the factory test leaves out, because only its
// XML text is tested here.
TYPED_TEST_SUITE(PayloadRoundTrip, PayloadClasses, ClassNames);

TYPED_TEST(PayloadRoundTrip, ReadingTheWrittenTextGivesEqualFields) {
    TypeParam written;
    // Seed 1 gives texts that hold the XML specials and non-ASCII characters, so the round trip
    // exercises escaping and UTF-8 in both directions.
    fill(written, 1);
    const wxString text = written.serialize(63);
    // The space after the name shows that attributes follow. Every class shown writes at least one
    // attribute, EmptyPayload its eventId.
    EXPECT_TRUE(text.StartsWith("<" + className<TypeParam>() + " ")) << text;

    TypeParam read;
    ASSERT_TRUE(read.deserialize(text)) << text;
    EXPECT_EQ(describe(read), describe(written)) << text;
}

TEST(PayloadXml, WidestValuesAndLineBreaksSurviveTheRoundTrip) {
    ToggleAutoUsePayload device;
    // Line feed and tab must come back unchanged through the attribute value.
    device.serverName = "line one\nline two\ttab";
    device.idProduct = 65535;
    device.idVendor = 65535;
    // The largest value for each of the 32-, 16- and 8-bit fields.
    device.address = 4294967295u;
    device.connectionId = 65535;
    device.state = 255;
    ToggleAutoUseGroupPayload group;
    // Here the group is 32 bits wide, unlike QualifiedGroupPayload's 8-bit group below.
    group.group = 4294967295u;
    QualifiedGroupPayload qualifiedGroup;
    qualifiedGroup.group = 255;
    HostPortPayload lowest;
    // Both ends of the signed 32-bit port.
    lowest.port = INT32_MIN;
    HostPortPayload highest;
    highest.port = INT32_MAX;
    ConnectionLatencyStatisticPayload latency;
    // A value whose six-decimal text reads back as the same float.
    latency.latency = 123.456001f;

    auto roundTrip = [](auto& payload) {
        std::decay_t<decltype(payload)> read;
        // Pre-filling with a different seed makes any field that deserialize fails to overwrite
        // show up as a difference.
        fill(read, 50);
        EXPECT_TRUE(read.deserialize(payload.serialize(1))) << className<decltype(read)>();
        EXPECT_EQ(describe(read), describe(payload)) << payload.serialize(1);
    };
    roundTrip(device);
    roundTrip(group);
    roundTrip(qualifiedGroup);
    roundTrip(lowest);
    roundTrip(highest);
    roundTrip(latency);
}

// --- reading what a local client sends --------------------------------------

struct ReadCase {
    const char* what;
    Maker payload;
    const char* text;      // UTF-8
    const char* expected;  // the payload written again for id 1, UTF-8
};

// The lenient reading forms: leading blanks and a sign everywhere, trailing
// text after the number where only the leading number counts, missing texts
// empty, any element name.
TEST(PayloadXml, DeserializeAcceptsTheDocumentedForms) {
    // Each expected text is the payload written again after reading, so it shows the value each
    // field took, e.g. " +7" becomes 7 and "12abc" becomes 12. Attributes with unknown names are
    // ignored, a missing string attribute overwrites "old" with empty, an XML declaration and an
    // end tag are both accepted, and each "\r\n" or lone "\r" becomes one "\n".
    const ReadCase cases[] = {
        {"leading blanks, sign, trailing text after a connection id",
         make<QualifiedAddressPayload>(),
         "<QualifiedAddressPayload eventId=\"63\" address=\" +7\" connectionId=\"12abc\"/>",
         "<QualifiedAddressPayload eventId=\"1\" address=\"7\" connectionId=\"12\"/>\n"},
        {"the element name is the caller's choice", make<QualifiedAddressPayload>(),
         "<HostPortPayload address=\"9\" connectionId=\"3\" host=\"x\"/>",
         "<QualifiedAddressPayload eventId=\"1\" address=\"9\" connectionId=\"3\"/>\n"},
        {"widest group", make<QualifiedGroupPayload>(),
         "<QualifiedGroupPayload group=\"255\" connectionId=\" 65535\"/>",
         "<QualifiedGroupPayload eventId=\"1\" group=\"255\" connectionId=\"65535\"/>\n"},
        {"missing text reads as empty",
         make<AddressConnIdStringPayload>([](auto& p) { p.string = "old"; }),
         "<AddressConnIdStringPayload address=\"1\" connectionId=\"2\"/>",
         "<AddressConnIdStringPayload eventId=\"1\" address=\"1\" connectionId=\"2\" "
         "string=\"\"/>\n"},
        {"entities and character references are resolved", make<StringPayload>(),
         "<StringPayload string=\"a&amp;b&lt;&gt;&quot;&apos;&#233;&#x4e2d;\"/>",
         "<StringPayload eventId=\"1\" "
         "string=\"a&amp;b&lt;&gt;&quot;&apos;\xc3\xa9\xe4\xb8\xad\"/>\n"},
        {"a carriage return becomes a line feed", make<StringPayload>(),
         "<StringPayload string=\"a\r\nb\rc\"/>",
         "<StringPayload eventId=\"1\" string=\"a\nb\nc\"/>\n"},
        {"negative port, trailing text", make<HostPortPayload>(),
         "<HostPortPayload host=\"hub\" port=\"-1 (default)\"/>",
         "<HostPortPayload eventId=\"1\" host=\"hub\" port=\"-1\"/>\n"},
        {"group auto-use takes the leading number", make<ToggleAutoUseGroupPayload>(),
         "<T group=\"4294967295x\" connectionId=\"1\" state=\"2\"/>",
         "<ToggleAutoUseGroupPayload eventId=\"1\" serverSerial=\"\" serverName=\"\" "
         "serverInterfaceName=\"\" group=\"4294967295\" connectionId=\"1\" state=\"2\"/>\n"},
        {"latency with leading blanks", make<ConnectionLatencyStatisticPayload>(),
         "<L connectionId=\"1\" latency=\" 2.25\" connectionName=\"Hub\"/>",
         "<ConnectionLatencyStatisticPayload connectionId=\"1\" latency=\"2.250000\" "
         "connectionName=\"Hub\"/>\n"},
        {"closed empty element", make<EmptyPayload>(), "<EmptyPayload eventId=\"108\"/>",
         "<EmptyPayload eventId=\"1\"/>\n"},
        {"element with an end tag", make<EmptyPayload>(),
         "<?xml version=\"1.0\"?>\n<EmptyPayload eventId=\"108\"></EmptyPayload>",
         "<EmptyPayload eventId=\"1\"/>\n"},
    };
    // A fresh payload per case, so a case never sees values left by the one before.
    for (const ReadCase& c : cases) {
        auto payload = c.payload();
        EXPECT_TRUE(payload->deserialize(utf8(c.text))) << c.what;
        EXPECT_EQ(payload->serialize(1), utf8(c.expected)) << c.what;
    }
}

// Filled with seed 1, so every field holds a value other than its default and a refusal that
// resets a field would still show.
template <class T>
Maker filled() {
    return make<T>([](T& payload) { fill(payload, 1); });
}

struct RefusalCase {
    const char* what;
    Maker payload;
    const char* text;
};

// Refused: nothing to read, a number that is missing or not a number, and a
// number that would have to be cut or wrapped to fit its field. The payload
// keeps every field it had.
TEST(PayloadXml, DeserializeRefusesAndLeavesTheFieldsUntouched) {
    // One Maker serves many cases, and each call makes a fresh filled payload.
    const Maker address = filled<QualifiedAddressPayload>();
    // The limits follow each field's width: address is 32-bit unsigned, connection id 16-bit,
    // QualifiedGroupPayload's group 8-bit, the group auto-use group 32-bit, the port signed
    // 32-bit, and latency must fit a float. Trailing text is refused for address and latency,
    // although the lenient cases accept it after a connection id or port. The other class's
    // element is refused for lacking address and connectionId, since element names are not
    // checked. A refused case with a valid string still leaves the string unwritten.
    const RefusalCase cases[] = {
        {"empty text", address, ""},
        {"blanks only", address, "  \n"},
        {"opening without its end", address,
         "<QualifiedAddressPayload eventId=\"63\" address=\"5\" connectionId=\"2\">"},
        {"unfinished tag", address, "<QualifiedAddressPayload address=\"5\" connectionId=\"2\""},
        {"mismatched end tag", address, "<a address=\"5\" connectionId=\"2\"></b>"},
        {"words, not XML", filled<StringPayload>(), "plain words"},
        {"comment only", address, "<!-- nothing here -->"},
        {"declaration only", address, "<?xml version=\"1.0\"?>"},
        {"another class's element", address,
         "<HostPortPayload eventId=\"25\" host=\"h\" port=\"1\"/>"},
        {"address missing", address, "<Q connectionId=\"2\"/>"},
        {"connection id missing", address, "<Q address=\"5\"/>"},
        {"empty address", address, "<Q address=\"\" connectionId=\"2\"/>"},
        {"address not a number", address, "<Q address=\"abc\" connectionId=\"2\"/>"},
        {"address with trailing text", address, "<Q address=\"12abc\" connectionId=\"2\"/>"},
        {"negative address", address, "<Q address=\"-1\" connectionId=\"2\"/>"},
        {"address above 32 bits", address, "<Q address=\"4294967296\" connectionId=\"2\"/>"},
        {"address beyond 64 bits", address,
         "<Q address=\"99999999999999999999999\" connectionId=\"2\"/>"},
        {"connection id not a number", address, "<Q address=\"5\" connectionId=\"x12\"/>"},
        {"connection id above 16 bits", address, "<Q address=\"5\" connectionId=\"65536\"/>"},
        {"negative connection id", address, "<Q address=\"5\" connectionId=\"-1\"/>"},
        {"group above 8 bits", filled<QualifiedGroupPayload>(),
         "<Q group=\"256\" connectionId=\"1\"/>"},
        {"group 300", filled<QualifiedGroupPayload>(), "<Q group=\"300\" connectionId=\"1\"/>"},
        {"negative group", filled<QualifiedGroupPayload>(), "<Q group=\"-1\" connectionId=\"1\"/>"},
        {"negative address with text", filled<AddressConnIdStringPayload>(),
         "<A address=\"-5\" connectionId=\"1\" string=\"nick\"/>"},
        {"vendor id above 16 bits", filled<IgnoreDevicePayload>(),
         "<I idVendor=\"70000\" idProduct=\"1\" connectionId=\"1\"/>"},
        {"state above 8 bits", filled<ToggleAutoUsePayload>(),
         "<T idProduct=\"1\" idVendor=\"1\" address=\"1\" connectionId=\"1\" state=\"256\"/>"},
        {"negative product id", filled<ToggleAutoUsePayload>(),
         "<T idProduct=\"-1\" idVendor=\"1\" address=\"1\" connectionId=\"1\" state=\"1\"/>"},
        {"group auto-use group above 32 bits", filled<ToggleAutoUseGroupPayload>(),
         "<T group=\"4294967296\" connectionId=\"1\" state=\"1\"/>"},
        {"port missing", filled<HostPortPayload>(), "<H host=\"hub\"/>"},
        {"port above 32 bits", filled<HostPortPayload>(), "<H host=\"hub\" port=\"2147483648\"/>"},
        {"port below 32 bits", filled<HostPortPayload>(), "<H host=\"hub\" port=\"-2147483649\"/>"},
        {"empty text for an empty payload", make<EmptyPayload>(), ""},
        {"empty payload without its end", make<EmptyPayload>(), "<EmptyPayload eventId=\"108\""},
        {"latency missing", filled<ConnectionLatencyStatisticPayload>(),
         "<L connectionId=\"1\" connectionName=\"Hub\"/>"},
        {"latency not a number", filled<ConnectionLatencyStatisticPayload>(),
         "<L connectionId=\"1\" latency=\"fast\"/>"},
        {"latency with trailing text", filled<ConnectionLatencyStatisticPayload>(),
         "<L connectionId=\"1\" latency=\"1.5ms\"/>"},
        {"latency beyond a float", filled<ConnectionLatencyStatisticPayload>(),
         "<L connectionId=\"1\" latency=\"1e39\"/>"},
    };
    for (const RefusalCase& c : cases) {
        auto payload = c.payload();
        // Text taken before and after the call, so a change to any field, even one partly read,
        // makes them differ.
        const wxString before = payload->serialize(1);
        EXPECT_FALSE(payload->deserialize(utf8(c.text))) << c.what;
        EXPECT_EQ(payload->serialize(1), before) << c.what;
    }
}

}  // namespace
