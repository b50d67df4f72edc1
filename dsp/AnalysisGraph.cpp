/*
 * Nodes joined port to port pass audio on one block at a time. Processing a node takes over its
 * sources' formats, finds a frame for each output, runs the node's own block method and then, by
 * the status it returns, marks inputs consumed and outputs ready. A frame goes back to the pool
 * once every consumer has taken it. The pool, message center, parameter store and lock are shared:
 * the first node creates them and the last one destroyed frees them. Locked methods call each
 * other and nodes trigger their consumers recursively, so one thread must be able to enter the
 * lock repeatedly.
 */
#include "dsp/AnalysisGraph.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/OsLock.h"

namespace {

// These shared pointers are null before the first node exists and again after the last is gone;
// the allocator's count of live nodes decides when.
CDataFrameAllocator* g_allocator = nullptr;
CMessageCenter* g_messages = nullptr;
CUserParamManager* g_params = nullptr;
OsLock* g_lock = nullptr;
int32_t g_nextIdentity = 1;

void DefaultDebugOutput(const char* line) {
  // The environment is looked at once, on the first line printed; later changes to the variable
  // have no effect.
  static const bool enabled = std::getenv("TARROW_DEBUG_OUTPUT") != nullptr;
  if (enabled) std::fputs(line, stderr);
}

// Never null, because setting a null sink puts the default back; printing relies on that and does
// not test it.
DebugOutputSink g_debugSink = DefaultDebugOutput;

// Stores the value and tells whether it differed, which lets the setters raise a change flag only
// for real changes.
template <typename T>
bool Assign(T& field, T value) {
  if (field == value) return false;
  field = value;
  return true;
}

}  // namespace

// ---- formats ----

void AudioFormat::Reset() {
  // Block length, FFT size, window and hop survive a reset; only the stream's own facts are
  // cleared, and pending change flags give way to the not-set mark.
  sampleRate = 0;
  sampleRateInverse = 0;
  channels = 0;
  tag = 0;
  flags = kFormatNotSet;
}

void AudioFormat::SetSampleRate(float rate) {
  Touch();
  if (Assign(sampleRate, rate)) flags |= kChangedRate;
  // A rate of 0 gets the inverse 0 instead of infinity.
  sampleRateInverse = rate != 0 ? 1.0f / rate : 0.0f;
}

void AudioFormat::SetChannels(uint16_t count) {
  Touch();
  if (Assign(channels, count)) flags |= kChangedChannels;
}

void AudioFormat::SetTag(int32_t value) {
  Touch();
  if (Assign(tag, value)) flags |= kChangedTag;
}

void AudioFormat::SetBlockLength(int32_t length) {
  Touch();
  if (Assign(blockLength, length)) flags |= kChangedBlockLength;
  // The request follows along, so that an older pending request cannot undo this length at the
  // next processing step.
  requestedBlockLength = length;
}

void AudioFormat::SetFftSize(int32_t size) {
  Touch();
  if (!Assign(fftSize, size)) return;
  flags |= kChangedFftSize;
  // The order is the smallest power of two that holds the size: 1000 and 1024 both give 10, and 1
  // or less gives 0. The limit of 31 is tested first and keeps the shift inside a signed 32-bit
  // integer.
  uint16_t order = 0;
  while (order < 31 && (int32_t{1} << order) < size) ++order;
  fftOrder = order;
  fftSizeInverse = size != 0 ? 1.0f / static_cast<float>(size) : 0.0f;
}

void AudioFormat::SetWindowLength(int32_t length) {
  Touch();
  if (Assign(windowLength, length)) flags |= kChangedWindowLength;
}

void AudioFormat::SetHop(int32_t samples) {
  Touch();
  if (Assign(hop, samples)) flags |= kChangedHop;
}

void AudioFormat::ApplyRequestedBlockLength() {
  if (requestedBlockLength == blockLength) return;
  Touch();
  blockLength = requestedBlockLength;
  flags |= kChangedBlockLength;
}

