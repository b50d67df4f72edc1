#include "vsti/CorvelVstInstrument.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/CRegistryKey.h"
#include "app/CorvelDoc.h"
#include "engine/core/CorvelEngine.h"
#include "engine/core/CorvelMidi.h"
#include "host/hub/CorvelMultisetupBridge.h"
#include "host/hub/CorvelNexus.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "model/CorvelMultiSetup.h"
#include "os/OsLog.h"
#include "platform/CorvelHandle.h"
#include "platform/CorvelMemoryStream.h"
#include "platform/CorvelAppKeys.h"
#include "resources/CorvelResources.h"
#include "vsti/CorvelPluginEngine.h"
#include "vsti/CorvelPluginFrame.h"
#include "vsti/CorvelPluginPrompts.h"
#include "vsti/CorvelPluginQt.h"
#include "vsti/CorvelVSTMidiBuffer.h"
#include "vsti/CorvelVstEditor.h"
#include "vsti/CorvelPluginTree.h"
#include "vsti/CorvelVstPresetList.h"

namespace {
std::atomic<int> gBusCount{1};
std::atomic<int> gLiveInstances{0};

constexpr int kTextChars = 64;  // what a string-table entry gives at most

// 8-bit text: the program's texts are ASCII; anything else becomes '?'.
std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

bool LoadNarrow(int id, char* text, int size) {
  std::u16string s;
  if (!CorvelLoadString(id, &s)) {
    if (text) *text = 0;
    return false;
  }
  if (s.size() > kTextChars) s.resize(kTextChars);
  OsVstCopyText(text, Narrow(s).c_str(), size);
  return true;
}

int ReadBusCount() {
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.Open(CorvelAppRegistryPath() + kCorvelSettingsKey);
  const int32_t n = static_cast<int32_t>(key.ReadDWORD(u"Output Buses", 1));
  return n < 1 ? 1 : (n > CCorvelVstInstrument::kMaxBuses ? CCorvelVstInstrument::kMaxBuses : n);
}

const char* const kCanDo[] = {"receiveVstEvents", "receiveVstMidiEvent", "receiveVstTimeInfo",
                              "conformsToWindowRules", "midiProgramNames"};
}  // namespace

int CCorvelVstInstrument::OutputBusCount() { return gBusCount.load(); }
int CCorvelVstInstrument::LiveInstances() { return gLiveInstances.load(); }

CCorvelVstInstrument::CCorvelVstInstrument(OsVstHostCallback host, CCorvelExplorerApp* app)
    : OsVstPlugin(host, kPrograms, kParameters) {
  if (host) {
    if (gLiveInstances.fetch_add(1) == 0) gBusCount.store(ReadBusCount());
    setNumInputs(0);
    setNumOutputs(2 * gBusCount.load());
    setUniqueID(kCorvelVstUniqueId);
    setFlag(kOsVstFlagCanReplacing, true);
    setFlag(kOsVstFlagProgramChunks, true);
    setFlag(kOsVstFlagIsSynth, true);
    editor_ = std::make_unique<CCorvelVstEditor>(this, app);
    setEditor(editor_.get());
    setFlag(kOsVstFlagHasEditor, true);
  }
  buckets_ = std::make_unique<CCorvelVSTMidiBuffer[]>(1);
  bucketCount_ = 1;
}

CCorvelVstInstrument::~CCorvelVstInstrument() {
  hub_ = nullptr;
  // The engine reads the buckets: it goes first, with the windows on their
  // thread.
  const auto drop = [this] {
    setEditor(nullptr);
    editor_.reset();
  };
  if (editor_)
    CorvelPluginOnUiThread(drop);
  else
    drop();
  buckets_.reset();
  if (HasHost()) {
    int n = gLiveInstances.load();
    while (n > 0 && !gLiveInstances.compare_exchange_weak(n, n - 1)) {
    }
  }
}

