#pragma once
// Files the transport writes (the client key and certificate, pinned hub
// certificates) are written whole or not at all, never through a symbolic
// link, and with their final permissions from the first byte on.

#include <sys/types.h>

#include <string>

#include "core/Result.h"

// Writes contents to a new file next to path (O_CREAT|O_EXCL|O_NOFOLLOW with
// mode), flushes it and renames it over path. A failure (a strerror text)
// when any step fails; no temporary file is left behind.
Status writeFileAtomically(const std::string& path, const std::string& contents, mode_t mode);
