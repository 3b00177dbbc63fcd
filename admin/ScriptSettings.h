#pragma once
// What an administration script may use, from the settings. Each key holds a
// positive number; a missing, zero or negative value stands for the default.
//   "/Admin/ScriptMaxCallDepth"    nested script calls              1000
//   "/Admin/ScriptMaxSteps"        steps per call from the client   50000000
//   "/Admin/ScriptMaxMilliseconds" time per call from the client    10000
//                                  (time in the client's functions
//                                  included, waiting for the user
//                                  excluded); the callbacks of the hub's
//                                  answers also share one such budget
//                                  from one action of the user to the next
//   "/Admin/ScriptMaxMemory"       bytes the script's data holds    134217728
//   "/Admin/ScriptMaxFileSize"     largest file GetFileData reads   8388608
//   "/Admin/PackageMaxSize"        largest package, in bytes        8388608
//   "/Admin/LayoutMaxDepth"        elements inside elements         64
//   "/Admin/LayoutMaxControls"     controls of the layout           2000
// The file limit keeps GetFileData's text (five characters per byte) well
// inside the memory budget.

#include <cstdint>

#include "admin/LayoutReader.h"
#include "admin/script/Interp.h"

class Application;

// The engine's limits for one administration run; `app` may be null (the
// defaults then).
vnx::script::Limits scriptLimits(Application* app);
// The largest file, in bytes, that GetFileData hands to a script.
std::uint64_t scriptMaxFileSize(Application* app);
// The largest administration package, in bytes, that a run takes.
std::uint64_t packageMaxSize(Application* app);
// What a package's layout may hold.
LayoutBounds layoutBounds(Application* app);