// Flags end up naming only what differs from the values held before. Without a set source the old
// values stay in place and only the not-set mark is put on.
int AudioFormat::CopyFrom(const AudioFormat* source) {
  if (!source || !source->IsSet()) {
    flags = kFormatNotSet;
    return kFormatMissing;
  }
  flags = 0;
  if (Assign(sampleRate, source->sampleRate)) flags |= kChangedRate;
  sampleRateInverse = source->sampleRateInverse;
  if (Assign(channels, source->channels)) flags |= kChangedChannels;
  if (Assign(tag, source->tag)) flags |= kChangedTag;
  // The block length is only requested here; UpdateFormats applies it afterwards and marks the
  // input as changed.
  if (kind == kTimeDomain && source->kind == kTimeDomain) requestedBlockLength = source->blockLength;
  if (kind == kFrequencyDomain && source->kind == kFrequencyDomain) {
    if (Assign(fftSize, source->fftSize)) flags |= kChangedFftSize;
    fftOrder = source->fftOrder;
    fftSizeInverse = source->fftSizeInverse;
    if (Assign(windowLength, source->windowLength)) flags |= kChangedWindowLength;
    if (Assign(hop, source->hop)) flags |= kChangedHop;
    windowIndex = source->windowIndex;
    wantsHalfBuffer = source->wantsHalfBuffer;
  }
  // These values are copied without a change flag, so that they can move on with each block
  // without triggering the format callbacks.
  position = source->position;
  endState = source->endState;
  frameHop = source->frameHop;
  return 0;
}

// ---- messages and parameters ----

void CAudioMessageSink::OnMessage(const CAudioMessage&, CAudioPlugin*) {}

// A sink already listed for beats or for everything (filter 0) is not added again, since it would
// then get each beat twice.
void CMessageCenter::Register(CAudioMessageSink* sink) {
  for (size_t i = 0; i < sinks_.size(); ++i)
    if (sinks_[i] == sink && (filters_[i] == kBeatMessage || filters_[i] == 0)) return;
  sinks_.push_back(sink);
  filters_.push_back(kBeatMessage);
}

// Sinks and filters are parallel lists, so both are compacted in step. The order of the remaining
// sinks is kept.
void CMessageCenter::Unregister(CAudioMessageSink* sink) {
  size_t kept = 0;
  for (size_t i = 0; i < sinks_.size(); ++i) {
    if (sinks_[i] == sink) continue;
    sinks_[kept] = sinks_[i];
    filters_[kept] = filters_[i];
    ++kept;
  }
  sinks_.resize(kept);
  filters_.resize(kept);
}

void CMessageCenter::Broadcast(const CAudioMessage& message, CAudioPlugin* sender) {
  // Walking by index with the size read anew lets a sink register another one from inside its
  // callback.
  for (size_t i = 0; i < sinks_.size(); ++i)
    if (filters_[i] == message.type || filters_[i] == 0) sinks_[i]->OnMessage(message, sender);
}

CUserParamManager::CUserParamManager() {
  for (int i = 0; i < 20; ++i) std::snprintf(presetNames_[i], sizeof presetNames_[i], "Preset %d", i);
}

// Descriptors and values share their index and must be compacted together.
void CUserParamManager::RemoveOwner(int32_t owner) {
  size_t kept = 0;
  for (size_t i = 0; i < descriptors_.size(); ++i) {
    if (descriptors_[i].owner == owner) continue;
    descriptors_[kept] = descriptors_[i];
    values_[kept] = values_[i];
    ++kept;
  }
  descriptors_.resize(kept);
  values_.resize(kept);
}

// ---- the frame allocator and the shared objects ----

CDataFrameAllocator::CDataFrameAllocator() {
  g_messages = new CMessageCenter;
  g_lock = new OsLock;
  OsLockInit(g_lock);
  g_params = new CUserParamManager;
}

// The lock is deliberately left alone: the last node still holds it while it deletes the
// allocator, and frees it afterwards.
CDataFrameAllocator::~CDataFrameAllocator() {
  delete g_messages;
  g_messages = nullptr;
  delete g_params;
  g_params = nullptr;
}