intptr_t CCorvelVstInstrument::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  switch (opcode) {
    case kOsVstOpen:
    case kOsVstClose:
    case kOsVstSetSampleRate:
    case kOsVstSetBlockSize:
    case kOsVstGetChunk:
    case kOsVstSetChunk:
    case kOsVstEditGetRect:
    case kOsVstEditOpen:
    case kOsVstEditClose:
    case kOsVstGetMidiProgramName:
    case kOsVstGetCurrentMidiProgram: {
      if (!editor_) break;
      intptr_t result = 0;
      CorvelPluginOnUiThread([&] { result = OsVstPlugin::dispatcher(opcode, index, value, ptr, opt); });
      return result;
    }
    default: break;
  }
  return OsVstPlugin::dispatcher(opcode, index, value, ptr, opt);
}

CCorvelPluginEngine* CCorvelVstInstrument::Engine() const {
  return hub_ ? dynamic_cast<CCorvelPluginEngine*>(hub_->Engine()) : nullptr;
}

void CCorvelVstInstrument::BindEngine() {
  if (CCorvelPluginEngine* e = Engine()) {
    e->SetAutomationTarget(this);
    e->SetProgramListener(this);
  }
}

void CCorvelVstInstrument::open() {
  if (!editor_) return;
  try {
    // Without a rate the engine can play, the document and frame are made
    // and the engine waits for one.
    editor_->Attach(rateRefused_ ? 0 : static_cast<int>(appliedRate_), appliedBlock_, !rateRefused_);
    hub_ = editor_->Hub();
    BindEngine();
    SetupMidiBuckets(appliedBlock_);
  } catch (...) {
    hub_ = nullptr;
    setEditor(nullptr);
    setFlag(kOsVstFlagHasEditor, false);
    editor_.reset();
  }
}

void CCorvelVstInstrument::close() {
  hub_ = nullptr;
  if (editor_) editor_->CloseDocument();
}

void CCorvelVstInstrument::resume() {
  firstResume_ = false;
  if (flagSet(kOsVstFlagIsSynth) || canDo("receiveVstMidiEvent") == 1) wantEvents(1);
}

bool CCorvelVstInstrument::RateIsPlayable(float rate) { return rate >= kMinSampleRate && rate <= kMaxSampleRate; }

int32_t CCorvelVstInstrument::EngineHostBlock(int32_t frames) {
  if (frames <= kMaxHostBlock) return frames;
  // Equal pieces of at most the longest the engine takes, so that a call of
  // the announced length ends on a piece's end and no piece is carried into
  // the next call, where its notes would start late.
  const int64_t pieces = (static_cast<int64_t>(frames) + kMaxHostBlock - 1) / kMaxHostBlock;
  return static_cast<int32_t>((frames + pieces - 1) / pieces);
}

void CCorvelVstInstrument::RestartEngine(int rate, int block) {
  if (!editor_ || !editor_->Document()) return;
  if (editor_->Document()->LoadSettings(rate, block)) editor_->EngineStarted();
  hub_ = editor_->Hub();
  BindEngine();
  SetupMidiBuckets(block);
}

void CCorvelVstInstrument::setSampleRate(float rate) {
  // A rate of 0 or below (or not a number) is no rate: the engine keeps its own.
  if (!(rate > 0)) return;
  OsVstPlugin::setSampleRate(rate);
  if (!RateIsPlayable(rate)) {
    // The engine's tables and voices are made for rates of its range: outside
    // it the instance plays nothing until the host gives it one it can play.
    if (!rateRefused_ || rate != appliedRate_) {
      char text[160];
      std::snprintf(text, sizeof text, "the host's sample rate of %g Hz is outside %d to %d Hz: the instrument stays silent",
                    static_cast<double>(rate), kMinSampleRate, kMaxSampleRate);
      OsLog("TarrowVSTi", text);
    }
    rateRefused_ = true;
    appliedRate_ = rate;
    if (editor_ && editor_->Hub()) editor_->Hub()->Stop();
    return;
  }
  const bool wasRefused = rateRefused_;
  rateRefused_ = false;
  if (rate != appliedRate_ || wasRefused) RestartEngine(static_cast<int>(rate), appliedBlock_);
  appliedRate_ = rate;
}

