/*
 * Runs one sample edit, takes it back and tells the user when it fails. The constructor saves the
 * source in a disk copy; Do asks WorkFrames for the result length, makes a destination of that
 * length from the copy, lets the derived Process change it and commits it through the installed
 * agent. Undo commits a fresh copy of the same disk copy, so Process must leave that copy
 * unchanged. The agent, the message handler and the id seed are process-wide, and a commit fails
 * until an agent is installed.
 */
#include "dsp/CorvelDspCommand.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "model/CorvelClipboard.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "platform/CorvelPlatform.h"
#include "platform/CorvelProgressClient.h"
#include "samples/CorvelEditSample.h"
#include "samples/CorvelSampleList.h"

namespace {

CorvelDspSampleAgent* gAgent = nullptr;
// The handler lives in a function-local static, so it is constructed on first use and can be set
// from other static initialisers whatever their order.
CorvelDspMessageHandler& Handler() {
  static CorvelDspMessageHandler handler;
  return handler;
}
uint32_t gSeed = 0;

constexpr int32_t kProgressFrames = 1048576;

std::u16string Ascii(const char* text) {
  std::u16string out;
  // Going through unsigned char keeps a byte above 127 in the range 128 to 255; a direct cast
  // could sign-extend it to 0xFF80 and up.
  for (const char* p = text; *p; ++p) out += static_cast<char16_t>(static_cast<unsigned char>(*p));
  return out;
}

std::u16string TrimmedName(const CCorvelSample& sample) {
  std::u16string name = sample.GetName();
  while (!name.empty() && (name.back() == u' ' || name.back() == u'\0')) name.pop_back();
  return name;
}

}  // namespace

void CorvelDspInstallSampleAgent(CorvelDspSampleAgent* agent) { gAgent = agent; }
CorvelDspSampleAgent* CorvelDspAgent() { return gAgent; }

void CorvelDspSetMessageHandler(CorvelDspMessageHandler handler) { Handler() = std::move(handler); }
void CorvelDspShowMessage(int32_t id, const std::u16string& text) {
  if (Handler()) Handler()(id, text);
}

uint32_t CorvelDspNextSampleId() {
  // Zero means not seeded yet. The clock gives only 59 possible starts (0 to 58); with no platform
  // the seed stays 0 and the first id is 907633515.
  if (gSeed == 0 && gCorvelPlatform) gSeed = static_cast<uint32_t>(gCorvelPlatform->GetMicroseconds(nullptr)) % 59u;
  gSeed = gSeed * 1926314165u + 907633515u;
  return gSeed;
}

CorvelDspCommand::CorvelDspCommand(CorvelNexus* hub, uint32_t labelId, CCorvelEditSample& source,
                                   int32_t channelMode, bool undoableFlag)
    : K7Command(hub), channelMode_(channelMode) {
  label = labelId;
  undoable = undoableFlag;
  modifiesDocument = true;
  cancelled = false;
  bool ok = false;
  // The object exists even when the copy fails, and only copyMade_ tells the two apart. The error
  // reports rely on this, since they read the sample number and name from copy_.
  copy_ = std::make_unique<CDiskEditSample>(source, &ok, true, channelMode == kDspMarkersOnly);
  copyMade_ = ok;
  // Has to follow the creation of copy_, because the change records take their sample number from
  // it.
  SetChangeKind(kChangeSampleData);
}

CorvelDspCommand::~CorvelDspCommand() = default;

void CorvelDspCommand::SetChangeKind(int32_t kind) {
  for (ChangeRecord* r : {&doChange, &undoChange}) {
    r->kind = kind;
    r->address = ObjectAddress{kTagSample, copy_->viewValue, -1, -1};
    r->data = nullptr;
    r->count = 0;
  }
}

// Mode values 0 and 1 double as channel indices. A mono sample therefore has no part in a
// kDspRight edit, and kDspMarkersOnly (3) matches no channel at all.
bool CorvelDspCommand::TakesPart(const CCorvelSample& sample, int32_t ch) const {
  return ch < Channels(sample) && (channelMode_ == kDspBoth || channelMode_ == ch);
}

