#pragma once
// VNX_SANITIZED_HEAP is 1 when a sanitizer's allocator holds the heap
// (AddressSanitizer, ThreadSanitizer): the C library's heaps are then not in
// use, and trimming them faults when threads end at once. Plain C++, no
// toolkit: the script engine uses it too.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VNX_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VNX_SANITIZED_HEAP 1
#endif
#endif
#ifndef VNX_SANITIZED_HEAP
#define VNX_SANITIZED_HEAP 0
#endif
