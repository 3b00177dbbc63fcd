// Hub message bodies through the handlers the protocol handler dispatches
// to, with the ledger of what was asked. The records they post are delivered
// on the bus (the model listings target reads them into the model).

#include "tests/fuzz/FuzzApp.h"
#include "tests/fuzz/HubMessageFeed.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzing::startConsoleApp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::FuzzInput input(data, size);
    fuzzing::FeedContext context(7);
    HubIdentity identity;
    bool loggedIn = false;
    fuzzing::feedHubMessages(input, context, nullptr, &identity, &loggedIn);
    // Nothing is bound on the bus here: the posted records are only made and
    // delivered, and the queue is empty for the next input.
    fuzzing::pumpBus();
    return 0;
}
