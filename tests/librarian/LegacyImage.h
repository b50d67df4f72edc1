#pragma once
// Writes volumes of the older samplers' file system byte by byte, from the
// on-disk layout, with chosen block and cluster sizes and chosen cluster
// chains, so that the reader is checked against images it did not make.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace legacy_test {

struct File {
  File(std::string n, std::vector<uint8_t> d, std::string t = "K7B0", uint8_t a = 0x21, std::vector<uint16_t> c = {})
      : name(std::move(n)), data(std::move(d)), type(std::move(t)), attribute(a), clusters(std::move(c)) {}
  std::string name;
  std::vector<uint8_t> data;
  std::string type = "K7B0";
  uint8_t attribute = 0x21;
  // Disk clusters in file order, as many as the data needs; empty: the next
  // free clusters in a row.
  std::vector<uint16_t> clusters;
};

struct Folder {
  std::string name;
  std::vector<File> files;
  uint8_t flags = 0x80;  // listed
};

struct Layout {
  uint8_t blockShift = 1;    // B = 256 << shift
  uint8_t clusterShift = 0;  // C = 32768 << shift
  uint32_t clusterCount = 0;  // entries of the cluster table beyond those the files need
  uint32_t alignTo = 2048;    // the image is padded to a multiple of this
};

// Where things landed, for corrupting them afterwards.
struct Image {
  std::vector<uint8_t> bytes;
  uint32_t B = 0, C = 0;
  uint32_t folderTable = 0, directory = 0, clusterTable = 0, firstData = 0;  // volume blocks
  uint32_t clusterEntries = 0;
  std::vector<uint32_t> folderEntry;           // byte offset of each folder's entry
  std::vector<std::vector<uint32_t>> fileEntry;  // byte offset of each file's entry, per folder

