#pragma once
// The process a fuzz target runs in when it needs the bus: a console
// application object, as the daemon has, whose queue the target empties
// after each input; and, for targets that need the model, a LocalApplication
// on a configuration file in a private HOME.

#include <memory>
#include <string>

class LocalApplication;

namespace fuzzing {

// Once, from LLVMFuzzerInitialize. Logging goes nowhere.
void startConsoleApp(int* argc, char*** argv);

// Handles every bus message queued now, and what those post in turn.
void pumpBus();

// The client core with its model bound on the bus, in a fresh private HOME
// (a folder of its own inside `sandbox`, made here); lives for the process.
LocalApplication& modelApplication(std::string* sandbox, std::string* home);

}  // namespace fuzzing