int32_t CorvelDspCommand::WorkFrames() { return copy_->frameCount; }

bool CorvelDspCommand::ShowsProgress(int32_t frames) {
  CorvelProgressClient* progress = Link() ? Link()->Progress() : nullptr;
  // Exactly 1048576 frames still count as short. The unsigned comparison turns a negative length
  // into a huge one, which counts as long.
  return static_cast<uint32_t>(frames) > static_cast<uint32_t>(kProgressFrames) ||
         (progress && progress->GetKeepOpen());
}

bool CorvelDspCommand::CancelCheck() {
  // Only the progress window's Cancel button cancels: without a window a long
  // edit runs through rather than failing with nothing said.
  CorvelProgressClient* progress = Link() ? Link()->Progress() : nullptr;
  // Each call also advances the progress window by one step and overwrites the flag, so the last
  // call decides what a batch sees.
  cancelled = progress ? progress->Step() : false;
  return cancelled;
}

bool CorvelDspCommand::Do() {
  if (!copyMade_) {
    ReportDiskBufferError();
    return false;
  }
  const int32_t n = WorkFrames();
  CorvelProgressClient* progress = Link() ? Link()->Progress() : nullptr;
  const bool shown = ShowsProgress(n);
  if (shown && progress) {
    progress->SetText(u"Processing " + TrimmedName(*copy_) + u"...");
    // The three steps are the CancelCheck calls before Process, after it and after the commit; a
    // new check in Do needs a larger count here.
    progress->Begin(3, progress->GetKeepOpen());
  }
  // The length is fixed here, before Process runs, so WorkFrames must foresee exactly how many
  // frames Process will write.
  std::unique_ptr<CCorvelEditSample> destination(copy_->CopyResized(n, 0, false));
  if (!destination) {
    ReportMemoryError();
    if (shown && progress) progress->End();
    return false;
  }
  if (shown) CancelCheck();
  bool result = !cancelled && Process(*destination);
  if (result && shown) result = !CancelCheck();
  if (result) {
    destination->id = CorvelDspNextSampleId();
    if (copy_->selectionStart == -1 && copy_->selectionEnd == -1) destination->ClearSelection();
    result = gAgent && gAgent->CommitEdit(destination.get());
    if (!result) ReportStoreError();
    // Once the result is in the bank, a cancel seen now can no longer keep it
    // out: the command counts as done (so it is recorded and can be undone),
    // and its cancelled flag tells a batch to undo it with the others.
    if (result && shown) CancelCheck();
  }
  destination.reset();
  if (shown && progress) progress->End();
  return result;
}

bool CorvelDspCommand::Undo() {
  if (!copyMade_) {
    ReportDiskBufferError();
    return false;
  }
  const int32_t n = WorkFrames();
  CorvelProgressClient* progress = Link() ? Link()->Progress() : nullptr;
  const bool shown = ShowsProgress(n);
  if (shown && progress) {
    progress->SetText(u"Processing " + TrimmedName(*copy_) + u"...");
    progress->Begin(2, false);
  }
  bool result = false;
  std::unique_ptr<CCorvelEditSample> restored(copy_->CopyResized(copy_->frameCount, 0, false));
  if (!restored) {
    ReportMemoryError();
  } else {
    // What Step returns is ignored here and after the commit, so an undo can't be cancelled
    // halfway.
    if (shown && progress) progress->Step();
    if (copy_->selectionStart == -1 && copy_->selectionEnd == -1) {
      restored->selectionStart = -1;
      restored->selectionEnd = -1;
    }
    result = gAgent && gAgent->CommitEdit(restored.get());
    restored.reset();
    if (!result) ReportStoreError();
    if (shown && progress) progress->Step();
  }
  if (shown && progress) progress->End();
  return result;
}

void CorvelDspCommand::ReportMemoryError() { CorvelDspReportMemoryError(copy_->viewValue, copy_.get()); }

