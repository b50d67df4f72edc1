#pragma once

// Names the calling thread for debuggers. The system keeps 15 characters; the
// full name is kept per thread and answered by OsCurrentThreadName.
void OsSetThreadName(const char* name);
const char* OsCurrentThreadName();

// Tries real-time priority; without the right to it the thread keeps its own.
void OsSetTimeCriticalPriority();