  uint32_t ClusterEntryAt(uint32_t k) const { return clusterTable * B + 2 * k; }
  uint32_t ClusterByte(uint32_t k) const { return (firstData + (k - 1) * (C / B)) * B; }
  void Put16(uint32_t at, uint32_t v) {
    bytes[at] = static_cast<uint8_t>(v);
    bytes[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  void Put32(uint32_t at, uint32_t v) {
    Put16(at, v & 0xFFFF);
    Put16(at + 2, v >> 16);
  }
  void SetNext(uint32_t cluster, uint32_t next) { Put16(ClusterEntryAt(cluster), next); }
  void Save(const std::filesystem::path& path) const {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
};

inline void PutName(uint8_t* at, const std::string& name) {
  std::memset(at, ' ', 16);
  std::memcpy(at, name.data(), name.size() < 16 ? name.size() : 16);
}

inline Image Build(const std::vector<Folder>& folders, const Layout& layout = {}) {
  Image im;
  im.B = 256u << layout.blockShift;
  im.C = 32768u << layout.clusterShift;
  const uint32_t B = im.B, C = im.C, perBlock = B / 32;
  auto blocksFor = [&](uint64_t bytes) { return static_cast<uint32_t>((bytes + B - 1) / B); };

  // Clusters: explicit ones first claim their numbers, the rest follow.
  uint32_t highest = 0;
  for (const auto& f : folders)
    for (const auto& file : f.files)
      for (uint16_t k : file.clusters) highest = std::max<uint32_t>(highest, k);
  std::vector<std::vector<uint16_t>> chains;
  uint32_t next = highest + 1;
  for (const auto& f : folders)
    for (const auto& file : f.files) {
      const uint32_t need = file.data.empty() ? 1 : static_cast<uint32_t>((file.data.size() + C - 1) / C);
      std::vector<uint16_t> chain = file.clusters;
      if (chain.size() > need) chain.resize(need);
      while (chain.size() < need) chain.push_back(static_cast<uint16_t>(next++));
      chains.push_back(chain);
    }
  im.clusterEntries = std::max<uint32_t>(next, layout.clusterCount + 1);

  im.folderTable = 1;
  const uint32_t folderBlocks = std::max<uint32_t>(1, blocksFor(32ull * folders.size()));
  im.directory = im.folderTable + folderBlocks;
  std::vector<uint32_t> firstDirBlock;
  uint32_t dirBlocks = 0;
  for (const auto& f : folders) {
    firstDirBlock.push_back(im.directory + dirBlocks);
    dirBlocks += std::max<uint32_t>(1, static_cast<uint32_t>((f.files.size() + perBlock - 1) / perBlock));
  }
  im.clusterTable = im.directory + dirBlocks;
  const uint32_t clusterBlocks = blocksFor(2ull * im.clusterEntries);
  im.firstData = im.clusterTable + clusterBlocks;
  uint64_t size = uint64_t{im.firstData + (im.clusterEntries - 1) * (C / B)} * B;
  size = (size + layout.alignTo - 1) / layout.alignTo * layout.alignTo;
  im.bytes.assign(size, 0);

  uint8_t* h = im.bytes.data();
  std::memcpy(h, "VOS3", 4);
  im.Put32(8, im.folderTable);
  im.Put16(12, folderBlocks);
  im.Put32(16, im.directory);
  im.Put16(20, dirBlocks);
  im.Put32(24, im.clusterTable);
  im.Put16(28, clusterBlocks);
  im.Put32(32, im.firstData);
  h[40] = layout.clusterShift;
  h[41] = layout.blockShift;

  size_t chainIndex = 0;
  for (size_t i = 0; i < folders.size(); ++i) {
    const Folder& f = folders[i];
    const uint32_t at = im.folderTable * B + 32 * static_cast<uint32_t>(i);
    im.folderEntry.push_back(at);
    PutName(h + at, f.name);
    h[at + 17] = f.flags;
    for (int d = 0; d < 7; ++d) im.Put16(at + 18 + 2 * d, 0xFFFF);
    const uint32_t blocks = std::max<uint32_t>(1, static_cast<uint32_t>((f.files.size() + perBlock - 1) / perBlock));
    for (uint32_t d = 0; d < blocks && d < 7; ++d) im.Put16(at + 18 + 2 * d, firstDirBlock[i] + d);
    im.fileEntry.emplace_back();
    for (size_t j = 0; j < f.files.size(); ++j) {
      const File& file = f.files[j];
      const uint32_t e = (firstDirBlock[i] + static_cast<uint32_t>(j / perBlock)) * B + 32 * static_cast<uint32_t>(j % perBlock);
      im.fileEntry.back().push_back(e);
      PutName(h + e, file.name);
      h[e + 17] = file.attribute;
      const std::vector<uint16_t>& chain = chains[chainIndex++];
      im.Put16(e + 18, chain[0]);
      im.Put16(e + 20, static_cast<uint32_t>(chain.size()));
      const uint64_t lastBytes = file.data.size() - uint64_t{chain.size() - 1} * C;
      const uint32_t lastBlocks = std::max<uint32_t>(1, blocksFor(lastBytes));
      im.Put16(e + 22, lastBlocks);
      im.Put16(e + 24, static_cast<uint32_t>(lastBytes - uint64_t{lastBlocks - 1} * B));
      h[e + 26] = 0x80;
      std::memcpy(h + e + 28, file.type.data(), 4);
      for (size_t k = 0; k < chain.size(); ++k) {
        im.SetNext(chain[k], k + 1 < chain.size() ? chain[k + 1] : 0x7FFF);
        const size_t from = k * C, n = std::min<size_t>(C, file.data.size() - from);
        if (n) std::memcpy(h + im.ClusterByte(chain[k]), file.data.data() + from, n);
      }
    }
  }
  return im;
}

// Bytes that show where they came from: position-dependent, seeded per file.
inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    v[i] = static_cast<uint8_t>(x >> 24);
  }
  return v;
}

}  // namespace legacy_test
