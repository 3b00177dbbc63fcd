#pragma once
// A toolkit timer that runs a function on the main thread when it fires.

#include <wx/timer.h>

#include <functional>
#include <utility>

class CallbackTimer : public wxTimer {
public:
    explicit CallbackTimer(std::function<void()> fn) : fn_(std::move(fn)) {}
    void Notify() override { fn_(); }

private:
    std::function<void()> fn_;
};
