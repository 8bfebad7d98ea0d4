// heap_settings.cpp - glibc's heap tunables, set once; a no-op with any other C library.
#include "base/heap_settings.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void keepHeapGrown() {
#if defined(__GLIBC__)
    // Setting any of these also ends glibc's own moving of the thresholds.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}