CDataFrame* CDataFrameAllocator::AllocateFrame(CAudioOutputPort* port, int16_t* index) {
  const AudioFormat& f = port->format;
  int32_t length = 0;
  int buffers = 0;
  // Frequency data takes one buffer of the FFT size per channel; time data takes one buffer for
  // all channels, so 2 channels of 512 samples need 1024 floats.
  if (f.kind == kFrequencyDomain) {
    length = f.fftSize;
    buffers = f.channels;
  } else {
    length = f.channels * f.blockLength;
    buffers = 1;
  }
  *index = -1;
  // A format not yet filled in gets no frame, so a node's block method can find its output port
  // without one.
  if (length <= 0 || buffers <= 0) return nullptr;

  auto find = [&](auto fits) -> int {
    for (size_t i = 0; i < frames_.size(); ++i)
      if (!frames_[i]->inUse && fits(*frames_[i])) return static_cast<int>(i);
    return -1;
  };
  // An exact fit is preferred, then a longer frame with the same channels, then one larger in
  // both; within each step the first free frame wins, not the smallest. A reused frame still holds
  // its old samples. Only when nothing fits does the pool grow.
  int i = find([&](const CDataFrame& d) { return d.length == length && d.channels == buffers; });
  if (i < 0) i = find([&](const CDataFrame& d) { return d.length > length && d.channels == buffers; });
  if (i < 0) i = find([&](const CDataFrame& d) { return d.length > length && d.channels > buffers; });
  if (i < 0) {
    auto frame = std::make_unique<CDataFrame>();
    frame->length = length;
    frame->channels = static_cast<uint16_t>(buffers);
    frame->buffers.assign(buffers, std::vector<float>(length));
    frames_.push_back(std::move(frame));
    i = static_cast<int>(frames_.size()) - 1;
  }
  CDataFrame* frame = frames_[i].get();
  // The half buffer is sized by the frame, not by the format: a frame of 1024 gets 513 values. It
  // stays with the frame for later users.
  if (f.wantsHalfBuffer && !frame->hasHalfBuffer) {
    frame->halfBuffer.assign(frame->length / 2 + 1, 0.0f);
    frame->hasHalfBuffer = true;
  }
  frame->inUse = true;
  frame->owner = port;
  frame->startTime = -1;
  frame->endTime = -1;
  *index = static_cast<int16_t>(i);
  return frame;
}

// Windows are built once per length and kind and only ever appended, so an index handed out stays
// valid as long as the allocator lives.
int CDataFrameAllocator::GetWindow(int32_t length, int32_t kind) {
  for (size_t i = 0; i < windows_.size(); ++i)
    if (windows_[i]->length == length && windows_[i]->kind == kind) return static_cast<int>(i);
  constexpr double kTwoPi = 6.283185307179586;
  auto w = std::make_unique<CAnalysisWindow>();
  w->length = length;
  w->kind = kind;
  w->values.resize(std::max(length, 0));
  const int n = length;
  const double half = static_cast<float>(n * 0.5);
  // For n = 4 this gives 0.75, 1, 0.75 and 0.25.
  auto hann = [&](int k) { return 0.5 * (1.0 + std::cos((k + 1 - half) * kTwoPi / (n + 2))); };
  double sumSquares = 0;
  for (int k = 0; k < n; ++k) {
    double v = 1.0;
    switch (kind) {
      case 2: v = hann(k); break;
      case 3: {
        // The distance from the middle runs from -1 at k = 0 to 0 at k = n / 2, where the value is
        // 1; at the edge it has fallen to about 0.0000009.
        const double d = (k - half) * 2.0 / n;
        v = std::exp(-13.89 * d * d);
        break;
      }
      // Both ends are 0 here. A window of one sample would divide by n - 1 = 0, so it is 1
      // instead.
      case 5: v = n > 1 ? 0.5 - 0.5 * std::cos(k * kTwoPi / (n - 1)) : 1.0; break;
      case 6: v = hann(k) * hann(k); break;
      default: break;
    }
    sumSquares += v * v;
    w->values[k] = static_cast<float>(v);
  }
  // This kind is scaled so that its squares add up to 1. The sum is known only after the first
  // pass, hence the second one.
  if (kind == 6 && sumSquares > 0) {
    const double scale = 1.0 / std::sqrt(sumSquares);
    for (int k = 0; k < n; ++k) w->values[k] = static_cast<float>(hann(k) * hann(k) * scale);
  }
  windows_.push_back(std::move(w));
  return static_cast<int>(windows_.size()) - 1;
}

const CAnalysisWindow* CDataFrameAllocator::Window(int index) const {
  return index >= 0 && index < static_cast<int>(windows_.size()) ? windows_[index].get() : nullptr;
}

const CCosineSineTable* CDataFrameAllocator::GetCosineSineTable(int32_t n) {
  for (const auto& t : tables_)
    if (t->length == n) return t.get();
  auto t = std::make_unique<CCosineSineTable>();
  t->length = n;
  // One sine table serves both functions, as the cosine is the sine a quarter turn later, n / 4
  // entries on. For n = 1024 there are 770 entries, enough for the cosine over half a turn.
  t->values.resize(static_cast<size_t>(0.75 * n + 2));
  for (size_t j = 0; j < t->values.size(); ++j)
    t->values[j] = static_cast<float>(std::sin(6.283185307179586 * static_cast<double>(j) / n));
  tables_.push_back(std::move(t));
  return tables_.back().get();
}

