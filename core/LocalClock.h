#pragma once
// The clock of a hub connection's start time. A connection stores
// `connectedTime` on the toolkit's local clock (wxGetLocalTime: seconds since
// 1970 counted in local time, so the zone offset is already in the value).
// Everything that reads it uses that same clock: the age of a connection is
// "now" on this clock minus the stored value, and the printed time is the
// stored value printed without any zone, since adding the local offset again
// would count it twice.

#include <wx/string.h>

#include <cstdint>

// Now, on the clock of `connectedTime`; safe on any thread.
int64_t localClockNow();

// A value of that clock as "%Y-%m-%dT%H:%M:%S".
wxString formatLocalClockTime(int64_t localSeconds);
