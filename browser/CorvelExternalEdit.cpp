#include "browser/CorvelExternalEdit.h"
#include "browser/CorvelSampleFiles.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>

#include "browser/CorvelMemoryNodes.h"
#include "browser/CorvelTextUtil.h"
#include "commands/K7ImportCommands.h"
#include "host/hub/CorvelNexus.h"
#include "os/OsFolderWatch.h"
#include "os/OsSpawn.h"
#include "os/OsThread.h"
#include <thread>
#include "platform/CorvelFileStream.h"
#include "platform/CorvelPCFile.h"
#include "platform/CorvelProgressClient.h"
#include "platform/CorvelRecordingDirectory.h"
#include "samples/CorvelSample.h"

namespace {
constexpr uint32_t kExternalEditLabel = 16416;
constexpr int kSettleMs = 500;  // an editor may write again right after it closes the file
const char kWatchThreadName[] = "External Edit FileChangeWatch";

std::atomic<uint64_t> gNextEditId{1};

// The nodes with an edit state, by id; nodes come and go on the GUI thread only.
std::map<uint64_t, CorvelMemorySampleNode*>& EditNodes() {
  static std::map<uint64_t, CorvelMemorySampleNode*> nodes;
  return nodes;
}

struct FileState {
  int64_t mtimeNs = 0;  // 0: no file
  int64_t size = 0;
};

FileState StatFile(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return {static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, static_cast<int64_t>(st.st_size)};
}

// FNV-1a over the file: a save that leaves the bytes as they were (a touch)
// is no edit.
uint64_t HashFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  uint64_t h = 1469598103934665603ull;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
      h ^= static_cast<unsigned char>(buffer[i]);
      h *= 1099511628211ull;
    }
    if (!in) break;
  }
  return h;
}
}  // namespace

struct CorvelExternalEditState {
  SampleEditSubject subject;
  const uint64_t id = gNextEditId.fetch_add(1);
  // Written by the GUI thread only while no watch runs.
  std::u16string editPath;
  OsFolderWatch watch;
  std::thread thread;
  // The newest write time of the file the program knows: its own write,
  // later the newest save the watch reported; and that file's contents.
  // The program may write the file again while the watch runs.
  std::mutex writtenLock;
  int64_t writtenNs = 0;
  uint64_t writtenHash = 0;
};

void CorvelExternalEditDeleter::operator()(CorvelExternalEditState* state) const { delete state; }

CorvelMemorySampleNode::~CorvelMemorySampleNode() {
  if (!edit_) return;
  // The watch thread uses the node: it ends before the members go.
  StopExternalEdit();
  EditNodes().erase(edit_->id);
}

CorvelExternalEditState& CorvelMemorySampleNode::EditState() {
  if (!edit_) {
    edit_.reset(new CorvelExternalEditState);
    EditNodes()[edit_->id] = this;
  }
  return *edit_;
}

SampleEditSubject& CorvelMemorySampleNode::EditSubject() { return EditState().subject; }
std::u16string CorvelMemorySampleNode::EditPath() const { return edit_ ? edit_->editPath : std::u16string(); }
uint64_t CorvelMemorySampleNode::EditId() { return EditState().id; }

bool CorvelMemorySampleNode::WriteExternalEditFile() {
  CorvelExternalEditState& e = EditState();
  if (e.editPath.empty()) {
    std::u16string folder = GetRecordingDirectory().u16string();
    if (folder.empty() || folder.back() != u'/') folder += u'/';
    char sub[16];
    std::snprintf(sub, sizeof sub, "S%03d/", Number());
    for (const char* c = sub; *c; ++c) folder += static_cast<char16_t>(*c);
    if (CreateFolderPath(folder)) {
      std::u16string name = Name();
      MakePathLegal(name);
      e.editPath = folder + name + u".wav";
    }
  }
  if (e.editPath.empty()) return false;
  CCorvelSample* sample = GetSample();
  if (!sample) return false;
  const std::filesystem::path path(e.editPath);
  // The file takes the edit path only when whole.
  if (!CorvelWriteSampleFile(*sample, path, true, sample->GetWidth())) return false;
  const FileState written = StatFile(path);
  const uint64_t hash = HashFile(path);
  std::lock_guard<std::mutex> lock(e.writtenLock);
  e.writtenNs = written.mtimeNs;
  e.writtenHash = hash;
  return written.mtimeNs != 0;
}

