// A table row of the conformance tests: a snippet and what it must yield,
// in the form of scripttest::outcome().
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "ScriptOutcome.h"

namespace scripttest {

struct Case {
    const char* code;
    const char* expected;
};

// Each snippet in a fresh engine.
inline void expectAll(const std::vector<Case>& cases) {
    for (const Case& c : cases)
        EXPECT_EQ(outcome(c.code), c.expected) << c.code;
}

}  // namespace scripttest