void CCorvelVstInstrument::setBlockSize(int32_t frames) {
  if (frames <= 0) return;
  OsVstPlugin::setBlockSize(frames);
  // A longer host block is rendered in pieces of the longest the engine
  // takes (the engine's render carries on block after block).
  const int32_t block = EngineHostBlock(frames);
  if (block != appliedBlock_ && !rateRefused_) RestartEngine(static_cast<int>(appliedRate_), block);
  appliedBlock_ = block;
}

void CCorvelVstInstrument::SetupMidiBuckets(int32_t block) {
  CCorvelPluginEngine* e = Engine();
  if (!hub_ || !e || block <= 0) return;
  e->SetDeliveredChannels(2 * gBusCount.load());
  const int engineBlock = e->EngineBlockSize() > 0 ? e->EngineBlockSize() : block;
  const int32_t count = block / engineBlock + (block % engineBlock ? 1 : 0);
  auto buckets = std::make_unique<CCorvelVSTMidiBuffer[]>(static_cast<size_t>(count));
  e->SetMidiBuckets(buckets.get(), count);
  e->SetBlockSize(block);
  reciprocalBlock_ = 1.0 / block;
  bucketFrames_ = block;
  buckets_ = std::move(buckets);  // the previous array goes
  bucketCount_ = count;
}

// --- audio thread ------------------------------------------------------------------

void CCorvelVstInstrument::ApplyHostTime() {
  const OsVstTimeInfo* t = getTimeInfo(kOsVstTempoValid | kOsVstTransportPlaying | kOsVstTransportChanged);
  if (!t) return;
  CCorvelEngine* e = hub_->Engine();
  CCorvelMidi* midi = e->Midi();
  // The tempo only when the host says it is one; "External Tempo" off locks it.
  if ((t->flags & kOsVstTempoValid) && midi && midi->externalTempo) {
    const float bpm = static_cast<float>(t->tempo);
    if (bpm > 0 && bpm != midi->Tempo()) {
      midi->SetTempo(bpm);  // clamped to 20..240, and the listener told
      if (CCorvelExecution* x = e->Execution()) x->SetTempoAll(bpm);
    }
  }
  const int32_t playing = t->flags & kOsVstTransportPlaying;
  if (lastTransport_ && !playing) {
    e->Silence(true);
    Engine()->RestartRead();
  }
  lastTransport_ = playing;
}

void CCorvelVstInstrument::processReplacing(float**, float** outputs, int32_t frames) {
  const bool offline = getCurrentProcessLevel() == kOsVstProcessLevelOffline;
  CCorvelPluginEngine* e = Engine();
  if (!hub_ || !e) {
    // Without an engine the host still gets silence, never its old buffers.
    if (outputs && frames > 0)
      for (int32_t c = 0; c < effect_.numOutputs; ++c)
        if (outputs[c]) std::memset(outputs[c], 0, sizeof(float) * static_cast<size_t>(frames));
    return;
  }
  if (offline) e->realTime = false;
  ApplyHostTime();
  if (frames <= bucketFrames_ || !outputs) {
    // Messages past the call's end play at its end, as any delta outside
    // the host block does.
    TakeDeferred(0, frames, true);
    e->Render(outputs, frames);
  } else {
    // A call longer than the engine's host block renders in pieces of it;
    // each piece's messages reach the buckets just before it renders.
    float* piece[kMaxBuses * 2] = {};
    const int channels = std::min<int>(effect_.numOutputs, kMaxBuses * 2);
    for (int32_t done = 0; done < frames;) {
      const int32_t n = std::min(bucketFrames_, frames - done);
      if (done > 0) TakeDeferred(done, done + n, done + n >= frames);
      for (int c = 0; c < channels; ++c) piece[c] = outputs[c] ? outputs[c] + done : nullptr;
      e->Render(piece, n);
      done += n;
    }
  }
  deferredCount_ = 0;
  if (offline) e->realTime = true;
}

