#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "os/OsMapping.h"

// Read-write mapping of a whole existing file; the record is released with
// OsUnmapFile, also after a failure.
bool OsMapFileReadWrite(const std::filesystem::path& path, void** view, OsMappedFile* record);

// Makes a new, empty file with a name no other file in the folder has
// (prefix, unique characters, suffix); empty when that fails.
std::filesystem::path OsCreateUniqueFile(const std::filesystem::path& folder, const std::string& prefix,
                                         const std::string& suffix);

// Bytes the user may still write on the volume of the folder (0 when unknown).
uint64_t OsAvailableDiskSpace(const std::filesystem::path& folder);
