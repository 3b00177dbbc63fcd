#pragma once
// The files of resources/ as built into the executable (generated at build
// time by cmake/EmbedResources.cmake).

#include <cstddef>

namespace vnx::resources {
struct EmbeddedResource {
    const char* name;
    const unsigned char* data;
    size_t size;
};
const EmbeddedResource* embeddedResources(size_t* count);
}  // namespace vnx::resources
