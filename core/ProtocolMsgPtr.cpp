/*
 * Frees the block, then gives its charge back to the given pool or to the message pool.
 */
#include "core/ProtocolMsgPtr.h"

#include <cstdlib>

#include "core/HubMemory.h"

void ProtocolMsgDeleter::operator()(ProtocolMsg* msg) const noexcept {
    std::free(msg);
    if (charge != 0)
        (pool ? *pool : hub_memory::messages()).giveBack(charge);
}
