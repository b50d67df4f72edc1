#pragma once
// Starting an outside program (an audio editor) that runs on its own: the
// program and its arguments go as a vector, never through a shell; the child
// gets none of this process's descriptors beyond 0, 1 and 2, starts in its own
// process group and is reaped when it ends, so it never lingers as a zombie.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

// The child's id, or -1 when it could not be started (the program is not
// there or not executable). The working folder is left as it is when empty.
pid_t OsSpawnDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& workingFolder);