void CCorvelVstInstrument::PutInBucket(const uint8_t* bytes, int length, int delta) {
  CCorvelPluginEngine* e = Engine();
  const int engineBlock = e->EngineBlockSize();
  // The bucket of the engine block the delta falls in, and the offset in it;
  // a delta outside the host block lands at the nearest frame inside.
  int j = static_cast<int>(delta * reciprocalBlock_ * bucketCount_);
  if (j >= bucketCount_) j = bucketCount_ - 1;
  while (j > 0 && j * engineBlock > delta) --j;
  CCorvelVSTMidiBuffer& bucket = buckets_[static_cast<size_t>(j)];
  if ((bytes[0] & 0xF0) == 0x90) {
    int32_t offset = delta - j * engineBlock;
    if (offset > engineBlock - 1) offset = engineBlock - 1;
    marker_[0] = kCorvelMidiFrameOffset;
    for (int k = 0; k < 4; ++k) marker_[1 + k] = static_cast<uint8_t>(static_cast<uint32_t>(offset) >> (8 * k));
    // The marker and its note go in together or not at all.
    if (bucket.length + 5 + 3 < bucket.capacity) {
      bucket.Append(marker_, 5);
      bucket.Append(bytes, 3);
    }
  } else {
    bucket.Append(bytes, length);
  }
}

void CCorvelVstInstrument::TakeDeferred(int32_t from, int32_t to, bool last) {
  if (!buckets_ || !Engine()) return;
  // A message past the call's last piece plays in that piece, at its end.
  for (int i = 0; i < deferredCount_; ++i) {
    const DeferredMessage& m = deferred_[i];
    if (m.delta < from || (m.delta >= to && !last)) continue;
    PutInBucket(m.bytes, m.length, m.delta - from);
  }
}

int32_t CCorvelVstInstrument::processEvents(OsVstEvents* events) {
  CCorvelPluginEngine* e = Engine();
  if (!hub_ || !e || !events || !buckets_) return 1;
  CorvelMidiSink* sink = hub_->Sink(0);
  // The host's list is as long as its count says; the declared two entries
  // are only the start of it.
  OsVstEvent* const* list = &events->events[0];
  for (int32_t i = 0; i < events->numEvents; ++i) {
    const OsVstEvent* ev = list[i];
    if (!ev || ev->type != kOsVstMidiType) continue;
    const auto* m = reinterpret_cast<const OsVstMidiEvent*>(ev);
    const uint8_t bytes[4] = {static_cast<uint8_t>(m->midiData[0]), static_cast<uint8_t>(m->midiData[1]),
                              static_cast<uint8_t>(m->midiData[2]), 0};
    const int kind = bytes[0] & 0xF0;
    const int length = kind == 0xC0 || kind == 0xD0 ? 2 : 3;
    if (bytes[0] < 0x80 || kind == 0xF0) continue;

    const int delta = m->deltaFrames < 0 ? 0 : m->deltaFrames;
    if (delta >= bucketFrames_ && blockSize > bucketFrames_) {
      // Past the first piece of a call longer than the engine's host block
      // (the host announced such calls): it waits for its piece.
      if (deferredCount_ < kDeferredCapacity) {
        DeferredMessage& d = deferred_[deferredCount_++];
        d.delta = delta;
        std::memcpy(d.bytes, bytes, 3);
        d.length = static_cast<uint8_t>(length);
      }
    } else {
      PutInBucket(bytes, length, delta);
    }
    if (sink) sink->OnShortMessage(bytes, 0);
  }
  return 1;
}

// --- parameters ----------------------------------------------------------------------

