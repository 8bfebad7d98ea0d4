// heap_settings.h - the C library's heap kept grown across frames, set once at start-up by
// every program that draws frames (the viewer and the benchmark).
#pragma once

// With glibc, the heap is never trimmed back below 256 MiB of free top and grows 64 MiB at a
// time, and blocks up to 32 MiB (glibc's largest threshold) come from the heap rather than
// from a mapping of their own: the GL driver allocates and frees buffers of its vertex
// pipeline every frame, and glibc's defaults otherwise hand that memory back to the system
// and fault it in again each time (tens of brk calls and thousands of page faults a frame).
// Elsewhere (the Windows build's C runtime keeps its heap committed) nothing is done.
void keepHeapGrown();
