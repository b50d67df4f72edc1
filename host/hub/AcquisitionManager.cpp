/*
 * Records the engine's input into a temporary file, turns the take into a sample, plays ranges of
 * it and exports regions as WAV or AIFF. While recording, the engine feeds recordFile_, which
 * works on top of audioFile_ and its writer, and ended_ reports that the engine is done. A take
 * goes through StartRecording, Stop and FinishRecording in that order, since Stop fetches the byte
 * count that FinishRecording needs. PlayRange and WriteRegions work on the sample in holder_.
 */
#include "host/hub/AcquisitionManager.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>

#include "engine/core/CorvelEngine.h"
#include "engine/core/CorvelRTAudition.h"
#include "host/hub/CorvelNexus.h"
#include "host/hub/CorvelPCAudioFile.h"
#include "host/hub/CorvelPCRecordFile.h"
#include "platform/CorvelFileStream.h"
#include "platform/CorvelPCFile.h"
#include "platform/CorvelRecordingDirectory.h"
#include "platform/CorvelProgressClient.h"
#include "samples/CorvelSample.h"

namespace {
constexpr CorvelTag kWave = CorvelMakeTag("WAVE");
constexpr CorvelTag kAiff = CorvelMakeTag("AIFF");
constexpr int kWriterWaitMs = 10000;

// The flag is tested before the limit, so a wait of 0 still succeeds if it is set. The limit
// counts sleeps, which may last longer than a millisecond.
bool WaitFor(const std::atomic<bool>& flag, int ms) {
  for (int waited = 0; !flag.load(std::memory_order_acquire); ++waited) {
    if (waited >= ms) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
}  // namespace

AcquisitionManager::AcquisitionManager(CorvelNexus* hub)
    : hub_(hub), holder_(hub), folder_(GetRecordingDirectory()) {}

// Stop comes first so that the engine and the writer can finish with the files before DeleteFiles
// removes them.
AcquisitionManager::~AcquisitionManager() {
  Stop();
  DeleteFiles();
}

void AcquisitionManager::SetSourceSample(std::unique_ptr<CCorvelSample> sample) { holder_.Adopt(sample.release()); }

void AcquisitionManager::DeleteFiles() {
  // A record file an engine block may still be in is left, never freed under it.
  if (recordFile_ && hub_ && hub_->Engine() && !hub_->Engine()->StopRecording())
    (void)recordFile_.release();
  // Goes before audioFile_, to which it was given a plain pointer.
  recordFile_.reset();
  if (audioFile_) audioFile_->CloseAndDelete();
  audioFile_.reset();
  if (!tempPath_.empty()) {
    std::error_code ec;
    std::filesystem::remove(tempPath_, ec);
  }
}

bool AcquisitionManager::StartRecording() {
  CCorvelEngine* engine = hub_ ? hub_->Engine() : nullptr;
  if (!engine || recording_ || engine->recording.load()) return false;
  std::string pattern = (folder_ / "PrFXXXXXX").string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return false;
  ::close(fd);
  // Removes the previous take, which tempPath_ still names. The new name is stored afterwards, or
  // the file just created would be deleted here.
  DeleteFiles();
  tempPath_ = pattern;
  status_ = 0;
  overrun_ = false;
  bytesWritten_ = 0;
  framesRecorded_ = 0;
  // Cleared before recordFile_ gets its address; left set by the last take, it would end the wait
  // in Stop at once.
  ended_.store(false);
  audioFile_ = std::make_unique<CCorvelPCAudioFile>(tempPath_);
  if ((status_ = audioFile_->Open()) != 0) {
    DeleteFiles();
    return false;
  }
  recordFile_ = std::make_unique<CCorvelPCRecordFile>(&ended_, audioFile_.get(), engine->SampleRate());
  // The writer is started before the engine can deliver a first buffer. Whichever of the three
  // fails, the writer is stopped before its file is deleted.
  if (!recordFile_->Valid() || !audioFile_->StartWriter() || !engine->StartRecording(recordFile_.get())) {
    status_ = kCorvelNoMemory;
    audioFile_->StopWriter(kWriterWaitMs);
    DeleteFiles();
    return false;
  }
  recording_ = true;
  return true;
}

bool AcquisitionManager::Stop() {
  CCorvelEngine* engine = hub_ ? hub_->Engine() : nullptr;
  if (!recording_ || !engine || !recordFile_) {
    // Not recording: the playback of the source sample (or any audition) ends.
    if (hub_ && CorvelCurrentAuditionSample()) hub_->StopAudition();
    return true;
  }
  recordFile_->finished = true;
  // The engine's next block converts its frames, hands over the unfinished
  // buffer and ends the recording. An engine that renders no more blocks is
  // stopped here, and the unfinished buffer handed over from this side.
  if (!WaitFor(ended_, engineWaitMs_)) {
    // The tail is touched from this thread only once the engine confirms that it has stopped, and
    // before StopWriter, so that it still gets written.
    if (engine->StopRecording()) recordFile_->SubmitTail();
  }
  const bool writerEnded = audioFile_->StopWriter(kWriterWaitMs);
  engine->inputPeaks[0] = engine->inputPeaks[1] = 0;
  status_ = recordFile_->Status() ? recordFile_->Status() : audioFile_->GetStatus();
  if (!writerEnded && status_ == 0) status_ = kCorvelCannotWrite;
  overrun_ = recordFile_->Overrun() || audioFile_->Overrun();
  bytesWritten_ = audioFile_->GetBytesWritten();
  framesRecorded_ = recordFile_->FramesRecorded();
  // A writer that did not end in time may still be using the file, so it is not closed here.
  if (writerEnded) audioFile_->Close();
  recording_ = false;
  if (status_ != 0)
    std::fprintf(stderr, "recording ended early: %s\n",
                 overrun_ ? "the disk did not keep up with the record input" : "the file could not be written");
  return true;
}

void AcquisitionManager::FinishRecording(bool keep) {
  if (keep && recordFile_ && bytesWritten_ > 0) {
    holder_.Release();
    // Four bytes per channel: with two channels, 8000 bytes make 1000 frames. The division drops
    // an incomplete last frame.
    const int64_t frames = static_cast<int64_t>(bytesWritten_ / (CCorvelPCRecordFile::kChannels * 4));
    // The sample's byte counts per channel are 32-bit.
    if (frames > 0 && frames <= INT32_MAX / 4)
      holder_.LoadRecordedSample(tempPath_, static_cast<int32_t>(frames), CCorvelPCRecordFile::kChannels,
                                 recordFile_->SampleRate());
  }
  // Has to wait until LoadRecordedSample has returned, as that is given the path of the file
  // deleted here.
  DeleteFiles();
  tempPath_.clear();
}

int64_t AcquisitionManager::GetPosition() const {
  if (!hub_ || !hub_->Engine()) return 0;
  if (recording_ && recordFile_) return recordFile_->FramesRecorded();
  CCorvelRTAudition* player = hub_->AuditionPlayer();
  if (CorvelCurrentAuditionSample() && hub_->Execution() && hub_->Execution()->AuditionActive() && player)
    return std::llround(player->PlayPosition());
  return 0;
}

// Both ends are inclusive. Of 1000 frames, 200 to 5000 plays 200 to 999, and 500 to 100 plays 0 to
// 999. Without a sample, the audition is still requested, with a null pointer.
bool AcquisitionManager::PlayRange(int32_t start, int32_t end) {
  if (!hub_ || !hub_->Engine()) return false;
  Stop();
  CCorvelSample* sample = holder_.Sample();
  const int32_t last = sample ? sample->frameCount - 1 : -1;
  // A range the wrong way round (or empty) plays the whole sample; one
  // reaching past the frames stops at the last.
  if (start >= end || start < 0 || start > last) {
    start = 0;
    end = last;
  }
  end = std::min(end, last);
  // Stop ends an audition only if no recording was running, so one may still be playing here.
  if (CorvelCurrentAuditionSample()) hub_->StopAudition();
  if (sample) {
    sample->selectionStart = start;
    sample->selectionEnd = end;
    sample->SetChannelFlags(1, 1);
    sample->loopMode = 0;
  }
  hub_->AuditionSample(sample, 60);
  return true;
}

// Stops after the first region that fails and leaves the files already written in place. An empty
// list counts as success.
bool AcquisitionManager::WriteRegions(const std::vector<AcquisitionRegion>& regions) {
  CorvelProgressClient* progress = hub_ ? hub_->progress : nullptr;
  if (progress) {
    progress->SetText(u"Exporting samples...");
    progress->Begin(static_cast<int32_t>(regions.size()), false);
  }
  bool ok = true;
  for (const AcquisitionRegion& r : regions) {
    if (!ok) break;
    CCorvelSample* source = holder_.Sample();
    // last is inclusive, so first equal to last is a region of one frame.
    if (!source || r.first < 0 || r.last < r.first || r.last >= source->frameCount) {
      ok = false;
    } else if (r.type != kWave && r.type != kAiff) {
      ok = false;
    } else {
      CCorvelSample range(source, r.first, r.last, true, true);
      range.SetSelectionStart(0);
      range.SetSelectionEnd(range.frameCount - 1);
      CCorvelFileStream stream(new CCorvelPCFile(r.path), true, kCorvelOpenWrite);
      ok = stream.GetStatus() == kCorvelOk;
      if (ok) {
        if (r.type == kWave)
          range.WriteWav(&stream, r.writerOption);
        else
          range.WriteAiff(&stream, r.writerOption);
        // Read again because a failure during the writing shows up in the stream's status.
        ok = stream.GetStatus() == kCorvelOk;
      }
    }
    if (progress) progress->Step();
  }
  if (progress) progress->End();
  return ok;
}