void CorvelDspReportMemoryError(int32_t number, const CCorvelSample* sample) {
  char line[80];
  std::snprintf(line, sizeof line, "operation on sample: S%d ", static_cast<int>(number));
  CorvelDspShowMessage(kDspMessageMemory, Ascii("A memory error has occurred.\nThere was not enough memory to "
                                                "complete the DSP\n") +
                                              Ascii(line) + (sample ? TrimmedName(*sample) : u"???"));
}

void CorvelDspCommand::KeepResult(std::unique_ptr<CDiskEditSample>& kept, CCorvelEditSample& destination) {
  bool made = false;
  kept = std::make_unique<CDiskEditSample>(destination, &made);
  // A failed copy is dropped rather than kept half made. The command still succeeds, and a later
  // Redo then finds no kept result and computes it again.
  if (!made) kept.reset();
}

bool CorvelDspCommand::ReuseResult(CDiskEditSample& kept, CCorvelEditSample& destination) {
  DspMappedCopy mapped(kept);
  // The destination comes from the unprocessed sample, so it can be mono while the kept result is
  // stereo; it needs its second channel before the loop below can fill it.
  if (!mapped.ok() || (kept.IsStereo() && !destination.IsStereo() && !destination.MakeStereo())) {
    ReportMemoryError();
    return false;
  }
  destination.CopyAllMarkers(kept);
  for (int32_t ch = 0; ch < Channels(destination); ++ch)
    if (const float* from = kept.Floats(ch))
      std::memcpy(destination.Floats(ch), from,
                  static_cast<size_t>(std::min(destination.frameCount, kept.frameCount)) * 4);
  destination.CopySelectionFrom(kept);
  return true;
}

void CorvelDspCommand::ReportDiskBufferError() {
  char line[80];
  std::snprintf(line, sizeof line, "There was an error creating the disk buffer for sample: S%d ",
                static_cast<int>(copy_->viewValue));
  CorvelDspShowMessage(kDspMessageDiskBuffer,
                       Ascii("The sample could not be created.\n") + Ascii(line) + TrimmedName(*copy_) +
                           Ascii("\nThe disk may be full, or there may be insufficient memory to complete the "
                                 "operation."));
}

void CorvelDspCommand::ReportStoreError() {
  CorvelDspShowMessage(kDspMessageStore,
                       Ascii("The sample could not be returned to the sample pool after editing.\nThe disk may be "
                             "full, or free memory may be low. Try freeing some of these resources\nand restarting "
                             "the program."));
}

CCorvelSample* CorvelDspCommand::BankSample() const {
  K7EngineLink* link = Link();
  CCorvelDataManager* manager = link ? link->DataManager() : nullptr;
  CCorvelData* bank = manager ? manager->GetBank() : nullptr;
  if (!bank || !bank->samples) return nullptr;
  // The number was recorded when the command was made and the bank may have changed since, so it
  // is checked against the current count.
  const int32_t n = copy_->viewValue;
  if (n < 0 || n >= bank->samples->GetCount()) return nullptr;
  return bank->samples->GetSample(n);
}

void CorvelDspCommand::CopySelectionToBankSample() {
  CCorvelSample* sample = BankSample();
  if (!sample) return;
  sample->selectionStart = copy_->selectionStart;
  sample->selectionEnd = copy_->selectionEnd;
  sample->firstChannel = copy_->firstChannel;
  sample->secondChannel = copy_->secondChannel;
}

CCorvelSample* GetClipboardSample() {
  if (!gCorvelClipboard || !gCorvelClipboard->samples) return nullptr;
  CCorvelSampleList* list = gCorvelClipboard->samples;
  for (int32_t i = 0; i < list->GetCount(); ++i)
    if (CCorvelSample* s = list->GetSample(i)) return s;
  return nullptr;
}

bool DspWithQuiesce(const std::function<void()>& fn) {
  // EndQuiesce is called only after a BeginQuiesce that succeeded; a refused guard is not
  // released.
  if (!gAgent || !gAgent->BeginQuiesce()) return false;
  fn();
  gAgent->EndQuiesce();
  return true;
}