namespace {
void ExternalEditWatchThread(CorvelMemorySampleNode* node, CorvelExternalEditState* e) {
  OsSetThreadName(kWatchThreadName);
  const std::filesystem::path file(e->editPath);
  for (;;) {
    const OsFolderWatch::Result r = e->watch.Wait();
    if (r != OsFolderWatch::kChanged) return;
    const FileState now = StatFile(file);
    {
      // Nanoseconds: a save within the second of the program's own write counts.
      // An editor that truncates first shows a file of size 0 for a moment.
      std::lock_guard<std::mutex> lock(e->writtenLock);
      if (now.mtimeNs <= e->writtenNs || now.size == 0) continue;
    }
    if (e->watch.SleepUnlessStopped(kSettleMs)) return;
    const uint64_t hash = HashFile(file);
    {
      std::lock_guard<std::mutex> lock(e->writtenLock);
      e->writtenNs = std::max(e->writtenNs, now.mtimeNs);
      if (hash == e->writtenHash) continue;
      e->writtenHash = hash;
    }
    e->subject.Tell(node);
  }
}
}  // namespace

bool CorvelMemorySampleNode::StartExternalEdit(const std::filesystem::path& editor) {
  StopExternalEdit();
  if (!WriteExternalEditFile()) return false;
  CorvelExternalEditState& e = EditState();
  const std::filesystem::path path(e.editPath);
  e.watch.Reset();
  if (e.watch.Open(path.parent_path())) e.thread = std::thread([this, &e] { ExternalEditWatchThread(this, &e); });
  // A failure to start the editor is not reported: the watch runs until the
  // sample is edited again or the node goes.
  OsSpawnDetached(editor, {path.string()}, path.parent_path());
  return true;
}

void CorvelMemorySampleNode::StopExternalEdit() {
  if (!edit_ || edit_->editPath.empty()) return;
  CorvelExternalEditState& e = *edit_;
  e.watch.Stop();
  if (e.thread.joinable()) e.thread.join();
  e.watch.Reset();
  const std::filesystem::path path(e.editPath);
  std::error_code ec;
  // A file deleted outside the program keeps the path for the next edit.
  if (!std::filesystem::exists(path, ec)) return;
  std::filesystem::remove(path, ec);
  std::u16string base = e.editPath.substr(0, e.editPath.size() - 3);
  for (const char16_t* side : {u"sfk", u"gpk", u"MRK"}) std::filesystem::remove(std::filesystem::path(base + side), ec);
  // A folder the editor left something in stays.
  std::filesystem::remove(path.parent_path(), ec);
  e.editPath.clear();
}

bool CorvelMemorySampleNode::ReimportExternalEdit() {
  if (!edit_ || edit_->editPath.empty()) return false;
  auto* folder = dynamic_cast<CorvelMemoryFolderNode*>(Parent());
  CorvelInstrumentNode* instrument = folder ? folder->Instrument() : nullptr;
  CorvelNexus* hub = instrument ? instrument->Hub() : nullptr;
  if (!hub) return false;
  // A copy of its own: the editor may save again while the import reads. Its
  // ".tmp" makes the load command remove it when the command goes.
  std::string pattern = (GetRecordingDirectory() / "eEeXXXXXX.tmp").string();
  const int fd = mkstemps(pattern.data(), 4);
  if (fd < 0) return false;
  ::close(fd);
  std::error_code ec;
  std::filesystem::copy_file(std::filesystem::path(edit_->editPath), pattern,
                             std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) {
    std::filesystem::remove(pattern, ec);
    return false;
  }
  if (hub->progress) hub->progress->SetText(u"Importing sample...");
  auto pre = std::make_unique<K7LibPreLoadAudioCommand>(hub, 1);
  K7LibPreLoadAudioCommand* opener = pre.get();
  CommandList steps;
  steps.push_back(std::move(pre));
  steps.push_back(std::make_unique<K7LibLoadAudioCommand>(hub, std::filesystem::path(pattern).u16string(), Name(), Number()));
  steps.push_back(std::make_unique<K7LibPostLoadAudioCommand>(hub, opener));
  return hub->Submit(new NestedCommand(kExternalEditLabel, steps), true);
}

CorvelMemorySampleNode* CorvelFindSampleNodeByEditId(uint64_t editId) {
  const auto it = EditNodes().find(editId);
  return it == EditNodes().end() ? nullptr : it->second;
}