void CCorvelVstInstrument::setParameter(int32_t index, float value) {
  CCorvelPluginEngine* e = Engine();
  if (!hub_ || !e || !e->Midi() || index < 0 || index >= kParameters) return;
  // A value from the host is a fraction of the controller's range; a value
  // that is no number changes nothing.
  if (std::isnan(value)) return;
  value = std::clamp(value, 0.0f, 1.0f);
  const int channel = (index >> 4) & 15, slot = index & 15;
  // The host calls from any thread, often not its audio thread: the value
  // goes in at the next block, as a controller message would, and the
  // notes that sound then follow it.
  e->Midi()->PostController(channel, slot, value);
  if (CCorvelEngineListener* l = e->Listener()) l->OnControllerChange(channel, slot, value);
}

float CCorvelVstInstrument::getParameter(int32_t index) {
  CCorvelPluginEngine* e = Engine();
  if (!hub_ || !e || !e->Midi() || index < 0 || index >= kParameters) return 0;
  return e->Midi()->ControllerValue((index >> 4) & 15, index & 15);
}

void CCorvelVstInstrument::getParameterDisplay(int32_t index, char* text) {
  char s[16];
  std::snprintf(s, sizeof s, "%ld", static_cast<long>(getParameter(index) * 127.0f));
  OsVstCopyText(text, s, kOsVstParamTextBytes);
}

void CCorvelVstInstrument::getParameterName(int32_t index, char* text) {
  char s[32];
  std::snprintf(s, sizeof s, "Ch.%ld-Ctrl %c", static_cast<long>(((index >> 4) & 15) + 1),
                static_cast<char>('A' + (index & 15)));
  OsVstCopyText(text, s, kParamNameBytes);
}

// --- chunk ------------------------------------------------------------------------------

namespace {
constexpr int kPathUnits = 260;
constexpr int kHintChunkRestored = 48;  // the views' hint: the host's chunk was applied  // a path of at most 259 characters and its terminator

// A read-only stream over a chunk that remembers whether any read came up
// short: a multisetup cut off anywhere reads as one.
class CChunkReader : public CCorvelMemoryStream {
 public:
  CChunkReader(const void* data, uint32_t bytes) : CCorvelMemoryStream(data, bytes) {}
  int32_t Read(void* destination, uint32_t bytes) override {
    const int32_t n = CCorvelMemoryStream::Read(destination, bytes);
    if (n < 0 || static_cast<uint32_t>(n) != bytes) shortRead = true;
    return n;
  }
  bool shortRead = false;
};

// A path a restore can look for: a bank never saved has only its default
// relative name, which would be looked for in the host's working folder.
std::u16string StoredPath(const CorvelNexus* hub) {
  if (!hub || CorvelBankIsEmpty(hub)) return {};
  const std::u16string& name = hub->fileName;
  if (name.empty() || name.size() >= static_cast<size_t>(kPathUnits)) return {};
  if (!std::filesystem::path(name).is_absolute()) return {};
  return name;
}
}  // namespace

bool CorvelBankIsEmpty(const CorvelNexus* hub) {
  CCorvelData* bank = hub && hub->DataManager() ? hub->DataManager()->GetBank() : nullptr;
  if (!bank) return true;
  const auto present = [](const CCorvelList* list) { return list && list->CountPresent() > 0; };
  return !present(bank->presets) && !present(bank->samples) && !present(bank->multisetups);
}

