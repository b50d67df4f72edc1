#pragma once
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/CorvelHandle.h"
#include "platform/CorvelMemoryStream.h"
#include "samples/CorvelSample.h"

// A growable memory stream owning its block.
inline std::unique_ptr<CCorvelMemoryStream> NewMemoryStream() {
  return std::make_unique<CCorvelMemoryStream>(new CCorvelPtrHandle(uint32_t{0}, uint32_t{4096}), true);
}

// A read-only stream over a copy of the bytes.
struct ByteStream {
  explicit ByteStream(std::vector<uint8_t> b) : bytes(std::move(b)), stream(bytes.data(), static_cast<uint32_t>(bytes.size())) {}
  std::vector<uint8_t> bytes;
  CCorvelMemoryStream stream;
};

inline std::vector<uint8_t> StreamBytes(CCorvelMemoryStream& s) {
  const uint8_t* d = s.GetData();
  return std::vector<uint8_t>(d, d + s.GetSize());
}

// A sample with synthesised frames: a ramp per channel so that every frame
// and the channel it belongs to can be told apart.
inline std::unique_ptr<CCorvelSample> MakeSample(int32_t frames, bool stereo, int16_t width, uint32_t rate = 44100) {
  auto s = std::make_unique<CCorvelSample>();
  s->width = width;
  s->frameCount = frames;
  s->bytesPerChannel = width * frames;
  s->channelFlags = stereo ? kCvChannelStereo : kCvChannelMono;
  s->rate = rate;
  if (!s->AllocateFrameBlocks(nullptr)) return nullptr;
  for (int c = 0; c < (stereo ? 2 : 1); ++c)
    for (int32_t f = 0; f < frames; ++f) {
      if (width == 2)
        s->SetShortFrame(c, f, static_cast<int16_t>((f * 37 + c * 1000) % 30000 - 15000));
      else
        s->SetFloatFrame(c, f, static_cast<float>(std::sin(f * 0.01 + c) * 0.9));
    }
  return s;
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Little byte builders for hand-made fixtures.
struct Bytes {
  std::vector<uint8_t> b;
  bool little = true;
  Bytes& tag(const char* t) {
    // One byte at a time: GCC 12 misreads a ranged insert here as an overflow.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(t[i]));
    return *this;
  }
  Bytes& u8(uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Bytes& u16(uint32_t v) {
    return little ? u8(v).u8(v >> 8) : u8(v >> 8).u8(v);
  }
  Bytes& u32(uint32_t v) {
    return little ? u16(v).u16(v >> 16) : u16(v >> 16).u16(v);
  }
  Bytes& raw(const std::vector<uint8_t>& r) {
    b.insert(b.end(), r.begin(), r.end());
    return *this;
  }
  // Patches a 32-bit field at offset.
  void put32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(little ? v >> (8 * i) : v >> (24 - 8 * i));
  }
};

#include <cstdio>
#include <map>
#include <string>

inline std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// The key=value lines a reader printed; other lines are gathered under "error".
inline std::map<std::string, std::string> KeyValueLines(const std::string& out) {
  std::map<std::string, std::string> fields;
  size_t pos = 0;
  while (pos < out.size()) {
    size_t nl = out.find('\n', pos);
    if (nl == std::string::npos) nl = out.size();
    const std::string line = out.substr(pos, nl - pos);
    const size_t eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    else if (!line.empty()) fields["error"] += line;
    pos = nl + 1;
  }
  return fields;
}

// key=value lines of the Python reader beside the tests.
inline std::map<std::string, std::string> IndependentRead(const std::filesystem::path& file) {
  return KeyValueLines(RunCommand("python3 " TARROW_TEST_DATA_DIR "/check_audio.py '" + file.string() + "' 2>&1"));
}

// soxi's answer for one flag (-r rate, -c channels, -s samples, -b bits, -e encoding, -t type).
inline std::string Soxi(const std::filesystem::path& file, const char* flag) {
  std::string s = RunCommand(std::string("soxi ") + flag + " '" + file.string() + "' 2>&1");
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}