CDataFrameAllocator* AnalysisFrameAllocator() { return g_allocator; }
CMessageCenter* AnalysisMessageCenter() { return g_messages; }
CUserParamManager* AnalysisUserParams() { return g_params; }
OsLock* AnalysisLockObject() { return g_lock; }

// The lock is remembered, so that leaving uses the one that was entered. Before the first node
// there is none, and the guard does nothing.
AnalysisLock::AnalysisLock() : lock_(g_lock) {
  if (lock_) OsLockEnter(lock_);
}

AnalysisLock::~AnalysisLock() {
  if (lock_) OsLockLeave(lock_);
}

void DebugPrint(const char* format, ...) {
  // Longer messages are cut to 511 characters.
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  g_debugSink(line);
}

void SetDebugOutput(DebugOutputSink sink) { g_debugSink = sink ? sink : DefaultDebugOutput; }

// ---- ports ----

CAudioInputPort::CAudioInputPort(CAudioPlugin* owner, int i, int32_t k)
    : kind(k), format(k), nodeName(owner->Name()), index(static_cast<int16_t>(i)), node(owner),
      mask(static_cast<uint16_t>(1u << i)) {
  format.Reset();
}

CAudioInputPort::~CAudioInputPort() { Disconnect(); }

int CAudioInputPort::Disconnect(CAudioOutputPort* output) {
  // A busy port keeps its link and still returns 0, so 0 does not prove that the link is gone.
  if (busy || !source) return 0;
  if (output && output != source) return kPortNotConnected;
  auto& list = source->consumers;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (list.empty()) list.shrink_to_fit();
  // Both ends are marked as relinked, which makes the format callbacks run on the next processing
  // step even if no format value changed.
  source->node->relinkedOutputs_ |= source->mask;
  source = nullptr;
  node->relinkedInputs_ |= mask;
  return 0;
}

CDataFrame* CAudioInputPort::SourceFrame() const { return source ? source->frame : nullptr; }

CAudioOutputPort::CAudioOutputPort(CAudioPlugin* owner, int i, int32_t k)
    : kind(k), format(k), nodeName(owner->Name()), index(static_cast<int16_t>(i)),
      mask(static_cast<uint16_t>(1u << i)), node(owner) {
  format.Reset();
}

CAudioOutputPort::~CAudioOutputPort() {
  ReleaseFrame();
  // Disconnecting refuses to act on a busy port, which would leave consumers pointing at a
  // destroyed source.
  busy = false;
  DisconnectAll();
}

int CAudioOutputPort::Connect(CAudioInputPort* input) {
  if (!input || input->kind != kind) return kPortKindMismatch;
  // Former links of both ends are dropped first, so on ports that are not busy a second call moves
  // the connection instead of adding a consumer.
  DisconnectAll();
  if (input->source) input->Disconnect(input->source);
  consumers.push_back(input);
  input->consumed = 0;
  input->source = this;
  input->node->relinkedInputs_ |= input->mask;
  node->relinkedOutputs_ |= mask;
  return 0;
}

int CAudioOutputPort::Disconnect(CAudioInputPort* input) {
  if (busy) return 0;
  auto it = std::find(consumers.begin(), consumers.end(), input);
  if (it == consumers.end()) return kPortNotConnected;
  consumers.erase(it);
  if (consumers.empty()) consumers.shrink_to_fit();
  input->source = nullptr;
  input->node->relinkedInputs_ |= input->mask;
  node->relinkedOutputs_ |= mask;
  return 0;
}

// The busy test also ends the loop: disconnecting removes nothing while the port is busy, so the
// list would never become empty.
void CAudioOutputPort::DisconnectAll() {
  while (!consumers.empty() && !busy) Disconnect(consumers.back());
}

// The frame only becomes free for reuse; the allocator keeps owning its memory.
void CAudioOutputPort::ReleaseFrame() {
  if (frame) {
    frame->inUse = false;
    frame->owner = nullptr;
  }
  frame = nullptr;
  frameIndex = -1;
  ready = 0;
}

// An output without consumers counts as consumed, so an unconnected port never holds its node up.
bool CAudioOutputPort::AllConsumed() const {
  for (const CAudioInputPort* c : consumers)
    if (!c->consumed) return false;
  return true;
}

void CAudioOutputPort::ClearConsumed() {
  for (CAudioInputPort* c : consumers) c->consumed = 0;
}