int32_t CCorvelVstInstrument::getChunk(void** data, bool isPreset) {
  if (!data) return 0;
  *data = nullptr;
  if (!editor_ || !editor_->Document() || !editor_->Frame() || isPreset) return 0;
  CorvelPluginSaveIfModified(editor_->Document(), editor_->Frame(), editor_->Frame()->MemorySaver());
  const std::u16string path = StoredPath(hub_);
  CCorvelMemoryStream s(new CCorvelPtrHandle(uint32_t{0}, uint32_t{16}), true);
  s.WriteNumber(static_cast<uint16_t>(path.size() + 1));
  // The path units lie in the chunk as they lie in memory: little-endian.
  std::vector<uint8_t> units;
  for (char16_t c : path) {
    units.push_back(static_cast<uint8_t>(c));
    units.push_back(static_cast<uint8_t>(c >> 8));
  }
  units.push_back(0);
  units.push_back(0);
  s.Write(units.data(), static_cast<uint32_t>(units.size()));
  if (hub_ && hub_->Engine()) {
    CCorvelMultiSetup multisetup;
    CorvelMultisetupState live;
    CorvelEngineMultisetup(multisetup, &live);
    // The render copies its channels at the end of its next block: reading
    // them never holds a block back, so the host's render stays as it was.
    if (CCorvelExecution* x = hub_->Execution()) x->TakeLiveMix(&live);
    CorvelStoreEngineMultisetup(live, &multisetup);
    multisetup.Write(&s, CCorvelMultiSetup::kCurrentTag);
  }
  if (s.GetStatus() != 0) return 0;
  const uint8_t* bytes = s.GetData();
  chunk_.assign(bytes, bytes + s.GetSize());
  *data = chunk_.data();
  return static_cast<int32_t>(chunk_.size());
}

int32_t CCorvelVstInstrument::setChunk(void* data, int32_t size, bool isPreset) {
  if (!editor_ || isPreset || !data || size < 2 || !hub_) return size;
  CChunkReader s(data, static_cast<uint32_t>(size));
  uint16_t n = 0;
  s.ReadNumber(n);
  // A length the path buffer cannot hold, or one the chunk does not carry,
  // makes the whole chunk untrustworthy: nothing is loaded.
  if (n < 1 || n > kPathUnits || 2 + 2 * static_cast<int64_t>(n) > size) return size;
  const auto* b = static_cast<const uint8_t*>(data);
  std::u16string path;
  for (int i = 0; i < n; ++i) {
    const char16_t c = static_cast<char16_t>(b[2 + 2 * i] | (b[3 + 2 * i] << 8));
    if (c == 0) break;
    path.push_back(c);
  }
  s.Seek(2 + 2 * static_cast<int64_t>(n));

  // The multisetup is read before anything changes, so a chunk cut short
  // leaves the memory and the channels as they are.
  std::unique_ptr<CCorvelMultiSetup> multisetup;
  if (s.Tell() < s.GetSize()) {
    auto m = std::make_unique<CCorvelMultiSetup>(&s, CCorvelMultiSetup::kCurrentTag);
    if (s.shortRead || s.Tell() != s.GetSize()) return size;
    multisetup = std::move(m);
  }

  std::error_code ec;
  bool found = !path.empty() && std::filesystem::is_regular_file(std::filesystem::path(path), ec);
  // An empty path is an instance that never had a bank (its memory was
  // empty when the project was saved): nothing to look for, nothing to ask.
  if (!found && !path.empty() && editor_->Frame()) {
    path = CorvelPluginLocateBank(path, editor_->Frame());
    found = !path.empty();
  }
  if (found && editor_->Frame()) editor_->LoadBank(path);

  if (multisetup && hub_->Engine()) {
    CorvelMultisetupState state;
    CorvelEngineMultisetup(*multisetup, &state);
    if (CCorvelExecution* x = hub_->Execution(); x && x->Pause()) {
      hub_->Engine()->LoadMultisetup(&state);
      x->Resume();
    }
    if (VCorvelPluginTree* tree = editor_->Tree())
      tree->BroadcastMemoryHint(kHintChunkRestored);
    else if (CCorvelDoc* doc = editor_->Document())
      doc->UpdateAllViews(kHintChunkRestored);
  }
  return size;
}

// --- names ---------------------------------------------------------------------------------

