#pragma once
// How the process keeps the memory it frees. The readers work through buffers of a few
// megabytes per frame (turned views, gradients, profiles); by default the C library hands
// such buffers back to the kernel when they are freed and asks for fresh pages for the
// next frame, and every fresh page costs a page fault when it is first written. Kept in
// the process, the next frame's buffers reuse the same pages.

// Buffers up to 32 MiB come from the process's heaps and freed memory stays there (up to
// 64 MiB free at the top of a heap before any is returned). Called once at start-up,
// before the threads that read; false when the C library refuses the settings.
bool ZvKeepFreedMemory();
