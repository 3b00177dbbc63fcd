#pragma once
// Avahi writes its own log lines to standard error unless told otherwise;
// this sends them into the process's log instead. Idempotent, any thread.
void routeAvahiLogToWxLog();