// Returns 0 when the port can take a new block and 1 while some consumer still has to read the
// current one.
int CAudioOutputPort::ReleaseIfConsumed() {
  if (!ready) return 0;
  if (!AllConsumed()) return 1;
  ReleaseFrame();
  ClearConsumed();
  return 0;
}

void CAudioOutputPort::MarkReady() {
  ready = 1;
  // Clearing the marks lets each consumer take the new block exactly once.
  ClearConsumed();
  sampleCount += format.fftSize + format.blockLength;
}

// ---- nodes ----

CAudioPlugin::CAudioPlugin(const char* name, int inputCount, int32_t inputKind, int outputCount,
                           int32_t outputKind) {
  // This must precede the lock guard, because creating the allocator is what creates the lock.
  if (!g_allocator) g_allocator = new CDataFrameAllocator;
  ++g_allocator->liveNodes;
  AnalysisLock lock;
  std::strncpy(name_, name ? name : "", sizeof name_ - 1);
  SetInputCount(inputCount, inputKind);
  SetOutputCount(outputCount, outputKind);
  // Identities are not handed out again, so removing parameters by owner touches this node's
  // alone.
  identity_ = g_nextIdentity++;
}

CAudioPlugin::~CAudioPlugin() {
  // The lock is entered by hand because a guard would leave it at the end of the scope, when it
  // may already be deleted.
  OsLockEnter(g_lock);
  // Ports go first: their destructors unlink the neighbours and write to frames that the allocator
  // owns.
  inputs_.clear();
  outputs_.clear();
  g_messages->Unregister(this);
  g_params->RemoveOwner(identity_);
  if (--g_allocator->liveNodes == 0) {
    delete g_allocator;
    g_allocator = nullptr;
    // The global is cleared before the lock is left, and the lock is deleted only after that,
    // since it must not be destroyed while held.
    OsLock* lock = g_lock;
    g_lock = nullptr;
    OsLockLeave(lock);
    OsLockDelete(lock);
    delete lock;
  } else {
    OsLockLeave(g_lock);
  }
}

void CAudioPlugin::SetInputCount(int count, int32_t kind) {
  AnalysisLock lock;
  // Each port has one bit in a 16-bit mask, which limits a node to 16 ports per side.
  count = std::clamp(count, 0, 16);
  // Surplus ports are destroyed from the end, which disconnects them. Ports that remain keep their
  // kind; the kind given applies to new ones only.
  if (static_cast<int>(inputs_.size()) > count) inputs_.resize(count);
  while (static_cast<int>(inputs_.size()) < count)
    inputs_.push_back(std::make_unique<CAudioInputPort>(this, static_cast<int>(inputs_.size()), kind));
}

void CAudioPlugin::SetOutputCount(int count, int32_t kind) {
  AnalysisLock lock;
  count = std::clamp(count, 0, 16);
  if (static_cast<int>(outputs_.size()) > count) outputs_.resize(count);
  while (static_cast<int>(outputs_.size()) < count)
    outputs_.push_back(std::make_unique<CAudioOutputPort>(this, static_cast<int>(outputs_.size()), kind));
}

int CAudioPlugin::ProcessBlock() { return kBlockDone; }
int CAudioPlugin::ProcessFlush() { return kBlockDone; }
void CAudioPlugin::Reset() {}
void CAudioPlugin::OnInputFormatChanged() {}
void CAudioPlugin::OnOutputFormatChanged() {}

CAudioInputPort* CAudioPlugin::GetInputPort(int index) {
  return index >= 0 && index < InputCount() ? inputs_[index].get() : nullptr;
}

CAudioOutputPort* CAudioPlugin::GetOutputPort(int index) {
  return index >= 0 && index < OutputCount() ? outputs_[index].get() : nullptr;
}

int CAudioPlugin::Trigger(int flush) {
  // A node already pushing to its consumers is not entered again, which ends the recursion in a
  // graph with a loop.
  if (pushing_) return 0;
  if (!flush) return Process();
  // The flush state holds for this run, including the consumers it triggers, and is then put back.
  const int saved = flush_;
  flush_ = flush;
  const int result = Process();
  flush_ = saved;
  return result;
}

