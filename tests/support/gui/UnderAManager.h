#pragma once
// A window test run under a real window manager (openbox), as users have it:
// the manager frames every window and places new ones by its own rules.
// `Base` is the test's fixture; the manager starts before its first window
// comes, as on a desktop, and stops after its last. Skipped where the test
// cannot have a manager of its own (whyNoManagerOfItsOwn).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/gui/WindowManager.h"

namespace testing_support {

template <class Base>
class UnderAManager : public Base {
protected:
    void SetUp() override {
        if (const std::string why = whyNoManagerOfItsOwn(); !why.empty())
            GTEST_SKIP() << why;
        manager_ = std::make_unique<WindowManager>();
        ASSERT_TRUE(manager_->ok()) << "openbox did not start on the test display";
        Base::SetUp();
    }
    void TearDown() override {
        Base::TearDown();
        manager_.reset();
    }

    WindowManager& manager() { return *manager_; }

private:
    std::unique_ptr<WindowManager> manager_;
};

}  // namespace testing_support