bool CCorvelVstInstrument::getOutputProperties(int32_t index, OsVstPinProperties* pin) {
  if (!pin || index < 0 || index >= 2 * gBusCount.load()) return false;
  const int bus = index / 2 + 1;
  const std::string name = Narrow(CorvelString(kIdsApplicationName));
  const std::string shortName = Narrow(CorvelString(kIdsShortProductName));
  char label[128];
  std::string format = Narrow(CorvelString(kIdsBusLabel));
  std::snprintf(label, sizeof label, format.c_str(), name.c_str(), bus);
  OsVstCopyText(pin->label, label, sizeof pin->label);
  format = Narrow(CorvelString(kIdsBusShortLabel));
  std::snprintf(label, sizeof label, format.c_str(), shortName.c_str(), bus);
  OsVstCopyText(pin->shortLabel, label, sizeof pin->shortLabel);
  pin->flags = kOsVstPinIsActive | kOsVstPinIsStereo;
  return true;
}

bool CCorvelVstInstrument::getEffectName(char* text) {
  return LoadNarrow(kIdsApplicationName, text, kOsVstEffectNameBytes);
}
bool CCorvelVstInstrument::getProductString(char* text) {
  return LoadNarrow(kIdsApplicationName, text, kOsVstProductBytes);
}
bool CCorvelVstInstrument::getVendorString(char* text) {
  return LoadNarrow(kIdsCompanyName, text, kOsVstVendorBytes);
}

int32_t CCorvelVstInstrument::canDo(const char* text) {
  if (!text) return -1;
  for (const char* c : kCanDo)
    if (strcasecmp(text, c) == 0) return 1;
  return -1;
}

// --- MIDI programs ---------------------------------------------------------------------------

bool CCorvelVstInstrument::FillProgram(int pos, OsVstMidiProgramName* program) const {
  std::u16string name;
  int number = 0;
  const VCorvelVstPresetList* presets = Presets();
  if (!presets || !presets->At(pos, &name, &number)) return false;
  OsVstCopyText(program->name, Narrow(name).c_str(), sizeof program->name);
  program->midiProgram = static_cast<char>(number & 127);
  program->midiBankLsb = static_cast<char>((number >> 7) & 127);
  program->midiBankMsb = static_cast<char>(number >> 14);
  program->parentCategoryIndex = -1;
  return true;
}

const VCorvelVstPresetList* CCorvelVstInstrument::Presets() const {
  VCorvelPluginTree* tree = editor_ ? editor_->Tree() : nullptr;
  return tree ? tree->Presets() : nullptr;
}

int32_t CCorvelVstInstrument::getMidiProgramName(int32_t channel, OsVstMidiProgramName* program) {
  const VCorvelVstPresetList* presets = Presets();
  if (!program || channel < 0 || channel > 15 || !editor_ || !editor_->Document() || !presets ||
      !presets->Exists())
    return 1;
  const int count = presets->Count();
  const int index = program->thisProgramIndex;
  if (count == 0 || index < 0 || index >= count) return count > 1 ? count : 1;
  FillProgram(index, program);
  return count;
}

int32_t CCorvelVstInstrument::getCurrentMidiProgram(int32_t channel, OsVstMidiProgramName* current) {
  CCorvelPluginEngine* e = Engine();
  const VCorvelVstPresetList* presets = Presets();
  if (!hub_ || !e || !current || channel < 0 || channel > 15 || !editor_ || !editor_->Document() || !presets ||
      !presets->Exists() || !e->Midi() || !e->Execution())
    return -1;
  const int number = e->GetChannelProgram(channel);
  if (number < 0) return -1;
  const int count = presets->Count();
  for (int pos = 0; pos < count; ++pos) {
    int n = -1;
    if (presets->At(pos, nullptr, &n) && n == number) {
      FillProgram(pos, current);
      current->thisProgramIndex = pos;
      return pos;
    }
  }
  return -1;
}

bool CCorvelVstInstrument::hasMidiProgramsChanged(int32_t channel) {
  if (channel < 0 || channel > 15) return false;
  const bool changed = programsChanged_[channel];
  programsChanged_[channel] = false;
  return changed;
}

void CCorvelVstInstrument::OnProgramChange(int channel, int, int) {
  if (channel >= 0 && channel < 16) programsChanged_[channel] = true;
}
