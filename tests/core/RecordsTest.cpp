/*
 * Checks that every bus value class behaves as an independent value: defaults are empty, zero or
 * false, and a copy, an assignment or a posted message carries every field without sharing storage
 * with its source. The typed suites rely on the record_fields helpers: fill sets fields from a
 * seed, describe turns a record into field texts that compare by value, storage lists the
 * addresses a record owns, change alters every field, and walk visits each member. Later tests pin
 * down the fields a copy shares or passes on rather than duplicates: lookup pointers, handed-over
 * objects, password rendezvous and the control channel's sync pointer. Messages travel through
 * postMessage and are delivered by the harness's pumpPending, pumpUntil and MessageRecorder.
 */
#include <gtest/gtest.h>
#include <wx/log.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <type_traits>

#include "core/Bus.h"
#include "core/records/GetPasswordPayload.h"
#include "core/records/HandedOver.h"
#include "core/records/IPCRequestPayload.h"
#include "core/records/LogItemEvent.h"
#include "core/records/LookupStateChangePayload.h"
#include "tests/core/RecordFields.h"
#include "tests/support/BusHarness.h"

using namespace record_fields;
using namespace testing_support;

namespace {

// Every value class of the bus: the records and the payloads with an XML form.
using ValueClasses = ::testing::Types<
    ConnectionEvent, DeviceEvent, GroupEvent, BindAckEvent, UnbindAckEvent, GroupBindAckEvent,
    GroupUnbindAckEvent, ServerConfigChangedEvent, MessageBoxEvent, LookupStateControlEvent,
    PortPowerControlPayload, RequestDevicePasswordPayload, AppExitRequestPayload,
    ClearAutoUsePayload, SetDebugLevelPayload, StartServerAdminPayload, EncryptedRequest,
    RemoteExecResponse, QualifiedAddressPayload, QualifiedGroupPayload, AddressConnIdStringPayload,
    IgnoreDevicePayload, ToggleAutoUsePayload, ToggleAutoUseGroupPayload, RenameServerPayload,
    StringPayload, HostPortPayload, EmptyPayload, ConnectionLatencyStatisticPayload>;

// Empty fixture: TYPED_TEST_SUITE runs each typed test once per class in ValueClasses, and
// ClassNames names each run.
template <class R>
class ValueCopy : public ::testing::Test {};
TYPED_TEST_SUITE(ValueCopy, ValueClasses, ClassNames);

// Adds one failure for each address in a that also occurs in b, so any storage reachable from both
// records is reported, not just the first.
void expectNoSharedStorage(const std::vector<const void*>& a, const std::vector<const void*>& b) {
    for (const void* p : a)
        EXPECT_EQ(std::count(b.begin(), b.end(), p), 0) << "shared storage";
}

TYPED_TEST(ValueCopy, DefaultIsEmptyZeroAndFalse) {
    TypeParam record;
    EXPECT_TRUE(allDefault(record));
}

// After change(copy), the original must keep its fields and the copy must differ from them; the
// second check is skipped when the description is empty, because then no change can show.
TYPED_TEST(ValueCopy, CopyHoldsEveryFieldAndSharesNothing) {
    TypeParam original;
    fill(original, 1);
    const auto originalFields = describe(original);

    TypeParam copy(original);
    EXPECT_EQ(describe(copy), originalFields);
    expectNoSharedStorage(storage(original), storage(copy));

    change(copy);
    EXPECT_EQ(describe(original), originalFields);
    const auto copyFields = describe(copy);
    if (!originalFields.empty()) {
        EXPECT_NE(copyFields, originalFields);
    }
    // Changing the source after the copy has changed checks the other direction: the copy must not
    // follow its source.
    change(original);
    EXPECT_EQ(describe(copy), copyFields);
}

TYPED_TEST(ValueCopy, AssignmentHoldsEveryFieldAndSharesNothing) {
    TypeParam original;
    fill(original, 1);
    const auto originalFields = describe(original);
    // The target is filled from another seed, 40, so a field that assignment leaves untouched
    // keeps a different value and makes describe differ.
    TypeParam target;
    fill(target, 40);

    target = original;
    EXPECT_EQ(describe(target), originalFields);
    expectNoSharedStorage(storage(original), storage(target));
    change(target);
    EXPECT_EQ(describe(original), originalFields);
}

TYPED_TEST(ValueCopy, SelfAssignmentChangesNothing) {
    TypeParam record;
    fill(record, 7);
    const auto fields = describe(record);
    // Through the reference, operator= receives the very object it writes to; the fields must
    // survive that unchanged.
    TypeParam& alias = record;
    record = alias;
    EXPECT_EQ(describe(record), fields);
}

// Every class is posted under the same id; the recorder decodes the payload as TypeParam. Changing
// the sent object before pumpPending shows that the bus holds its own copy taken at post time.
TYPED_TEST(ValueCopy, TravelsOnTheBusAsItsOwnCopy) {
    TypeParam sent;
    fill(sent, 11);
    const auto sentFields = describe(sent);
    MessageRecorder recorder({EVT_USE_DEVICE});

    postMessage(EVT_USE_DEVICE, sent);
    change(sent);  // the poster goes on with its own object
    pumpPending();
    auto received = recorder.payloads<TypeParam>(EVT_USE_DEVICE);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(describe(received[0]), sentFields);
}

// The state records with the field table their copy, the client-state
// document and the front end's reader walk.
template <class R>
class StateRecordTable : public ::testing::Test {};
using StateRecords = ::testing::Types<ConnectionEvent, DeviceEvent, GroupEvent>;
TYPED_TEST_SUITE(StateRecordTable, StateRecords, ClassNames);

// Picks R's field table at compile time; with if constexpr each branch may return a table of its
// own type. GroupEvent and any other class fall to the last branch.
template <class R>
const auto& fieldTableOf() {
    if constexpr (std::is_same_v<R, ConnectionEvent>)
        return kConnectionFields;
    else if constexpr (std::is_same_v<R, DeviceEvent>)
        return kDeviceFields;
    else
        return kGroupFields;
}

// Equal address sets mean every member walk visits is in the table and nothing else is; size equal
// to the entry count means no member is listed twice, and the name set of that size means no two
// entries share a name.
TYPED_TEST(StateRecordTable, NamesEveryFieldOfTheDesignOnceUnderANameOfItsOwn) {
    TypeParam record;
    std::set<const void*> designed;
    walk(record, [&designed](auto& field) { designed.insert(&field); });
    std::set<const void*> listed;
    std::set<std::string> names;
    size_t entries = 0;
    forEachField(fieldTableOf<TypeParam>(), [&](const auto& field) {
        listed.insert(&field.of(record));
        names.insert(field.name);
        ++entries;
    });
    EXPECT_EQ(listed, designed);
    EXPECT_EQ(listed.size(), entries);
    EXPECT_EQ(names.size(), entries);
}

// The record is built, posted and then changed on the worker; only after join is the message
// awaited, so the received fields must match the description taken before the change.
TEST(Records, DeviceRecordBuiltOnAWorkerThreadReachesTheMainThreadIntact) {
    MessageRecorder recorder({EVT_DEVICE_CHANGED});
    std::vector<std::string> sentFields;
    std::thread worker([&sentFields] {
        DeviceEvent device;
        fill(device, 21);
        sentFields = describe(device);
        postMessage(EVT_DEVICE_CHANGED, device);
        change(device);
    });
    worker.join();
    ASSERT_TRUE(recorder.waitFor(EVT_DEVICE_CHANGED));
    auto received = recorder.payloads<DeviceEvent>(EVT_DEVICE_CHANGED);
    EXPECT_EQ(describe(received[0]), sentFields);
}

// Appending to text after the constructors ran checks that each kept its own copy. The checks also
// fix the lookup commands' numbers: LOOKUP_START 0, LOOKUP_STOP 1, LOOKUP_REFRESH 2.
TEST(Records, ConstructorsWithValuesCopyTheirText) {
    wxString text = "Hub unreachable";
    MessageBoxEvent box(text, 516);
    LookupStateControlEvent control(wxString("Manual"), LOOKUP_REFRESH);
    HostPortPayload hostPort(text, 18574);
    text.append("!");
    EXPECT_EQ(box.message, "Hub unreachable");
    EXPECT_EQ(box.style, 516);
    EXPECT_EQ(control.serviceName, "Manual");
    EXPECT_EQ(control.command, 2);
    EXPECT_EQ(hostPort.host, "Hub unreachable");
    EXPECT_EQ(hostPort.port, 18574);
    EXPECT_EQ(LOOKUP_START, 0);
    EXPECT_EQ(LOOKUP_STOP, 1);
}

// Each byte is i*7 cut to eight bits (i = 40 gives 280, stored as 24), so a shifted or shortened
// copy fails the comparison. Once the source is reset, both the copy-constructed and the assigned
// record must still hold all 65553 bytes.
TEST(Records, BufferCopyOutlivesItsSource) {
    std::vector<uint8_t> package(65553);
    for (size_t i = 0; i < package.size(); ++i)
        package[i] = static_cast<uint8_t>(i * 7);
    auto original = std::make_unique<StartServerAdminPayload>();
    original->setData(package.data(), static_cast<uint32_t>(package.size()));
    original->connectionId = 9;
    original->hubName = "VX02-Hub";

    StartServerAdminPayload copy(*original);
    StartServerAdminPayload assigned;
    assigned = *original;
    original.reset();  // frees the source's buffer
    for (const StartServerAdminPayload* p : {&copy, &assigned}) {
        ASSERT_EQ(p->size(), package.size());
        EXPECT_TRUE(std::equal(package.begin(), package.end(), p->data()));
        EXPECT_EQ(p->hubName, "VX02-Hub");
    }
}

// A null source with a nonzero length, here 12, must leave the buffer at size 0.
TEST(Records, BufferWithoutBytesIsEmpty) {
    EncryptedRequest request;
    request.setData(nullptr, 12);
    EXPECT_EQ(request.size(), 0u);
}

// The service pointer is copied as the same address, while the name text is duplicated: appending
// to the source's name after copying leaves both copies unchanged.
TEST(Records, FinderReportCopiesItsPointersAsPointers) {
    int serviceStandIn = 0;
    LookupStateChangePayload report;
    // Never dereferenced: only the pointer values are compared. (The
    // transport is handed over, not pointed to: below.)
    report.service = reinterpret_cast<LookupService*>(&serviceStandIn);
    report.name = "192.168.1.20:18574";

    LookupStateChangePayload copy(report);
    LookupStateChangePayload assigned;
    assigned = report;
    report.name.append("0");
    for (const LookupStateChangePayload* p : {&copy, &assigned}) {
        EXPECT_EQ(p->service, reinterpret_cast<LookupService*>(&serviceStandIn));
        EXPECT_EQ(p->name, "192.168.1.20:18574");
    }
}

// What a payload hands over, counting the live ones.
struct Counted {
    explicit Counted(std::atomic<int>* live) : live(live) { ++*live; }
    ~Counted() { --*live; }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
    std::atomic<int>* live;
};

// What a payload hands over (a finder's transport) is one object however
// often the payload is copied: one copy's receiver takes it, and an object
// nobody took goes with the last copy, also on a message nothing handles.
TEST(Records, AHandedOverObjectGoesToOneTakerOrWithTheLastCopy) {
    std::atomic<int> live{0};
    {
        HandedOver<Counted> handed(std::make_unique<Counted>(&live));
        const HandedOver<Counted> copy = handed;
        std::unique_ptr<Counted> taken = copy.take();
        ASSERT_TRUE(taken);
        EXPECT_FALSE(handed);
        EXPECT_FALSE(handed.take());
        handed = HandedOver<Counted>();
        EXPECT_EQ(live.load(), 1);  // the taker's now
    }
    EXPECT_EQ(live.load(), 0);

    {
        HandedOver<Counted> handed(std::make_unique<Counted>(&live));
        HandedOver<Counted> copy = handed;
        handed = HandedOver<Counted>();
        EXPECT_TRUE(copy);
        EXPECT_EQ(live.load(), 1);
    }
    EXPECT_EQ(live.load(), 0);

    // On the bus, under an id nothing binds: the dropped message frees it.
    postMessage(EVT_ADD_KNOWN_HUB_BY_ID, HandedOver<Counted>(std::make_unique<Counted>(&live)));
    EXPECT_EQ(live.load(), 1);
    pumpPending();
    EXPECT_EQ(live.load(), 0);
}

TEST(Records, LogItemCopiesTheRecordInformationWhole) {
    LogItemEvent item;
    item.level = wxLOG_Warning;
    // The copy must keep the source's level, text, file, line, function, component and stored key
    // values, though the source's value and text change afterwards.
    item.message = wxString::FromUTF8("disk \xc3\xa9 full");
    item.info = wxLogRecordInfo("Bus.cpp", 42, "postMessage", "vnx");
    item.info.StoreValue("hub", wxString("VX02-Hub"));
    item.info.StoreValue("count", 17);

    LogItemEvent copy(item);
    item.info.StoreValue("hub", wxString("other"));
    item.message.append("!");

    EXPECT_EQ(copy.level, static_cast<unsigned>(wxLOG_Warning));
    EXPECT_EQ(copy.message, wxString::FromUTF8("disk \xc3\xa9 full"));
    EXPECT_STREQ(copy.info.filename, "Bus.cpp");
    EXPECT_EQ(copy.info.line, 42);
    EXPECT_STREQ(copy.info.func, "postMessage");
    EXPECT_STREQ(copy.info.component, "vnx");
    wxString hub;
    wxUIntPtr count = 0;
    EXPECT_TRUE(copy.info.GetStrValue("hub", &hub));
    EXPECT_EQ(hub, "VX02-Hub");
    EXPECT_TRUE(copy.info.GetNumValue("count", &count));
    EXPECT_EQ(count, 17u);
}

// The handler runs on the main thread and answers through the rendezvous it shares with the worker
// via shared_ptr. The worker checks done before waiting so an answer given earlier is not missed,
// and again after, so a timeout leaves answer empty.
TEST(Records, PasswordRequestSharesItsRendezvousWithTheWaitingThread) {
    BusBindings bindings;
    wxString prompt;
    bindings.bind(EVT_GET_PASSWORD, [&](wxThreadEvent& event) {
        GetPasswordPayload request;
        ASSERT_TRUE(readPayload(event, &request));
        prompt = request.prompt;
        request.rendezvous->answer("secret");
        request.rendezvous->answer("too late");  // only the first answer counts
    });
    std::atomic<bool> finished{false};
    wxString answer;
    std::thread worker([&] {
        auto rendezvous = std::make_shared<PasswordRendezvous>();
        GetPasswordPayload request;
        request.prompt = "Pass phrase of the client key";
        request.rendezvous = rendezvous;
        postMessage(EVT_GET_PASSWORD, request);
        {
            wxMutexLocker lock(rendezvous->mutex);
            // Bounded, so a broken handler fails the test instead of hanging it.
            if (!rendezvous->done)
                rendezvous->condition.WaitTimeout(20000);
            if (rendezvous->done)
                answer = rendezvous->result;
        }
        finished = true;
    });
    // pumpUntil runs the main loop, which delivers the request to the handler, until the worker
    // has finished waiting.
    EXPECT_TRUE(pumpUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_EQ(prompt, "Pass phrase of the client key");
    EXPECT_EQ(answer, "secret");
}

TEST(Records, ControlRequestSharesItsRendezvousAndOwnsItsText) {
    // SyncClass belongs to the control channel; an aliasing pointer stands in
    // for one here and is never dereferenced.
    auto owner = std::make_shared<int>(0);
    // The aliasing constructor shares owner's control block while pointing at owner's int, so
    // use_count counts every holder: 5 means the copy and the assignment each added a reference to
    // the same sync object.
    std::shared_ptr<SyncClass> sync(owner, reinterpret_cast<SyncClass*>(owner.get()));
    IPCRequestPayload request;
    request.sync = sync;
    request.request = "CONNECT DEVICE,VX02-Hub.1201";
    request.access = 2;

    IPCRequestPayload copy(request);
    IPCRequestPayload assigned;
    assigned = request;
    request.request.append("9");
    for (const IPCRequestPayload* p : {&copy, &assigned}) {
        EXPECT_EQ(p->sync, sync);
        EXPECT_EQ(p->request, "CONNECT DEVICE,VX02-Hub.1201");
        EXPECT_EQ(p->access, 2);
    }
    EXPECT_EQ(owner.use_count(), 5);  // owner, sync, request, copy, assigned
}

}  // namespace
