#pragma once
// Creating a folder and its missing parents without going through the
// toolkit: the log target creates its folder while it holds its own lock, and
// a toolkit error report from there would come straight back into it.

#include <sys/types.h>

#include <string>
#include <vector>

// Creates `path` and every missing parent with `mode` (the umask applies).
// Returns 0 when the folder exists afterwards, else the errno of the failure
// (ENOTDIR when a part of the path is not a folder). Never logs. The folders
// it made are appended to `created`, parents first, so the caller can hand
// them to the invoking user.
int makeFolders(const std::string& path, mode_t mode, std::vector<std::string>* created);
