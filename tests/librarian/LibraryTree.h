/*
 * Builds small preset and sample banks from plain descriptions, saves them in either of two
 * formats, and offers raw file, timestamp and SQL helpers for tests of the index. FillLibraryBank
 * turns a BankContents into objects in a bank, and both bank writers go through it, so the same
 * contents can be saved either way. The writers and SetFileTime check with fatal assertions, which
 * leave only the helper itself: a calling test runs on after such a failure.
 */
#pragma once
// Banks on disk for the library index: written by the bank writer, with their
// last-write times set, and the database read back through SQLite directly.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "model/CorvelPreset.h"
#include "platform/CorvelFileStream.h"
#include "platform/CorvelPCFile.h"
#include "samples/CorvelSample.h"

struct BankObject {
  int32_t slot;
  std::u16string name;
  std::u16string category;
  int32_t frames = 0;  // samples only
  bool stereo = false;
};

struct BankContents {
  std::vector<BankObject> presets;
  std::vector<BankObject> samples;
};

// The width, frame count and channel fields are set first because AllocateFrameBlocks is given no
// sizes, and frames are written only after it. The frames hold a repeating pattern between -1000
// and 999, alike in both channels: frame 0 is -1000, frame 55 is 2035 % 2000 - 1000 = -965.
inline CCorvelSample* MakeLibrarySample(const BankObject& o) {
  auto* s = new CCorvelSample;
  s->width = 2;
  s->frameCount = o.frames;
  s->bytesPerChannel = 2 * o.frames;
  s->channelFlags = o.stereo ? kCvChannelStereo : kCvChannelMono;
  s->AllocateFrameBlocks(nullptr);
  for (int c = 0; c < (o.stereo ? 2 : 1); ++c)
    for (int32_t f = 0; f < o.frames; ++f) s->SetShortFrame(c, f, static_cast<int16_t>((f * 37) % 2000 - 1000));
  s->SetName(o.name.data(), static_cast<uint32_t>(o.name.size()));
  s->SetCategory(o.category.data(), static_cast<uint32_t>(o.category.size()));
  return s;
}

inline void FillLibraryBank(CCorvelData& bank, const BankContents& contents) {
  for (const BankObject& o : contents.presets) {
    auto* p = new CCorvelPreset;
    p->SetName(o.name.data(), static_cast<int32_t>(o.name.size()));
    p->SetCategory(o.category.data(), static_cast<int32_t>(o.category.size()));
    bank.presets->ReplaceAt(p, o.slot);
  }
  for (const BankObject& o : contents.samples) bank.samples->ReplaceAt(MakeLibrarySample(o), o.slot);
}

// The program's own format: the samples go to the pool folder beside it.
inline void WriteOwnBank(const std::filesystem::path& path, const BankContents& contents) {
  CCorvelDataManager manager(false, 64, 22050, nullptr);
  FillLibraryBank(*manager.GetBank(), contents);
  ASSERT_EQ(manager.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr), 0) << path;
}

// The older format, samples inside the bank.
inline void WriteLegacyBank(const std::filesystem::path& path, const BankContents& contents) {
  CCorvelData bank;
  FillLibraryBank(bank, contents);
  CCorvelPCFile file(path);
  // Declared after the file it points to, so it is destroyed first.
  CCorvelFileStream stream(&file, false, kCorvelOpenWrite);
  ASSERT_TRUE(bank.Write(&stream, kCorvelWriteLegacy, 0, nullptr, false, nullptr)) << path;
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Sets the last-write time (and access time) of a file.
inline void SetFileTime(const std::filesystem::path& path, int64_t seconds, int64_t nanoseconds) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = seconds;
  times[0].tv_nsec = times[1].tv_nsec = nanoseconds;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The same time as the database keeps it: 100 ns units since 1601.
inline uint64_t WindowsFileTime(int64_t seconds, int64_t nanoseconds) {
  // For example, 1 s and 250 ns give 11644473601 * 10000000 + 2 = 116444736010000002; whatever is
  // left below 100 ns is dropped.
  return (static_cast<uint64_t>(seconds) + 11644473600ull) * 10000000ull + static_cast<uint64_t>(nanoseconds) / 100u;
}

using DbRow = std::vector<std::string>;

// Every row of a statement, each column as text ("<null>" for NULL).
inline std::vector<DbRow> ReadRows(const std::filesystem::path& database, const std::string& sql,
                                   const std::vector<std::string>& values = {}) {
  std::vector<DbRow> rows;
  sqlite3* db = nullptr;
  // Read-only, so a missing database is a failure here and is not created. SQLite can hand back a
  // handle even when opening fails, hence the close in that branch.
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    ADD_FAILURE() << "cannot open " << database;
    return rows;
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql;
    sqlite3_close(db);
    return rows;
  }
  // SQLite numbers parameters from 1, so values[0] goes to the first one.
  for (size_t i = 0; i < values.size(); ++i)
    sqlite3_bind_text(st, static_cast<int>(i + 1), values[i].c_str(), -1, SQLITE_TRANSIENT);
  while (sqlite3_step(st) == SQLITE_ROW) {
    DbRow row;
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      // The text pointer lasts only until the next step or finalize, so it is copied into the row
      // at once.
      const unsigned char* t = sqlite3_column_text(st, c);
      row.push_back(t ? reinterpret_cast<const char*>(t) : "<null>");
    }
    rows.push_back(row);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

inline void RunSql(const std::filesystem::path& database, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  // Not fatal, so the message and the connection are still released when the statement fails.
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
  sqlite3_free(message);
  sqlite3_close(db);
}
