/*
 * Plays an audio file by reading it whole into a sample and handing that sample to the hub's
 * audition. Open must succeed before Play does anything, and Close undoes it. The preview owns the
 * sample while the hub works with a bare pointer to it, so that pointer also tells whether the
 * running audition is this one.
 */
#include "browser/bridges/MciPreview.h"

#include <QDateTime>
#include <atomic>

#include "engine/core/CorvelExecution.h"
#include "host/hub/CorvelNexus.h"
#include "platform/CorvelFileStream.h"
#include "platform/CorvelPCFile.h"
#include "samples/CorvelSample.h"

namespace {
// Folds only A to Z of the path's side, so ext must be lower case with its dot: ".WAV" matches
// u".wav".
bool ExtensionIs(const std::filesystem::path& p, std::u16string_view ext) {
  std::u16string e = p.extension().u16string();
  if (e.size() != ext.size()) return false;
  for (size_t i = 0; i < e.size(); ++i) {
    char16_t c = e[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != ext[i]) return false;
  }
  return true;
}

// The sample of an uncompressed audio file, or null when it does not read.
std::unique_ptr<CCorvelSample> ReadAudioFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
  auto sample = std::make_unique<CCorvelSample>();
  CCorvelFileStream stream(new CCorvelPCFile(path), true, kCorvelOpenRead);
  if (stream.GetStatus() != 0) return nullptr;
  const CorvelTag form = sample->ProbeAudioFile(&stream);
  if (form == CorvelMakeTag("WAVE"))
    sample->ReadWav(&stream, 0);
  else if (form == CorvelMakeTag("AIFF"))
    sample->ReadAiff(&stream, 0);
  else
    return nullptr;
  // A recognised form can still fail midway or hold no frames; both count as unreadable.
  if (stream.GetStatus() != 0 || !sample->HasFrames()) return nullptr;
  return sample;
}
}  // namespace

MciPreview::MciPreview(CorvelNexus* hub) : hub_(hub) {}
MciPreview::~MciPreview() { Close(); }

// Goes by the name alone, whereas Open goes by the content.
std::u16string MciPreview::DeviceType(const std::filesystem::path& path) {
  return ExtensionIs(path, u".wav") ? u"waveaudio" : u"mpegvideo";
}

void MciPreview::Open(const std::filesystem::path& path) {
  if (open_ || sample_) Close();
  path_ = path;
  // A fresh alias per open, as the millisecond tick would give, never the same twice.
  static std::atomic<int64_t> last{0};
  int64_t tick = QDateTime::currentMSecsSinceEpoch() & 0x7FFFFFFF;
  int64_t prev = last.load();
  // Two opens within one millisecond, or a clock set back, still move on: tick 500 after 500 gives
  // 501.
  if (tick <= prev) tick = prev + 1;
  last = tick;
  alias_ = QString::number(tick).toStdU16String();
  sample_ = ReadAudioFile(path);
  open_ = sample_ != nullptr;
}

bool MciPreview::IsPlaying() const {
  if (!open_ || !hub_ || !sample_) return false;
  CCorvelExecution* x = hub_->Execution();
  return x && x->AuditionActive() && CorvelCurrentAuditionSample() == sample_.get();
}

int MciPreview::Play() {
  if (!open_ || !sample_) return kErrorNotOpen;
  if (!hub_ || !hub_->Execution() || !hub_->AuditionPlayer()) return kErrorNoDevice;
  if (IsPlaying()) hub_->StopAudition();
  hub_->AuditionSample(sample_.get(), sample_->GetRootKey());
  return 0;
}

// Another sample's audition is left running.
void MciPreview::Stop() {
  if (IsPlaying()) hub_->StopAudition();
}

void MciPreview::Close() {
  // The hub must let go of the pointer before the sample is freed.
  if (sample_ && hub_) hub_->ForgetAuditionSample(sample_.get());
  sample_.reset();
  path_.clear();
  alias_.clear();
  open_ = false;
}
