#pragma once
// The bind-result tables, run on the bus and over a connection to a
// simulated hub: the ways a bind of hub "SER7", group 1, can be covered by
// auto-use, the messages a failed bind shows, and for each result of the
// hub what follows.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/MessageIds.h"
#include "core/records/MessageBoxEvent.h"
#include "tests/support/BusHarness.h"

namespace testing_support {

using Config = std::map<std::string, std::string>;

enum class Cover { None, Group, Hub, All };

inline const std::vector<Cover> kCovered{Cover::Group, Cover::Hub, Cover::All};

inline const char* coverName(Cover cover) {
    switch (cover) {
        case Cover::None:
            return "not covered";
        case Cover::Group:
            return "group key";
        case Cover::Hub:
            return "hub key";
        case Cover::All:
            return "all key";
    }
    return "";
}

// The auto-use key that covers group 1 of hub SER7 that way.
inline Config coverConfig(Cover cover) {
    switch (cover) {
        case Cover::None:
            return {};
        case Cover::Group:
            return {{"/AutoConnect/SER7.1", "1"}};
        case Cover::Hub:
            return {{"/AutoShare/SER7", "1"}};
        case Cover::All:
            return {{"/AutoShare/All", "1"}};
    }
    return {};
}

// Every covering key switched off.
inline const Config kAllOff{
    {"/AutoShare/All", "0"}, {"/AutoShare/SER7", "0"}, {"/AutoConnect/SER7.1", "0"}};

inline const char* const kErrorUsingDevice = "There was an error using this device.\n";
inline const char* const kErrorUsingGroup = "There was an error using this group.\n";
inline const char* const kNotAuthorized = "You are not authorized to access this device.";
inline const char* const kNotAuthorizedGroup = "You are not authorized to access this group.";
inline const char* const kGroupNotOwned = "You do not own the group containing this device.";

// One bind result of the hub and what it leads to for each way of coverage.
struct BindResultRow {
    int32_t hubResult;
    std::vector<Cover> covers;
    std::vector<std::string> messages;
    // Messages of these ids posted exactly this often.
    std::vector<std::pair<int, size_t>> posted;
    // The auto-use keys afterwards; nullopt: as they were.
    std::optional<Config> config;
    // The bind is asked for again after a while, without a message.
    bool retried = false;
    // A note logged instead of a message.
    std::string logNote;
};

// What each result of a device bind leads to. The hub names itself by
// `hubAddress` in its device notes; the device is called `deviceName`.
inline std::vector<BindResultRow> deviceBindResults(const std::string& hubAddress,
                                                    const std::string& deviceName) {
    const std::string notAuthorizedNote =
        "not authorized to use attached device '" + deviceName + "'";
    return {
        {1, {Cover::None, Cover::Group, Cover::Hub, Cover::All}, {}, {}, std::nullopt, false, ""},
        {-1, {Cover::None}, {kErrorUsingDevice}, {}, std::nullopt, false, ""},
        {-1, kCovered, {}, {}, std::nullopt, true, ""},
        {-6,
         {Cover::None, Cover::All},
         {},
         {{EVT_USE_DEVICE_WHEN_AVAILABLE, 1}},
         std::nullopt,
         false,
         ""},
        {-7, {Cover::None}, {}, {{EVT_REQUEST_DEVICE_PASSWORD, 1}}, std::nullopt, false, ""},
        {-7, kCovered, {}, {{EVT_REQUEST_DEVICE_PASSWORD, 1}}, kAllOff, false, ""},
        {-8, {Cover::None}, {kGroupNotOwned}, {}, std::nullopt, false, ""},
        {-8, kCovered, {kGroupNotOwned}, {}, kAllOff, false, ""},
        {0, {Cover::None}, {kNotAuthorized}, {}, std::nullopt, false, ""},
        {2, {Cover::Group}, {kNotAuthorized}, {}, Config{{"/AutoConnect/SER7.1", "0"}}, false, ""},
        {-5,
         {Cover::Hub},
         {},
         {},
         Config{{"/AutoShare/SER7", "1"}, {"/AutoConnect/SER7.1", "0"}},
         false,
         "Note, you are auto-using hub '" + hubAddress + "' but you are " + notAuthorizedNote},
        {3,
         {Cover::All},
         {},
         {},
         Config{{"/AutoShare/All", "1"}, {"/AutoConnect/SER7.1", "0"}},
         false,
         notAuthorizedNote},
    };
}

// What each result of a group bind leads to.
inline std::vector<BindResultRow> groupBindResults() {
    return {
        // Every device of the group is used.
        {1, {Cover::None, Cover::All}, {}, {{EVT_USE_DEVICE, 2}}, std::nullopt, false, ""},
        {-1, {Cover::None}, {kErrorUsingGroup}, {}, std::nullopt, false, ""},
        {-1, kCovered, {}, {}, std::nullopt, true, ""},
        {-6,
         {Cover::None, Cover::All},
         {},
         {{EVT_USE_GROUP_WHEN_AVAILABLE, 1}},
         std::nullopt,
         false,
         ""},
        {-7, {Cover::None, Cover::Group, Cover::Hub, Cover::All}, {}, {}, std::nullopt, false, ""},
        {-8, {Cover::None, Cover::Group}, {kNotAuthorizedGroup}, {}, std::nullopt, false, ""},
        {0,
         {Cover::Hub, Cover::All},
         {},
         {},
         std::nullopt,
         false,
         "Note, you are auto-using hub 'Hub7' but you are not authorized to use group 1"},
    };
}

// The texts of the message boxes recorded so far; each must be an error box.
inline std::vector<std::string> errorBoxTexts(const MessageRecorder& recorder) {
    std::vector<std::string> out;
    for (const auto& box :
         recorder.payloads<MessageBoxEvent>(EVT_DISPLAY_COALESCABLE_MESSAGE_BOX)) {
        EXPECT_EQ(box.style, 516);
        out.push_back(box.message.utf8_string());
    }
    return out;
}

}  // namespace testing_support