int CAudioPlugin::Process() {
  AnalysisLock lock;
  if (resetPending_) {
    ResetGraph();
    resetPending_ = false;
  }
  int result = 0;
  if (IsBlocked()) {
    result = kNodeBlocked;
  } else {
    // Formats come before frames, since the callbacks may set the output formats that decide the
    // frame size.
    UpdateFormats();
    for (auto& out : outputs_) {
      // A frame kept from an earlier run may have become too small for the new format; one that is
      // larger than needed stays.
      if (out->frame) {
        const AudioFormat& f = out->format;
        const bool fits = f.kind == kTimeDomain
                              ? f.channels * f.blockLength <= out->frame->length
                              : f.fftSize <= out->frame->length && f.channels <= out->frame->channels;
        if (!fits) out->ReleaseFrame();
      }
      if (!out->frame) out->frame = g_allocator->AllocateFrame(out.get(), &out->frameIndex);
    }
    const int status = flush_ ? ProcessFlush() : ProcessBlock();
    // These two statuses mean no output was made. A missing block also leaves the inputs
    // untouched, so the same data is offered again next time.
    if (status == kBlockConsumed || status == kBlockMissing)
      for (auto& out : outputs_) out->ReleaseFrame();
    if (status == kBlockMissing) {
      result = kBlockMissing;
    } else {
      if (status == kBlockDone || status == kBlockConsumed) {
        for (auto& in : inputs_) {
          in->consumed = 1;
          // The last consumer to finish frees the source's frame at once, without waiting for the
          // source to run again.
          if (in->source && in->source->ready && in->source->AllConsumed()) {
            in->source->ReleaseFrame();
            in->source->ClearConsumed();
          }
          in->sampleCount += in->format.fftSize + in->format.blockLength;
        }
      }
      // A produced status publishes output without consuming input, so a node can give several
      // blocks for one it reads.
      if (status == kBlockDone || status == kBlockProduced)
        for (auto& out : outputs_) out->MarkReady();
    }
  }
  // Consumers are triggered even if this node was blocked: they may be what still has to take its
  // ready block.
  if (autoPush_) {
    pushing_ = true;
    for (auto& out : outputs_)
      for (size_t i = 0; i < out->consumers.size(); ++i) out->consumers[i]->node->Trigger(flush_);
    pushing_ = false;
  }
  return result;
}

// An unconnected input never blocks. A connected one does until its source is ready, and again
// after it has consumed the block: with two consumers, the first waits until the second has read
// it too. The check also has an effect, as outputs that everyone has read are released here.
int CAudioPlugin::IsBlocked() {
  AnalysisLock lock;
  for (auto& in : inputs_)
    if (in->source && (!in->source->ready || in->consumed)) return 1;
  for (auto& out : outputs_)
    if (out->ready && out->ReleaseIfConsumed()) return 1;
  return 0;
}

void CAudioPlugin::UpdateFormats() {
  AnalysisLock lock;
  changedInputs_ = changedOutputs_ = 0;
  for (auto& in : inputs_) {
    if (in->source) {
      in->format.CopyFrom(&in->source->format);
      if (in->format.HasChanges()) changedInputs_ |= in->mask;
    }
    // This stands outside the source test, so a block length requested on an unconnected input is
    // applied too.
    if (in->format.requestedBlockLength != in->format.blockLength) {
      in->format.ApplyRequestedBlockLength();
      changedInputs_ |= in->mask;
    }
  }
  // The input callback runs before the outputs are looked at, so output formats it sets are
  // noticed in the same pass.
  if (changedInputs_ || relinkedInputs_) OnInputFormatChanged();
  // Formats that are not set are passed over, so that clearing does not wipe out the not-set mark.
  for (auto& in : inputs_)
    if (in->format.IsSet()) in->format.ClearFlags();
  for (auto& out : outputs_) {
    out->format.ApplyRequestedBlockLength();
    if (out->format.HasChanges()) changedOutputs_ |= out->mask;
  }
  if (changedOutputs_ || relinkedOutputs_) OnOutputFormatChanged();
  for (auto& out : outputs_)
    if (out->format.IsSet()) out->format.ClearFlags();
  relinkedInputs_ = relinkedOutputs_ = 0;
}

void CAudioPlugin::ResetGraph() {
  // The flag stops the recursion when the graph leads back to a node that is being reset.
  if (resetting_) return;
  resetting_ = true;
  for (auto& out : outputs_) {
    out->ReleaseFrame();
    out->sampleCount = 0;
  }
  for (auto& in : inputs_) {
    in->consumed = 0;
    in->sampleCount = 0;
    // With rate and channels back at 0, the next copy from a source with real values counts as a
    // change and calls the input callback again.
    in->format.Reset();
  }
  Reset();
  for (auto& out : outputs_)
    for (size_t i = 0; i < out->consumers.size(); ++i) out->consumers[i]->node->ResetGraph();
  resetting_ = false;
}
