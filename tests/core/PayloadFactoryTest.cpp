/*
 * Checks that PayloadFactory creates each accepted payload class by its class name, that the new
 * payload starts at defaults, fills from that class's serialized text, and is received on the bus
 * as the same class with equal fields. Names outside the accepted set give null, including near
 * misses in case, spacing or suffix. Posting an outside class returns false and delivers nothing.
 */
#include <gtest/gtest.h>

#include <typeinfo>

#include "core/Bus.h"
#include "core/payloads/PayloadFactory.h"
#include "tests/core/RecordFields.h"
#include "tests/support/BusHarness.h"

using namespace record_fields;
using namespace testing_support;

namespace {

template <class T>
class AcceptedPayload : public ::testing::Test {};
using AcceptedClasses =
    ::testing::Types<QualifiedAddressPayload, QualifiedGroupPayload, StringPayload,
                     IgnoreDevicePayload, AddressConnIdStringPayload, ToggleAutoUsePayload,
                     ToggleAutoUseGroupPayload, RenameServerPayload, HostPortPayload, EmptyPayload>;
// ClassNames names each typed instance after its class instead of an index.
TYPED_TEST_SUITE(AcceptedPayload, AcceptedClasses, ClassNames);

// The way of "EVT,": the element name chooses the class, the text fills it,
// and the handler of the id reads it back as that class.
TYPED_TEST(AcceptedPayload, IsMadeByNameFilledFromItsTextAndPostedAsItsClass) {
    TypeParam sent;
    fill(sent, 3);
    // className gives the bare class name, e.g. "QualifiedAddressPayload", which is the name the
    // factory is asked for.
    auto payload = PayloadFactory::create(className<TypeParam>());
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(typeid(*payload), typeid(TypeParam));
    TypeParam fresh;
    // Both sides are written with the same id 1, so equal text means the created payload holds
    // exactly the default fields.
    EXPECT_EQ(payload->serialize(1), fresh.serialize(1));  // default-constructed
    ASSERT_TRUE(payload->deserialize(sent.serialize(EVT_USE_GROUP)));

    // The recorder is set up before posting so it is listening when the message arrives.
    MessageRecorder recorder({EVT_USE_GROUP});
    EXPECT_TRUE(PayloadFactory::post(EVT_USE_GROUP, *payload));
    // Delivery is checked only after pending bus work is pumped.
    pumpPending();
    auto received = recorder.payloads<TypeParam>(EVT_USE_GROUP);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(describe(received[0]), describe(sent));
}

TEST(PayloadFactoryTest, OtherNamesMakeNothing) {
    // These are existing classes outside the accepted set, an empty name, and accepted names
    // changed by case, a trailing blank or an extra suffix.
    const char* names[] = {"ConnectionLatencyStatisticPayload",
                           "SerializablePayload",
                           "DeviceEvent",
                           "StartServerAdminPayload",
                           "",
                           "qualifiedAddressPayload",
                           "QualifiedAddressPayload ",
                           "QualifiedAddressPayloadX"};
    for (const char* name : names)
        EXPECT_EQ(PayloadFactory::create(name), nullptr) << name;
}

TEST(PayloadFactoryTest, PostsNoClassOutsideTheAcceptedOnes) {
    MessageRecorder recorder({EVT_CONNECTION_LATENCY_STATISTIC});
    ConnectionLatencyStatisticPayload sample;
    // The return value alone reports the refusal, and the count below confirms nothing reached the
    // bus.
    EXPECT_FALSE(PayloadFactory::post(EVT_CONNECTION_LATENCY_STATISTIC, sample));
    pumpPending();
    EXPECT_EQ(recorder.count(EVT_CONNECTION_LATENCY_STATISTIC), 0u);
}

}  // namespace
