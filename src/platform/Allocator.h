#pragma once

namespace tessaviro {

// Keeps the C library's allocator to a few arenas for a process that runs for hours
// with dozens of threads (the transition worker, decoders, the media and web engines):
// by default glibc gives threads up to eight arenas a core, each of which keeps the
// peak of what its threads once held, so the saver's memory rises for its first
// quarter of an hour and stays a few hundred megabytes above what it uses. Call first
// thing in main, before any thread starts. A MALLOC_ARENA_MAX the user set wins.
// Does nothing where the C library is not glibc.
void LimitAllocatorArenas();

} // namespace tessaviro
