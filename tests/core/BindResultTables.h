#pragma once
// What the bind-result tables share, on the bus and over a connection to a
// simulated hub: the ways a bind of hub "SER7", group 1, can be covered by
// auto-use, and the messages a failed bind shows.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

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
