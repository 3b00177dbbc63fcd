#pragma once
// The hub's answers that arrive while the administration script is busy (a
// call under way, or waiting for the user in one of its dialogs). Their
// callbacks do not run inside that call: a hub sending answers faster than
// the user closes prompts once stacked a prompt inside each prompt, a
// thousand deep. They wait here, deciphered, and run once the script is
// free again, in the order they came, one per turn of the main loop, so the
// loop goes on reading the hub's messages between them.
//
// What waits is bounded, in answers (kMaxAnswers) and in bytes of their
// texts (kMaxBytes, room for at least one of the largest answers a hub
// message can carry, some 9 MiB): an answer beyond either bound is dropped.
// The first drop is logged; the further ones are not, until everything that
// waited has run, so a hub flooding the client fills no log.
//
// Main thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "core/HubLineSource.h"

class WaitingAnswers {
public:
    // One answer: the result, the script function it names, its data, and
    // the hub it came from (for its log lines).
    struct Answer {
        std::string result;
        std::string callback;
        std::string data;
        HubLineSource from;
    };

    static constexpr std::size_t kMaxAnswers = 64;
    static constexpr std::size_t kMaxBytes = std::size_t{16} << 20;

    // `free` tells whether the script can take an answer now; `run` runs one.
    WaitingAnswers(std::function<bool()> free, std::function<void(const Answer&)> run);
    // A turn still queued on the main loop finds nothing and runs nothing.
    ~WaitingAnswers();
    WaitingAnswers(const WaitingAnswers&) = delete;
    WaitingAnswers& operator=(const WaitingAnswers&) = delete;

    // Keeps the answer behind those waiting; false when a bound drops it.
    bool keep(Answer answer);
    // The first waiting answer runs when the main loop next turns, if the
    // script is free then; each one run asks for the next turn itself.
    // Called again whenever the script becomes free.
    void resume();
    // Drops everything that waits (the script stopped, the run ends).
    void clear();

    bool empty() const;
    std::size_t size() const;

private:
    struct State;
    static void schedule(const std::shared_ptr<State>& state);
    static void turn(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
};
