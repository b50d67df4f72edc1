#pragma once
// Real-time rights as the system grants them: the scheduling priority of the
// audio thread and of the threads that render for it, and memory kept in RAM
// for them. An audio group usually grants a limit below the scheduler's
// most (rtprio 95, a few megabytes locked); what is asked for stays within it.
#include <cstddef>
#include <cstdint>

// The highest SCHED_FIFO priority the process asks for, whatever the system
// would grant (0: none at all); by default the scheduler's most. For a run
// that stands for a user with a given limit.
void OsSetRealtimeCeiling(int priority);
// Gives the calling thread the highest SCHED_FIFO priority the system grants
// (the scheduler's most, or RLIMIT_RTPRIO's), less `below`: 0 for an audio
// thread of the program's own. The first call says in the log what was
// granted. Without any right the thread stays as it is; false then.
bool OsSetRealtimePriority(int below);
// Gives the calling thread, which renders for a thread at SCHED_FIFO
// `served`, the priority one below it (1 at the least), or the most the
// system grants under that: never above the thread it serves, whoever gave
// that one its priority (a JACK server's process thread, a host's). False,
// changing nothing, for a `served` below 1 or without any right.
bool OsSetRealtimePriorityBelow(int served);
// Gives the calling thread the normal scheduling policy again; false when
// the system refused.
bool OsSetNormalPriority();
// The calling thread's SCHED_FIFO or SCHED_RR priority, 0 when it has none.
int OsCurrentRealtimePriority();
// A number of the calling thread's own, never given to another thread of
// the process, taken without a system call.
uint64_t OsThreadSerial();

// Keeps the pages of [p, p + bytes) in RAM, as far as RLIMIT_MEMLOCK allows:
// past the limit nothing more is locked, which the log says once. Memory the
// audio thread touches is locked where it is made; false when it was not.
bool OsLockRealtimeMemory(const void* p, size_t bytes);
// Lets go of the pages of [p, p + bytes); then, once its owner has let go
// of all it locked, OsForgetLockedBytes with the bytes it had locked gives
// them back to the budget and lets the next owner try again.
void OsUnlockRealtimeMemory(const void* p, size_t bytes);
// Locks [p, p + bytes) for a while (an audition's frames mapped from a
// file) when the whole of it fits within what RLIMIT_MEMLOCK leaves, counted
// with the rest; nothing is locked or logged otherwise. The bytes locked (0:
// none), which OsUnlockRealtimeMemory and OsForgetLockedBytes give back.
size_t OsTryLockMemory(const void* p, size_t bytes);
void OsForgetLockedBytes(size_t bytes);
// What the calls above have locked so far.
size_t OsLockedRealtimeBytes();
