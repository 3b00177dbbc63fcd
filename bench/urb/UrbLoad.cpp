/*
 * Runs one case's load on one link: a writer thread keeps up to the case's count of commands
 * outstanding, while the calling thread reads answers, times each round trip and adds up the
 * bytes. The two threads share a mutex-guarded in-flight count, a stop flag and the issued total,
 * plus a lock-free table of send times keyed by seqnum. After the run's time is up the reader
 * keeps going until every issued command has been answered.
 */
#include "bench/urb/UrbLoad.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

namespace urb_bench {

namespace {

using Clock = std::chrono::steady_clock;

// Send times by seqnum; far more slots than commands are ever outstanding.
constexpr size_t SLOTS = 4096;

// Steady clock in nanoseconds, so the send time and the answer time read the same clock.
int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Sizes of 1024 or more print in whole KiB (65536 gives "bulk IN 64 KiB, 8 outstanding"), smaller
// ones in bytes, and control IN always prints 18 B.
std::string UrbCase::name() const {
    const char* kinds[] = {"control IN", "bulk IN", "bulk OUT"};
    std::string size = this->size >= 1024 ? std::to_string(this->size / 1024) + " KiB"
                                          : std::to_string(this->size) + " B";
    return std::string(kinds[kind]) + " " + (kind == ControlIn ? "18 B" : size) + ", " +
           std::to_string(outstanding) + " outstanding";
}

UrbResult UrbLoad::run(const UrbCase& c, std::chrono::milliseconds duration) {
    std::mutex mutex;
    std::condition_variable changed;
    unsigned inFlight = 0;
    bool stop = false;
    uint64_t issued = 0;
    auto sentAt = std::make_unique<std::array<std::atomic<int64_t>, SLOTS>>();
    // OUT data that does not compress, as most bulk data does not.
    std::vector<uint8_t> outData(c.outLength());
    // Seeded with the size, so each run of a case sends the same OUT bytes.
    std::mt19937 random(c.size);
    for (auto& b : outData)
        b = static_cast<uint8_t>(random());
    const auto start = Clock::now();

    std::thread writer([&] {
        for (;;) {
            uint32_t seqnum;
            {
                std::unique_lock<std::mutex> lock(mutex);
                // Blocks while the case's number of commands is in flight; each answer the reader
                // takes frees one place.
                changed.wait(lock, [&] { return stop || inFlight < c.outstanding; });
                if (stop)
                    return;
                ++inFlight;
                ++issued;
                // Seqnums go on from the link's earlier runs, and the first one here is 2.
                seqnum = ++seqnum_;
            }
            (*sentAt)[seqnum % SLOTS].store(nowNs(), std::memory_order_relaxed);
            if (!link_.sendCommand(c, seqnum, outData))
                return;
        }
    });

    UrbResult result;
    result.roundTripsUs.reserve(1 << 16);
    std::vector<uint64_t> secondBytes;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Only the reader decides when time is up, and it wakes the writer so the writer stops
            // issuing.
            if (!stop && Clock::now() - start >= duration) {
                stop = true;
                changed.notify_all();
            }
            // Drains: after the stop the loop still reads until every issued command has an
            // answer, so no answer is left for the next run.
            if (stop && result.transfers == issued)
                break;
        }
        uint32_t seqnum = 0;
        uint64_t moved = 0;
        if (!link_.readAnswer(&seqnum, &moved)) {
            result.ok = false;
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
            changed.notify_all();
            break;
        }
        const int64_t sent = (*sentAt)[seqnum % SLOTS].load(std::memory_order_relaxed);
        result.roundTripsUs.push_back(static_cast<double>(nowNs() - sent) / 1000.0);
        // Bytes are binned by the whole second in which they arrived; answers that arrive during
        // the drain land past the last whole second and are dropped below.
        const auto second = static_cast<size_t>((Clock::now() - start) / std::chrono::seconds(1));
        if (secondBytes.size() <= second)
            secondBytes.resize(second + 1);
        secondBytes[second] += moved;
        std::lock_guard<std::mutex> lock(mutex);
        ++result.transfers;
        result.bytes += moved;
        --inFlight;
        changed.notify_all();
    }
    writer.join();
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Only the seconds the load ran through: the drain after the stop is
    // not a second's worth.
    const auto whole =
        static_cast<size_t>(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
    if (secondBytes.size() < whole)
        secondBytes.resize(whole);  // a second in which nothing came back
    for (size_t i = 0; i < whole; ++i)
        result.secondMb.push_back(static_cast<double>(secondBytes[i]) / 1e6);
    return result;
}

}  // namespace urb_bench
