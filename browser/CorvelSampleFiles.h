#pragma once
// Bank samples written out as audio files for other programs.
#include <cstdint>
#include <filesystem>

class CCorvelSample;

// Writes the sample as a Wave (else AIFF) file of width bytes per sample; the
// file at the path is replaced only by a whole one. False when nothing was written.
bool CorvelWriteSampleFile(CCorvelSample& sample, const std::filesystem::path& path, bool wave, int32_t width);
