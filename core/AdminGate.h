#pragma once
// Whether a hub's administration package, or an answer to an
// administration run's request, would be used if it came now. Only the
// window runs packages, one run at a time, and a run takes the answers of
// its own hub once its script is set up; the daemon takes none of either.
// A hub's reader asks before it decompresses such a message: one that
// would only be ignored is passed over unread, however large, so a hub
// that keeps sending packages or answers costs neither memory nor the main
// thread's time.
//
// Set on the main thread, read on any: a message that passes just before a
// run opens is refused by the run itself, as before.

#include <wx/string.h>

#include <cstdint>

#include "core/HubLineSource.h"

namespace admin_gate {

// Whether the process runs packages at all: the daemon, which has no window
// to run them in, says no at its start.
void setPackagesTaken(bool taken);
// A run is open (its password prompt, then its dialog): packages that come
// now are ignored.
void setRunOpen(bool open);
// The open run takes answers from this connection from now on; -1: from none.
void setAnswersFrom(int32_t connectionId);

bool runOpen();
// Whether a package that came now would start a run.
bool packageWanted();
// Whether an answer from the connection that came now would be handled.
bool answerWanted(uint16_t connectionId);
// The connection whose answers the open run takes; -1: none.
int32_t answersFrom();

// The lines of a package ignored while a run is open, and of an answer from
// another hub than the run's, wherever they are dropped (a hub can send
// them without end: they are held to a few a minute).
void logIgnoredPackage(const HubLineSource& source, const wxString& hubName);
void logAnswerFromAnotherHub(const HubLineSource& source);

}  // namespace admin_gate
