#pragma once

// Raises the calling thread a little above its peers (worker threads that
// must keep ahead of the audio, such as the disk streamer). Without the right
// to do so the thread keeps its priority; nothing is reported.
void OsSetAboveNormalPriority();
