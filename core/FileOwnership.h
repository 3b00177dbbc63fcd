#pragma once
// Files the program makes while it runs under sudo (configuration, log,
// certificates) are handed back to the user who ran sudo, so the same user can
// later run it without sudo.

#include <wx/string.h>

// Hands `path` (and, for a folder, everything below it that is not a symbolic
// link) to the invoking user: the numeric SUDO_UID and SUDO_GID when the
// process runs as root under sudo; nothing to do otherwise. Uses lchown, never
// a shell, and never follows a symbolic link. Returns 0 on success or when
// there was nothing to do, else the errno of the first failure.
int chownToInvokingUser(const wxString& path);
