#pragma once
// Opening one of the executable's own libraries (the window module, the
// connections library) and looking up its one entry. The file is looked for
// beside the executable (the build folder, a copied set), else where an
// installation puts it, in ../lib/vnxmanager/.

// The entry named `entryName` of the library file `fileName`, kept open to
// the end of the process; null when the file cannot be loaded or has no such
// entry, after writing to standard error which file could not be loaded as
// the `role` ("window module", ...) and why.
void* loadModuleEntry(const char* fileName, const char* entryName, const char* role);
