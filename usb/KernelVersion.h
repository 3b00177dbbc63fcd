#pragma once
// The running kernel's version, as far as the driver cares: kernels from 4.13
// on lay vhci_hcd's sysfs files out per controller and take SuperSpeed
// devices; older ones have one kind of port.

#include <optional>
#include <string>

#include "core/Result.h"

struct KernelVersion {
    int major = 0;
    int minor = 0;

    // From a release text such as "6.1.0-18-amd64": the first two numbers,
    // nothing when the text does not begin with them.
    static std::optional<KernelVersion> parse(const std::string& release);
    // The running kernel's release text (uname), or the failure
    // "Error %d calling uname, %s".
    static Result<std::string> runningRelease();

    bool atLeast4_13() const { return major > 4 || (major == 4 && minor >= 13); }
};
