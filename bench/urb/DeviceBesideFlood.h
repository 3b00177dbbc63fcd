#pragma once
// The urb bench's "flood" part: the device's bulk IN transfers of 128 KiB
// (one and eight outstanding) alone, then while 40 other hubs flood the
// client with LZ4-compressed texts of 8 MB, first with the bus taken in as
// it comes (as the daemon does), then with the bus held full (a window that
// has fallen behind). Goal: each flooded rate at least half the unflooded
// one, and no hub dropped.

#include <atomic>
#include <chrono>

#include "bench/urb/UrbLink.h"

class Application;
class ClientDriver;
class Connection;

namespace urb_bench {

// The kernel's end of the device's stream must time its reads out (a
// device whose answers stop ends its run as failed). False when a run
// failed or a goal was not met.
bool runDeviceBesideFlood(UrbLink& link, Application* app, std::atomic<ClientDriver*>* slot,
                          const Connection& device, std::chrono::milliseconds perRun, int runs);

}  // namespace urb_bench
