#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>

// Named shared memory between processes, and read-only mapping of a whole file.
// Handles are file descriptors; -1 means none.
bool OsCreateSharedMemory(intptr_t* handle, void** view, const char* name, size_t bytes);
bool OsOpenSharedMemory(intptr_t* handle, void** view, const char* name);
void OsCloseSharedMemory(intptr_t handle, void* view);
// Removes the name so that the next create starts afresh (the creator's job).
void OsUnlinkSharedMemory(const char* name);

struct OsMappedFile {
  uint32_t size = 0;
  intptr_t mapping = -1;  // unused on this platform, kept for the record's shape
  intptr_t file = -1;
};
bool OsMapFileReadOnly(const std::filesystem::path& path, void** view, OsMappedFile* record);
void OsUnmapFile(void* view, OsMappedFile* record);
