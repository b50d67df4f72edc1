/*
 * Keeps the audio engine, its device, the bank's data manager, the sample streamer and the MIDI
 * sinks working together. Start builds the device and the engine, then the streamer and the data
 * manager, and attaches the bank before it binds the sinks. Stop takes the engine, the device and
 * the streamer away but leaves the data manager, so the bank outlives an engine restart. Loading,
 * saving and making a bank share one sequence: end the previews, release the audition, quiesce the
 * engine, then work on the bank. The engine's MIDI state and execution object are borrowed
 * pointers, valid only as long as the engine.
 */
#include "host/hub/CorvelNexus.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/core/CorvelEngine.h"
#include "engine/core/CorvelCreator.h"
#include "engine/core/CorvelMidi.h"
#include "engine/osc/CorvelRTOscillator.h"
#include "host/audio/CorvelASIO.h"
#include "host/audio/CorvelDirectSound.h"
#include "host/audio/CorvelMatrixEngine.h"
#include "host/hub/CorvelMultisetupBridge.h"
#include "host/hub/CorvelSampleAgents.h"
#include "host/hub/CorvelSettings.h"
#include "host/hub/EngineQuiesce.h"
#include "host/midi/VostraneMidiSystem.h"
#include "os/OsClock.h"
#include "os/OsFile.h"
#include "os/OsJackDriver.h"
#include "os/OsJackSession.h"
#include "os/OsLog.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "model/CvSafeBankWrite.h"
#include "model/CorvelPreset.h"
#include "model/CorvelTocEntry.h"
#include "model/CorvelVoice.h"
#include "samples/CorvelSample.h"
#include "platform/CorvelPCFile.h"
#include "platform/CorvelPlatform.h"
#include "samples/CorvelPCSampleStreamer.h"
#include "samples/CvSampleStreamManager.h"
#include "host/hub/CorvelStreamerLink.h"

namespace {
// Widens byte by byte. The step through unsigned char keeps a byte above 0x7F from being
// sign-extended: 0xE9 becomes 0x00E9, not 0xFFE9.
std::u16string Ascii(const char* s) {
  std::u16string out;
  while (*s) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*s++)));
  return out;
}

bool ReadBool(const char16_t* name, bool fallback) { return CorvelReadSettingDword(name, fallback ? 1 : 0) != 0; }
// Settings are stored as unsigned 32-bit values. The casts carry a negative number through
// unchanged: a fallback of -1 goes in as 0xFFFFFFFF and comes back as -1.
int ReadInt(const char16_t* name, int fallback) {
  return static_cast<int32_t>(CorvelReadSettingDword(name, static_cast<uint32_t>(fallback)));
}

// The creator is shared by the whole process, so one that exists is replaced and not joined by a
// second. Start can come here twice, when the device runs at another rate than the one asked for.
void MakeEngineCreator(int rate, int block) {
  if (CorvelCurrentCreator())
    RecreateEngineCreator(rate, block);
  else
    CreateEngineCreator(rate, block);
}
}  // namespace

// Bounds only values that came from the settings store; a rate or size given by the caller passes
// unchanged. A stored buffer size of 0, for example, becomes 1, and the log names both numbers.
void CorvelBoundStoredStartSettings(AudioStartSettings* s, bool rateStored, bool sizeStored) {
  const auto bound = [](int64_t v, int64_t least, int64_t most) { return static_cast<int>(std::clamp(v, least, most)); };
  const int rate = rateStored ? bound(s->sampleRate, kCorvelLeastEngineRate, kCorvelMostEngineRate) : s->sampleRate;
  const int block = sizeStored ? bound(s->bufferSize, 1, kCorvelMostEngineBlock) : s->bufferSize;
  char line[160];
  if (rate != s->sampleRate) {
    std::snprintf(line, sizeof line,
                  "the stored sample rate %d Hz is outside the %d to %d Hz the engine plays; %d Hz is asked for",
                  s->sampleRate, kCorvelLeastEngineRate, kCorvelMostEngineRate, rate);
    OsLog("settings", line);
  }
  if (block != s->bufferSize) {
    std::snprintf(line, sizeof line,
                  "the stored buffer size %d frames is outside the 1 to %d frames of an engine block; "
                  "%d frames are asked for",
                  s->bufferSize, kCorvelMostEngineBlock, block);
    OsLog("settings", line);
  }
  s->sampleRate = rate;
  s->bufferSize = block;
}

AudioStartSettings ReadAudioStartSettings(CVostraneMidiSystem* midi, int sampleRate, int bufferSize) {
  AudioStartSettings s;
  // Without the setting the struct's default type stays. With it, any text other than ASIO selects
  // the other device type.
  if (CorvelHasSetting(u"Audio Type")) {
    const std::u16string type = CorvelReadSettingString(u"Audio Type", u"ASIO");
    s.audioType = type == u"ASIO" ? kCorvelAudioAsio : kCorvelAudioDirectSound;
  }
  s.asioDeviceIndex = ReadInt(u"ASIO Device Index", kCorvelAsioIndexNotSet);
  s.streaming = ReadBool(u"Streaming Enable", true);
  s.streamingPreroll = ReadInt(u"Streaming Preroll", 1000);
  s.mostStreamedSamples = ReadInt(u"Streaming Max Voice Count", 64);
  if (s.mostStreamedSamples <= 16) s.mostStreamedSamples = 16;
  s.headroom = ReadInt(u"Headroom", 7);
  s.highQualityInterpolation = ReadBool(u"High Quality Interpolation", true);
  s.sampleRate = sampleRate > 0 ? sampleRate : ReadInt(u"Sample Rate", 44100);
  s.bufferSize = bufferSize > 0 ? bufferSize : ReadInt(u"Buffer Size", 128);
  // The two flags repeat the tests of the lines that chose the values: an argument of 0 or less
  // means the value was read from the store.
  CorvelBoundStoredStartSettings(&s, sampleRate <= 0, bufferSize <= 0);
  s.useDriverBufferSize = ReadBool(u"Use Optimal Buffer Size", true);
  s.extraThreads = ReadInt(u"Extra Threads", 0);
  // Without a MIDI system the loop does not run and the inputs keep their defaults.
  for (int i = 0; i < 4 && midi; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "MIDI Input %d", i);
    const std::u16string port = CorvelReadSettingString(Ascii(name), u"");
    s.midiInputs[i] = midi->InputForSetting(i, port);
  }
  return s;
}

// Finds an engine block of at most 10 ms that divides the buffer evenly and is a multiple of 4.
// For 2048 frames at 44100 Hz (46 ms), k = 2 gives 1024, k = 4 gives 512 (11.6 ms) and k = 8 gives
// 256 (5.8 ms), where the search ends. If no divisor reaches 10 ms, the last one that fitted
// stays.
int ChooseBlockSize(int F, int R) {
  if (R <= 0 || F <= 0) return F;
  const double x = 1.0 / R;
  int result = F;
  // The answer when the buffer is short enough or nothing divides it: 130 becomes 128, and 1001
  // frames at 44100 Hz, which no 4 * k divides, become 1000.
  for (int i = 0; i < 3 && result % 4 != 0; ++i) --result;
  if (F * x > 0.01) {
    for (int k = 2; k <= 101; ++k) {
      if (F % (4 * k) == 0) {
        result = F / k;
        if (result * x <= 0.01) break;
      }
    }
  }
  return result;
}

std::u16string CorvelAudioDeviceTried(const AudioStartSettings& settings) {
  std::string text;
  if (settings.audioType == kCorvelAudioAsio) {
    // A variable that is set but empty counts as unset. For an audio type other than these two the
    // text stays empty, and the start report then adds no line.
    const char* server = std::getenv("JACK_DEFAULT_SERVER");
    text = std::string("The program tried the JACK server \"") + (server && *server ? server : "default") + "\".";
  } else if (settings.audioType == kCorvelAudioDirectSound) {
    text = "The program tried the ALSA device \"" + CorvelDirectSoundDevice() + "\".";
  }
  return Ascii(text.c_str());
}

// Turns the result of Start into a message: 1 for a replaced sample rate, 2 for a failed device.
// Any other result gives a report with its default members. The rate passed in is the one now in
// use, not the one that was refused.
CorvelStartReport CorvelAudioStartReport(int result, int rate, const std::u16string& tried) {
  CorvelStartReport r;
  if (result == 1) {
    r.messageId = 146;
    r.heading = u"The requested sample rate is not available.";
    char text[160];
    std::snprintf(text, sizeof text,
                  "This device does not support the selected sample rate. The sample rate will be set to %ld Hz "
                  "instead.",
                  static_cast<long>(rate));
    r.text = Ascii(text);
  } else if (result == 2) {
    r.messageId = 291;
    r.heading = u"The audio system could not be initialized.";
    r.text =
        u"There was a problem initializing the audio system. This could happen for any number of reasons.\n\n"
        u"You should check your audio settings in the Preferences dialog.\n\n"
        u"With JACK chosen, check that the JACK server is running (jack_lsp lists its ports). With ALSA chosen, "
        u"check that the ALSA device exists (aplay -L lists the devices) and that no other program holds it.";
    if (!tried.empty()) r.text += u"\n\n" + tried;
  }
  return r;
}

// --- hub -----------------------------------------------------------------------------

CorvelNexus::CorvelNexus() {
  // Previews reach the audition only through these two callbacks and test them before each call,
  // so either may be replaced or left empty.
  startAudition = [this](int index, int key) { AuditionAgent().StartAudition(index, key); };
  stopPreviewAudition = [this] { AuditionAgent().StopAudition(); };
}

CorvelNexus::~CorvelNexus() {
  DeleteSampleAgents();
  ClearHistory();
  Stop();
  // Each sink unbinds itself when destroyed, which covers the case where Stop returned early
  // because there was no engine.
  for (auto& sink : sinks_) sink.reset();
  // Must come before the data manager goes, because it first clears the manager's pointer to the
  // streamer. Stop has done this already if an engine was there; a second pass finds nothing left.
  DeleteStreamer();
  dataManager_.reset();
  // The JACK client stays through restarts of the engine (its ports keep
  // their connections) and goes with the hub.
  OsJackSession::CloseIdle();
}

std::unique_ptr<CCorvelMatrixEngine> CorvelNexus::CreateMatrixEngine(int rate, int block, int workers) {
  return std::make_unique<CCorvelMatrixEngine>(rate, block, kEngineChannels, workers,
                                               CCorvelMatrixEngine::kDeviceChannels);
}

std::unique_ptr<CCorvelEngine> CorvelNexus::CreatePlainEngine(int rate, int block, int workers) {
  return std::make_unique<CCorvelEngine>(rate, block, workers);
}

std::unique_ptr<CCorvelEngine> CorvelNexus::CreatePluginEngine(int rate, int block, int workers) {
  return CreatePlainEngine(rate, block, workers);
}

std::unique_ptr<CCorvelDsBuffer> CorvelNexus::CreateDsBuffer() { return nullptr; }

std::unique_ptr<CCorvelDataManager> CorvelNexus::CreateDataManager(const AudioStartSettings& settings,
                                                                   int preloadFrames) {
  // The lower bound of 16 is applied again because the settings may have been filled in without
  // ReadAudioStartSettings.
  const int limit = settings.mostStreamedSamples <= 16 ? 16 : settings.mostStreamedSamples;
  return std::make_unique<CCorvelDataManager>(settings.streaming, limit, preloadFrames, streamer_.get());
}

CCvSampleStreamManager* CorvelNexus::StreamManager() const {
  return dataManager_ ? dataManager_->GetStreamManager() : nullptr;
}

// --- bank attachment -------------------------------------------------------------------

bool CorvelNexus::QuiesceEngine(bool stopStreaming) {
  if (engine_ && execution_) {
    // No block is in flight from here on, and none starts until the bank is
    // back: a voice never starts on a bank that is being changed.
    if (!execution_->PauseBetweenBlocks()) return false;
    engine_->SetStreamer(nullptr);
    CCorvelData* bank = dataManager_ ? dataManager_->GetBank() : nullptr;
    // Saves what the channels play now before the resets below wipe it. This happens only while a
    // bank is attached, so channels that an earlier detach has reset cannot overwrite the stored
    // multisetup.
    if (engine_->captureOnDetach && execution_->Bank() && bank && bank->currentMultiSetup) {
      CorvelMultisetupState live;
      // The record starts from the stored values, so anything the capture does not write goes back
      // as it was.
      CorvelEngineMultisetup(*bank->currentMultiSetup, &live);
      execution_->CaptureChannelState(&live);
      CorvelStoreEngineMultisetup(live, bank->currentMultiSetup);
    }
    // The bank is detached before the channels and master effects are reset, and the capture has
    // to stay ahead of all three.
    execution_->DetachBank();
    for (int ch = 0; ch < execution_->ChannelCount(); ++ch) execution_->ResetChannel(ch);
    execution_->ResetMasterEffects();
  }
  if (stopStreaming && StreamManager()) StreamManager()->StopStreaming();
  // With no engine there is nothing to pause and the answer is still true, so bank work can go on
  // without audio. False means that the pause failed and neither the bank nor the streaming was
  // touched.
  return true;
}

void CorvelNexus::AttachBank(bool loadMultisetup) {
  if (!engine_ || !execution_ || !dataManager_) return;
  if (!execution_->Pause()) return;  // nests inside a quiesce
  // The engine gets the link only when the data manager streams; otherwise it is told explicitly
  // that there is none.
  engine_->SetStreamer(dataManager_->IsStreaming() && streamerLink_ ? streamerLink_.get() : nullptr);
  CCorvelData* bank = dataManager_->GetBank();
  // The view is rebuilt in place and the engine is given its address, so the old view ends here.
  // The pause has to cover this step. Without a bank the view stands over null lists.
  bankView_.emplace(bank ? bank->presets : nullptr, bank ? bank->samples : nullptr);
  execution_->AttachBank(&*bankView_);
  if (loadMultisetup && bank && bank->currentMultiSetup) {
    CorvelMultisetupState m;
    CorvelEngineMultisetup(*bank->currentMultiSetup, &m);
    engine_->LoadMultisetup(&m);
  }
  execution_->Resume();
}

void CorvelNexus::ResumeEngine() {
  if (engine_ && execution_) execution_->Resume();
}

// Looks only at the extension of the last path part and ignores the case of ASCII letters.
// "SET.B7K" matches, while "old.b7k/set" does not, because its last dot lies before the last
// separator. Backslash and colon count as separators too.
bool IsFloppyBankPath(const std::filesystem::path& path) {
  const std::u16string p = path.u16string();
  const size_t sep = p.find_last_of(u"\\:/");
  const size_t dot = p.find_last_of(u'.');
  if (dot == std::u16string::npos || (sep != std::u16string::npos && dot < sep)) return false;
  std::u16string ext = p.substr(dot);
  for (char16_t& c : ext)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return ext == u".b7k";
}

// The bank file has the full name of its folder: "/banks/Strings" gives "/banks/Strings/Strings".
// With a trailing slash the file name is empty, so the parent path is taken first and the result
// is the same.
std::filesystem::path BankPathInFolder(const std::filesystem::path& folder) {
  std::filesystem::path f = folder;
  if (!f.has_filename()) f = f.parent_path();  // a trailing separator
  return f / f.filename();
}

bool IsRomPoolBankFile(const std::filesystem::path& path) {
  std::error_code ec;
  // The error code overload keeps a missing or unreadable path from throwing. Any failure here or
  // in reading the bank's information counts as not a ROM bank.
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  CCorvelPCFile file(path);
  bool rom = false;
  if (CCorvelDataManager::ReadBankInfo(&file, &rom) != kCorvelOk) return false;
  return rom;
}

// Switches the byte order for this one load and puts the former mode back afterwards, whatever
// status the load returns. Callers must have checked that there is a data manager.
int32_t CorvelNexus::WithLoadMode(const std::filesystem::path& path, const std::function<int32_t()>& load) {
  const int32_t before = dataManager_->LoadMode();
  if (IsFloppyBankPath(path)) dataManager_->SetLoadMode(kCvLoadBigEndian);
  const int32_t status = load();
  dataManager_->SetLoadMode(before);
  return status;
}

void CorvelNexus::StopPreview() {
  if (stopPreviewAudition) stopPreviewAudition();
}

int32_t CorvelNexus::LoadFile(const std::filesystem::path& path, bool merge, CCorvelTocEntryList* selection) {
  // No engine (audio stopped, a JACK server awaited) is no reason to refuse a
  // bank: it goes into memory, and the next engine attaches it when it starts.
  if (!dataManager_) return kCorvelCannotOpen;
  // A bank saved into a folder of its own opens by the folder's path too.
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::is_directory(path, ec) ? BankPathInFolder(path) : path;
  return WithLoadMode(target, [&] { return LoadObjects(new CCorvelPCFile(target), target, merge, selection); });
}

int32_t CorvelNexus::LoadObjects(CCorvelFile* file, const std::filesystem::path& path, bool merge,
                                 CCorvelTocEntryList* selection) {
  if (!dataManager_) {
    // The file belongs to this call from the start, so each exit before the data manager receives
    // it has to delete it.
    delete file;
    return kCorvelCannotOpen;
  }
  // A file the open would refuse leaves the bank, its name and the engine
  // as they are.
  if (!merge) {
    if (const int32_t checked = CCorvelDataManager::CheckBankFile(file); checked != kCorvelOk) {
      delete file;
      return checked;
    }
  }
  StopPreview();
  EndPreview();
  int32_t status;
  {
    ReleaseAudition();
    EngineQuiesce quiesce(this, true);
    if (!quiesce.Held()) {
      delete file;
      return kCorvelCancelled;
    }
    // The name is given up before the open. If the open fails, whatever is then in memory no
    // longer carries the old bank's path; on success the new path is set at the end.
    if (!merge) fileName = u"Untitled.tqb";
    // Which preset each channel's program selects, so that a merge that
    // renumbers presets binds only the channels whose preset moved.
    std::vector<const CCorvelPreset*> before(kEngineChannels, nullptr);
    CCorvelData* bank = dataManager_->GetBank();
    // Fetches the bank anew on each call, as the load between the two rounds of calls may change
    // it. Null stands for no engine, no preset list, or a program outside the list.
    auto presetAt = [&](int channel) -> const CCorvelPreset* {
      CCorvelData* b = dataManager_->GetBank();
      if (!engine_) return nullptr;
      const int program = engine_->GetChannelProgram(channel);
      if (!b || !b->presets || program < 0 || program >= b->presets->GetCount()) return nullptr;
      return b->presets->GetPreset(program);
    };
    if (merge && bank && bank->presets)
      for (int ch = 0; ch < kEngineChannels; ++ch) before[static_cast<size_t>(ch)] = presetAt(ch);
    status = merge ? dataManager_->MergeBankFile(&file, selection, progress) : dataManager_->OpenBank(file, progress);
    memoryChanged = true;
    // Whatever the data manager holds after a failed load is attached.
    if (!CorvelSucceeded(status)) {
      quiesce.Reattach(false);
    } else {
      modified = merge;
      quiesce.Reattach(!merge);
      if (merge && execution_)
        for (int ch = 0; ch < kEngineChannels && ch < execution_->ChannelCount(); ++ch) {
          // Compares preset objects, not numbers. If a channel plays program 5 and the merge puts
          // a different preset at 5, the program is set again although its number is the same. The
          // old pointers are only compared, never followed, as their presets may be gone.
          if (presetAt(ch) == before[static_cast<size_t>(ch)]) continue;
          execution_->SetChannelProgram(ch, engine_->GetChannelProgram(ch));
          engine_->NotifyChannelProgram(ch);
        }
    }
  }
  // Runs after the block because it takes a quiesce of its own.
  RestartDriverIfIdle();
  // Only a full open makes the path the document's name. After a merge the document keeps its name
  // and stays modified.
  if (CorvelSucceeded(status) && !merge) {
    modified = false;
    fileName = path.u16string();
  }
  return status;
}

int32_t CorvelNexus::LoadPreviewObject(CCorvelFile** file, const std::filesystem::path& path, CCorvelTocEntry* entry) {
  // The file and the entry are taken over, as the data manager takes them.
  auto drop = [&](int32_t status) {
    if (file) {
      delete *file;
      *file = nullptr;
    }
    delete entry;
    return status;
  };
  // Each refusal sets the caller's file pointer to null, so the delete that follows in the callers
  // does nothing.
  if (!dataManager_ || !engine_) return drop(kCorvelCannotOpen);
  ReleaseAudition();
  EngineQuiesce quiesce(this, false);
  if (!quiesce.Held()) return drop(kCorvelCancelled);
  return WithLoadMode(path, [&] { return dataManager_->PreviewObjectFromFile(file, entry, nullptr); });
}

void CorvelNexus::ReportSaved(int32_t sampleIndex) {
  ChangeRecord r;
  r.notify = true;
  r.kind = kChangeSampleData;
  r.address.type = kTagSample;
  r.address.index = sampleIndex;
  Notify(r);
}

// The path goes in and out: an own save to a path that does not exist makes a folder there and
// moves the path to the bank inside it. "/b/Set" becomes "/b/Set/Set", and the caller sees the new
// value.
bool CorvelNexus::SaveBank(std::filesystem::path* path, int32_t mode, CCorvelTocEntryList* selection) {
  if (!path) return false;
  // Compared before the path can change below. After a first save the document's name is already
  // the path inside the folder, so saving again under it finds the file and makes no second
  // folder.
  const bool same = path->u16string() == fileName;
  // Saved with or without a running engine (while a JACK server is awaited).
  if (!dataManager_) return false;
  const int32_t editIndex = -1;  // the sample editor releases its sample here once it exists
  bool ok = false;
  CCorvelData* bank = dataManager_->GetBank();
  const bool rom = bank && bank->romBank;
  // Both error records are cleared here so that a failure reports this save's error and not one
  // left by an earlier write.
  saveError = 0;
  CorvelResetFileWriteError();
  // Folders this save makes; a failed save takes away those it left empty.
  std::filesystem::path madeFolder;
  std::filesystem::path poolFolder;
  auto finish = [&](bool result) {
    if (!result) {
      // An error already noted, such as the one from making the folder, takes precedence over the
      // first write error.
      if (saveError == 0) saveError = CorvelFirstFileWriteError();
      // Only empty folders go (rmdir): another bank's pool files keep theirs.
      if (!poolFolder.empty()) OsRemoveFolder(poolFolder);
      // The pool folder is removed first: if it lies inside this one, this one is empty only after
      // that.
      if (!madeFolder.empty()) OsRemoveFolder(madeFolder);
    }
    // Sent after a failed save as well as after a good one.
    ReportSaved(editIndex);
    return result;
  };
  std::error_code ec;
  // Refused before the bank's folder is made: its pool files could not be named.
  if (mode == kCorvelWriteOwnSave && !CCvSafeBankWrite::PoolNamesFit(*path)) return finish(false);
  if (mode == kCorvelWriteOwnSave) {
    if (!std::filesystem::exists(*path, ec)) {
      if (!std::filesystem::create_directory(*path, ec) || ec) {
        // The call can return false with no error set when the folder appeared since the check
        // above. EIO then stands in, because 0 would read as no error.
        saveError = ec ? ec.value() : EIO;
        return finish(false);
      }
      madeFolder = *path;
      *path = BankPathInFolder(*path);
    } else if (!same && rom) {
      return finish(false);
    }
  }
  // A ROM bank is not saved over its own file in any mode. The test above refuses an own save of
  // it over another existing file.
  if (same && rom) return finish(false);
  auto* file = new CCorvelPCFile(*path);
  // Noted before anything is written, so a pool folder that was there earlier is not removed after
  // a failure.
  if (!std::filesystem::exists(file->GetPoolFolder(), ec)) poolFolder = file->GetPoolFolder();
  StopPreview();
  EndPreview();
  {
    ReleaseAudition();
    EngineQuiesce quiesce(this, true);
    if (!quiesce.Held()) {
      delete file;
      return finish(false);
    }
    int32_t status;
    if (selection) {
      status = dataManager_->ExportObjects(file, mode, selection, progress);
    } else if (mode == kCorvelWriteOwnSave) {
      // Only a save that is in place gives up the deleted samples' files: after
      // a failed one the bank on disk still names them.
      status = dataManager_->SaveBank(file, kCorvelWriteOwnSave, progress);
      if (status == kCorvelOk) dataManager_->MarkFileSamples(same ? 0 : 1, dataManager_->GetBankFile());
    } else if (mode == kCorvelWriteLegacy || mode == 7) {
      status = dataManager_->SaveLegacyBank(file, mode, progress);
    } else {
      status = dataManager_->SaveBank(file, mode, progress);
    }
    ok = status == kCorvelOk;
  }
  if (ok && mode == kCorvelWriteOwnSave) {
    // Exporting a selection leaves the document's name and its modified flag alone, as the rest of
    // the bank was not saved.
    if (!selection) {
      fileName = path->u16string();
      modified = false;
    }
    // Undo history survives a save to the same file unless automatic clearing is on; a save under
    // a new name drops it. An empty selection counts as the whole bank here, though not in the
    // test above.
    if ((!selection || selection->GetCount() == 0) && (!same || undoAutoClear)) ClearHistory();
  }
  return finish(ok);
}

bool CorvelNexus::SaveRomBank(const std::filesystem::path& folder, const CorvelGuid& romSetId) {
  if (!dataManager_ || !engine_) return false;
  std::error_code ec;
  std::filesystem::create_directory(folder, ec);  // a failure shows in the write
  const std::filesystem::path path = BankPathInFolder(folder);
  const int32_t editIndex = -1;
  bool ok = false;
  StopPreview();
  EndPreview();
  {
    ReleaseAudition();
    EngineQuiesce quiesce(this, true);
    // A quiesce that is not held leaves the result false without creating the file object. The
    // document's name, modified flag and history do not change even when the save succeeds.
    if (quiesce.Held()) ok = dataManager_->SaveRomBank(new CCorvelPCFile(path), romSetId, progress) == kCorvelOk;
  }
  ReportSaved(editIndex);
  return ok;
}

bool CorvelNexus::NewBank() {
  if (!engine_ || !dataManager_) return false;
  StopPreview();
  EndPreview();
  {
    ReleaseAudition();
    EngineQuiesce quiesce(this, true);
    // Leaving here keeps the old bank, its name and its undo history; only the previews and the
    // audition have ended.
    if (!quiesce.Held()) return false;
    dataManager_->NewBank();
    quiesce.Reattach(true);
  }
  RestartDriverIfIdle();
  modified = false;
  // The memory pane measures the new, empty bank, not the one it replaced.
  memoryChanged = true;
  ClearHistory();
  fileName = u"Untitled.tqb";
  return true;
}

// --- previews -------------------------------------------------------------------------

int CorvelNexus::CurrentMidiChannel() const {
  // The basic channel can lie outside the engine's channels, so it is brought into range before it
  // is used as an index: -1 becomes 0.
  return midi_ ? std::clamp(midi_->inputRing.basicChannel, 0, kCorvelChannels - 1) : 0;
}

void CorvelNexus::PreviewPreset(CCorvelFile* file, const std::filesystem::path& path, int n) {
  StopPreview();
  const int channel = CurrentMidiChannel();
  // Only the first of several previews in a row saves the channel. Saving again would store the
  // first preview's program as the one to return to.
  if (!previewSaved_) {
    previewSaved_ = true;
    savedProgram_ = engine_ ? engine_->GetChannelProgram(channel) : -1;
    for (int i = 0; i < 16; ++i) savedControllers_[i] = midi_ ? midi_->channels[channel].controllers[i] : 0.0f;
  }
  if (!dataManager_ || !engine_ || !file) {
    delete file;
    return;
  }
  const int32_t status = LoadPreviewObject(&file, path, new CCorvelTocEntry(kTagPreset, static_cast<int16_t>(n)));
  delete file;  // null when the data manager kept it
  // After a failure the channel keeps its program, but the saved values stay marked as taken.
  if (status != kCorvelOk) return;
  const int program = dataManager_->GetPreviewPresetIndex();
  if (execution_ && program != engine_->GetChannelProgram(channel)) execution_->SetChannelProgram(channel, program);
  NotifyObservers(this, kCorvelNexusPreviewStarted);
}

void CorvelNexus::PreviewBankPreset(const std::filesystem::path& path, int n) {
  // Without an engine or data manager no file is opened; the null file makes the call stop the
  // running preview and go no further.
  PreviewPreset(dataManager_ && engine_ ? new CCorvelPCFile(path) : nullptr, path, n);
}

void CorvelNexus::PreviewOpenBankPreset(CCorvelFile* file, const std::filesystem::path& path, int n) {
  PreviewPreset(file, path, n);
}

void CorvelNexus::PreviewOpenBankSample(CCorvelFile* file, const std::filesystem::path& path, int n) {
  if (!dataManager_ || !engine_ || !file) {
    delete file;
    return;
  }
  const int32_t status = LoadPreviewObject(&file, path, new CCorvelTocEntry(kTagSample, static_cast<int16_t>(n)));
  delete file;
  if (status != kCorvelOk) return;
  StopPreview();
  if (startAudition) startAudition(0, 60);
}

void CorvelNexus::PreviewBankSample(const std::filesystem::path& path, int n) {
  // A running preset preview is ended first, so the channel has its own program and controllers
  // back before the sample is loaded.
  EndPreview();
  if (!dataManager_ || !engine_) return;
  PreviewOpenBankSample(new CCorvelPCFile(path), path, n);
}

void CorvelNexus::EndPreview() {
  if (!engine_ || !PresetPreviewActive()) return;
  const int channel = CurrentMidiChannel();
  // The channel goes back to its own program before the preview objects are discarded, so that it
  // no longer selects a preset that is about to go.
  if (execution_ && savedProgram_ != engine_->GetChannelProgram(channel))
    execution_->SetChannelProgram(channel, savedProgram_);
  ReleaseAudition();
  engine_->Silence(true);
  {
    EngineQuiesce quiesce(this, false);
    if (!quiesce.Held()) return;  // the preview stays; a later end takes it away
    // Paused: the controller values go into the channel's state and its
    // player's copies without a block reading them half-way.
    for (int i = 0; i < 16; ++i) {
      if (midi_) midi_->channels[channel].controllers[i] = savedControllers_[i];
      if (execution_ && channel < execution_->ChannelCount())
        execution_->SetChannelController(channel, i, savedControllers_[i]);
    }
    dataManager_->DiscardPreviewObjects();
  }
  // Reached only when the quiesce was held. After the early return above, the saved program and
  // controllers are still there for the next attempt.
  savedProgram_ = -1;
  previewSaved_ = false;
}

// A preview bank alone is not enough, since it may hold just a sample: the preview index must also
// name an existing preset in the main bank's list.
bool CorvelNexus::PresetPreviewActive() const {
  if (!dataManager_ || !dataManager_->GetPreviewBank()) return false;
  const CCorvelData* bank = dataManager_->GetBank();
  const int index = dataManager_->GetPreviewPresetIndex();
  return bank && bank->presets && index >= 0 && index < bank->presets->GetCount() && bank->presets->GetPreset(index);
}

// --- MIDI and controllers --------------------------------------------------------------

void CorvelNexus::SendMidi(uint32_t message, int port) {
  if (!engine_ || !midi_) return;
  // The message is packed with the status in the lowest byte: 0x643C90 gives 90 3C 64, a note-on
  // of three bytes.
  const uint8_t bytes[3] = {static_cast<uint8_t>(message), static_cast<uint8_t>(message >> 8),
                            static_cast<uint8_t>(message >> 16)};
  const int length = CorvelMidiMessageLength(bytes[0]);
  // A status without a message of its own (a data byte, sysex) sends nothing.
  if (length == 0) return;
  // A negative port goes to port 0, and one beyond the last sink to the last.
  midi_->userRing.WriteMessage(port < 0 ? 0 : std::min(port, kSinks - 1), bytes, length);
}

void CorvelNexus::SetChannelPreset(int program, int channel, bool markModified) {
  // Compares with the program stored in the multisetup, not with the one being played, and does so
  // without an engine too. Choosing the stored program again does not mark the document.
  if (markModified && dataManager_ && dataManager_->GetBank() && dataManager_->GetBank()->currentMultiSetup) {
    const int stored = channel >= 0 && channel < 64
                           ? dataManager_->GetBank()->currentMultiSetup->parts[channel].presetNumber
                           : -1;
    if (program != stored) modified = true;
  }
  if (!engine_ || !midi_ || !execution_ || channel < 0 || channel >= execution_->ChannelCount()) return;
  if (program != engine_->GetChannelProgram(channel)) execution_->SetChannelProgram(channel, program);
}

namespace {
// The controller-number table entry of a hub controller index, -1 none.
int ControllerEntry(int index) {
  // The first 16 indices follow the other 7 in the table: 0 maps to entry 7, 15 to 22, 16 to 0 and
  // 22 to 6. Each of the entries 0 to 22 is thus reached by exactly one index.
  if (index >= 0 && index <= 15) return index + 7;
  if (index >= 16 && index <= 22) return index - 16;
  return -1;
}
}  // namespace

int CorvelNexus::GetControllerNumber(int index) const {
  const int entry = ControllerEntry(index);
  // 1000 is the answer both for an index outside 0 to 22 and for a missing MIDI state, so callers
  // cannot tell the two apart.
  if (!midi_ || entry < 0) return 1000;
  return static_cast<int16_t>(midi_->inputRing.controllerNumbers[entry]);
}

void CorvelNexus::SetControllerNumber(int index, int number) {
  const int entry = ControllerEntry(index);
  if (!midi_ || entry < 0) return;
  // Both rings keep a table of their own. The getter reads only the input ring's, so a change made
  // to one alone would let them drift apart unnoticed.
  midi_->userRing.controllerNumbers[entry] = static_cast<uint16_t>(number);
  midi_->inputRing.controllerNumbers[entry] = static_cast<uint16_t>(number);
}

void CorvelNexus::SetMidiInputsEnabled(bool enabled) {
  for (auto& sink : sinks_) {
    if (!sink) continue;
    // The sink is closed before the engine is silenced, so its later channel messages cannot start
    // notes again. Notes that were held get no note-off through a disabled sink, hence the
    // silence.
    sink->SetEnabled(enabled);
    if (!enabled && engine_) engine_->Silence(true);
  }
}

void CorvelNexus::FindUnusedSamples(std::set<int>* unused, int64_t* total) const {
  unused->clear();
  *total = 0;
  CCorvelData* bank = dataManager_ ? dataManager_->GetBank() : nullptr;
  if (!bank || !bank->samples) return;
  // Starts with every sample that exists and strikes out those that a zone names; what is left is
  // unused. The loops below stop early once nothing is left to strike out.
  for (int32_t i = 0; i < bank->samples->GetCount(); ++i)
    if (bank->samples->GetSample(i)) unused->insert(i);
  for (int32_t p = 0; p < bank->presets->GetCount() && !unused->empty(); ++p) {
    const CCorvelPreset* preset = bank->presets->GetPreset(p);
    if (!preset) continue;
    for (int32_t v = 0; v < preset->GetVoices()->GetCount() && !unused->empty(); ++v) {
      const CCorvelVoice* voice = preset->GetVoices()->GetVoice(v);
      if (!voice) continue;
      for (int32_t z = 0; z < voice->GetZoneCount(); ++z)
        if (const CCorvelSampleZone* zone = voice->GetZone(z)) unused->erase(zone->sampleIndex);
    }
  }
  // Adds up bytes, counting stereo samples twice: 1000 bytes per channel give 2000. The sum is
  // formed in 64 bits, as a large bank can exceed 32.
  for (int i : *unused) {
    const CCorvelSample* s = bank->samples->GetSample(i);
    *total += static_cast<int64_t>(s->bytesPerChannel) * (s->IsStereo() ? 2 : 1);
  }
}

bool CorvelNexus::WouldExceedSampleLimit(int count) const {
  CCorvelData* bank = dataManager_ ? dataManager_->GetBank() : nullptr;
  if (!bank || !bank->samples) return false;
  int present = 0;
  for (int32_t i = 0; i < bank->samples->GetCount(); ++i)
    if (bank->samples->GetSample(i)) ++present;
  // Empty slots in the list do not count. With 32760 samples present, 7 more still fit, while 8
  // make 32768 and exceed the limit.
  return count + present > 32767;
}

// --- undo ------------------------------------------------------------------------------

bool CorvelNexus::Submit(Command* command, bool record) {
  // The command may be gone when Submit returns.
  const bool marks = command && record && command->undoable && command->modifiesDocument;
  const bool ok = CommandProcessor::Submit(command, record);
  // Commands that are not recorded or cannot be undone leave the flags alone, as does a failed
  // one.
  if (ok && marks) modified = memoryChanged = true;
  return ok;
}

bool CorvelNexus::Undo() {
  const bool ok = CommandProcessor::Undo();
  // The command just undone is now the next one to redo, which is how its flag is read after the
  // fact. Undoing marks the document as modified even if it leads back to the saved state.
  const Command* undone = PeekRedo();
  if (ok && undone && undone->modifiesDocument) modified = memoryChanged = true;
  return ok;
}

bool CorvelNexus::Redo() {
  // Read before the redo, because afterwards the next command to redo is a different one.
  const Command* next = PeekRedo();
  const bool marks = next && next->modifiesDocument;
  const bool ok = CommandProcessor::Redo();
  if (ok && marks) modified = memoryChanged = true;
  return ok;
}

void CorvelNexus::SaveStreamingSettings() const {
  if (!dataManager_) return;
  CorvelWriteSettingDword(u"Streaming Enable", dataManager_->IsStreaming() ? 1 : 0);
  CorvelWriteSettingDword(u"Streaming Max Voice Count", static_cast<uint32_t>(dataManager_->GetStreamedSampleLimit()));
  if (sampleRate_ > 0 && StreamManager()) {
    // The preload is kept in frames but stored in milliseconds, rounded down: 44100 frames at
    // 44100 Hz give 1000, and 1000 frames give 22. The product is formed in 64 bits so that it
    // cannot overflow.
    const int64_t ms = static_cast<int64_t>(StreamManager()->GetPreloadFrames()) * 1000 / sampleRate_;
    CorvelWriteSettingDword(u"Streaming Preroll", static_cast<uint32_t>(ms));
  }
}

// The order matters: the data manager lets go first, then the link, which was built on the
// streamer's raw pointer, and the streamer last. With a running engine the link may still be in
// use, so Stop calls this after the engine is gone.
void CorvelNexus::DeleteStreamer() {
  if (dataManager_) dataManager_->SetStreamer(nullptr);
  streamerLink_.reset();
  streamer_.reset();  // waits for the thread, at most a minute
}

// Returns 0 when all went well, 1 when the device replaced the sample rate and 2 when the device
// failed. An engine is built in the failing cases too, so the bank is attached and the sinks are
// bound even without sound.
int CorvelNexus::Start(const AudioStartSettings& settings) {
  int R = settings.sampleRate;
  int F = settings.bufferSize;
  int result = 0;
  useDriverBufferSize = settings.useDriverBufferSize;
  int workers = settings.extraThreads;
  const int processors = gCorvelPlatform->GetProcessorCount();
  // Leaves one processor free of extra threads: of 4, at most 3 are used, and a single processor
  // gets none.
  if (workers > processors - 1) workers = processors - 1;
  if (workers < 0) workers = 0;

  // A meter thread's lease ends before the engine changes, and a new one
  // sees the new engine whole.
  std::unique_lock<std::mutex> lease(engineLease_);
  if (settings.audioType == kCorvelAudioAsio) {
    const int index =
        settings.asioDeviceIndex == kCorvelAsioIndexNotSet ? FindDefaultAsioDriver() : settings.asioDeviceIndex;
    asio_ = std::make_unique<CCorvelASIO>(settings.mainWindow, index, -1, R);
    // A result of 2 gets one second attempt with the driver released in between. What counts
    // afterwards is the error flag, not the return value.
    if (asio_->Open(false) == 2) {
      asio_->ReleaseDriver();
      asio_->Open(true);
    }
    if (asio_->error) {
      result = 2;
    } else {
      // The driver's preferred size replaces the one asked for before the block is chosen, so the
      // engine's block can be a fraction of the device's buffer.
      if (useDriverBufferSize && asio_->PreferredBufferSize() > 0) F = asio_->PreferredBufferSize();
      F = ChooseBlockSize(F, R);
      MakeEngineCreator(R, F);
      if (asio_->SampleRate() != R) {
        // A rate that the server dictates is taken over without a report. Either way R now holds
        // the device's rate, and everything built below uses it.
        if (!asio_->RateIsTheServers()) result = 1;
        R = asio_->SampleRate();
        MakeEngineCreator(R, F);
      }
    }
    std::unique_ptr<CCorvelMatrixEngine> matrix = CreateMatrixEngine(R, F, workers);
    CCorvelMatrixEngine* m = matrix.get();
    engine_ = std::move(matrix);
    if (result != 2 && m) {
      // Set before the device starts, as it may call the engine at once. The raw pointer stays
      // valid because the hub now owns the engine.
      m->SetPlaysRealtimeDevice(true);
      asio_->Start(m);
      if (asio_->error) result = 2;
      // The first output pair plays to the machine's outputs from the start.
      if (auto* jack = dynamic_cast<OsJackDriver*>(asio_->Driver()); jack && result != 2) jack->ConnectToPlayback(0, 2);
    }
  } else if (settings.audioType == kCorvelAudioPlugin) {
    // The host's rate and block; no device. Every engine keeps the table set
    // of its own rate and block size, so the process-wide factory is made once
    // and never replaced here: another instance's engine may be running on it.
    F = ChooseBlockSize(F, R);
    // Applied after the block was chosen, since the division can bring it below the minimum.
    if (F < kPluginMinimumBlock) F = kPluginMinimumBlock;
    if (!CorvelCurrentCreator()) CreateEngineCreator(R, F);
    engine_ = CreatePluginEngine(R, F, workers);
    // The host's audio thread; its offline renders clear realTime.
    if (engine_) engine_->SetPlaysRealtimeDevice(true);
  } else {
    MakeEngineCreator(R, F);
    engine_ = CreatePlainEngine(R, F, workers);
    // The device keeps a raw pointer to the engine, so it has to be destroyed first, as
    // DeleteDevices does.
    directSound_ = std::make_unique<CCorvelDirectSound>(settings.mainWindow, engine_.get(), R, F, CreateDsBuffer());
    if (!directSound_->Open())
      result = 2;
    else if (engine_)
      engine_->SetPlaysRealtimeDevice(true);
  }

  midi_ = engine_ ? engine_->Midi() : nullptr;
  execution_ = engine_ ? engine_->Execution() : nullptr;
  // Only the memory an audio thread renders from is locked: an engine no
  // device plays (its device did not open) would hold the lock limit that
  // the next engine with a device needs.
  if (engine_ && engine_->PlaysRealtimeDevice()) engine_->LockRealtimeMemory();
  lease.unlock();

  sampleRate_ = R;
  if (!streamer_) {
    streamer_ = std::make_unique<CCorvelPCSampleStreamer>();
    streamerLink_ = std::make_unique<CCorvelStreamerLink>(streamer_.get());
  }
  // Made on the first start only. Later starts keep the manager with its bank and its streaming
  // values and just hand it the new streamer. The preload is in frames: 1000 ms at 44100 Hz are
  // 44100.
  if (!dataManager_) {
    const int preload = static_cast<int>(R * 0.001 * settings.streamingPreroll);
    dataManager_ = CreateDataManager(settings, preload);
  } else {
    dataManager_->SetStreamer(streamer_.get());
  }
  if (StreamManager() && R > 0) {
    // Converts a count of frames at rate R into microseconds: 4410 at 44100 Hz would give 100000.
    // The widening comes before the multiplication, which would overflow 32 bits from 2148 up.
    StreamManager()->SetBlockTime(
        static_cast<int32_t>(static_cast<int64_t>(gCorvelPlatform->GetIoBlockSize()) * 1000000 / R));
  }
  AttachBank(true);
  RestartDriverIfIdle();
  // Reads the device's error again, because the restart just above may have failed. A result of 1
  // stays when there is no error.
  if (asio_) result = asio_->error ? 2 : result;
  if (execution_) {
    // Turns decibels into a linear factor: the default headroom of 7 gives about 0.447, and 20
    // gives 0.1.
    execution_->SetHeadroomGain(static_cast<float>(std::pow(10.0, -settings.headroom * 0.05)));
    if (UCvRTOscillatorCreator* creator = execution_->OscillatorCreator())
      creator->SetHighQuality(settings.highQualityInterpolation);
  }

  // Comes last, so that the first message from an input finds the bank attached and the channels
  // loaded.
  BindSinks(settings);
  NotifyObservers(this, kCorvelNexusAudioStarted);
  return result;
}

void CorvelNexus::BindSinks(const AudioStartSettings& settings) {
  // The plug-in has one sink: it only lights the activity of what the host
  // sends, which reaches the engine through the instrument, so it is bound to
  // no engine.
  const bool plugin = settings.audioType == kCorvelAudioPlugin;
  const int count = plugin ? 1 : kSinks;
  for (int i = 0; i < count; ++i) {
    if (!sinks_[i]) sinks_[i] = std::make_unique<CorvelMidiSink>(i);
    CorvelMidiSink& sink = *sinks_[i];
    // Sinks outlive an engine restart, so the pointer is set anew on each start, even when the
    // input has not changed.
    sink.SetEngine(plugin ? nullptr : engine_.get());
    // An input that stays the same is left open. Stop unbinds the sinks, so after it any chosen
    // input is opened again.
    if (sink.input != settings.midiInputs[i]) {
      sink.Unbind();
      sink.input = settings.midiInputs[i];
      if (sink.input && gVostraneMidiSystem) {
        // The sink is registered before the input opens, so no early message is lost for want of a
        // receiver.
        gVostraneMidiSystem->AddInputSink(sink.input, &sink);
        gVostraneMidiSystem->OpenInput(sink.input);
      }
    }
  }
}

void CorvelNexus::DeleteDevices() {
  // The comma operator stops the driver first and only then asks whether a callback is still
  // running; asked earlier, the answer would mean nothing.
  const bool stuck = asio_ && (asio_->StopAndDispose(), asio_->CallbackStuck());
  // The devices go before the engine because they call into it through raw pointers.
  asio_.reset();
  directSound_.reset();
  std::lock_guard<std::mutex> lease(engineLease_);
  // A driver callback that never ended may still be inside the engine.
  if (stuck)
    (void)engine_.release();
  else
    engine_.reset();
  midi_ = nullptr;
  execution_ = nullptr;
}

void CorvelNexus::Stop() {
  NotifyObservers(this, kCorvelNexusAudioStopping);
  if (!engine_) return;
  // Unbinding silences the engine through the sink's pointer, so it has to happen while the engine
  // still exists.
  for (auto& s : sinks_)
    if (s && s->input) s->Unbind();
  ReleaseAudition();
  engine_->Silence(true);
  // Done for what the quiesce does on the way: when capture is enabled, the live channel state
  // goes into the bank's multisetup, from which the next Start loads it.
  if (QuiesceEngine(false)) ResumeEngine();
  engine_->Silence(true);
  DeleteDevices();
  // A JACK client whose server went away is closed while no other is open.
  OsJackSession::CloseIdle(true);
  // The engine that woke the streamer is gone.
  DeleteStreamer();
}

void CorvelNexus::RestartDriverIfIdle() {
  // Acts only on a device that has neither input nor output buffers; one with buffers on either
  // side is left running.
  if (!asio_ || asio_->OutputBufferCount() != 0 || asio_->InputBufferCount() != 0) return;
  {
    EngineQuiesce quiesce(this, false);
    if (!quiesce.Held()) return;
    if (asio_->HasDriver()) {
      if (!asio_->StopAndDispose()) return;
      // The cast relies on Start, which makes the ASIO device only together with a matrix engine.
      asio_->Start(static_cast<CCorvelMatrixEngine*>(engine_.get()));
    }
    // The quiesce cleared the channels: they come back from the multisetup.
    quiesce.Reattach(true);
  }
}

void CorvelNexus::SilenceAndStopDriver() {
  if (engine_) engine_->Silence(true);
  if (asio_ && asio_->HasDriver()) asio_->StopAndDispose();
}

// The pair is changed only while the driver stands still, so a running one is stopped and started
// around it and a stopped one stays stopped. A negative pair turns the record input off.
void CorvelNexus::SetRecordInput(int pair) {
  if (!asio_ || pair == asio_->RecordPair()) return;
  const bool wasRunning = asio_->HasDriver() && asio_->Running();
  if (wasRunning) SilenceAndStopDriver();
  if (engine_) engine_->recordInputOn = pair >= 0;
  asio_->SetRecordPair(pair);
  if (wasRunning) asio_->Start(static_cast<CCorvelMatrixEngine*>(engine_.get()));
}

namespace {
bool PairName(const CCorvelASIO* asio, bool input, int n, std::u16string* name, bool* active) {
  if (asio) {
    const int count = input ? asio->InputChannels() : asio->OutputChannels();
    // Pair n covers the channels 2n and 2n + 1 and takes its name from the first. With 5 channels,
    // pair 2 still exists on channel 4 alone, while pair 3 is refused.
    if (n < 0 || 2 * n >= count) return false;
    const OsAsioChannelInfo& info = input ? asio->InputInfo(2 * n) : asio->OutputInfo(2 * n);
    // The length is bounded by the array, as a name that fills it may have no terminating zero.
    std::string utf8(info.name, strnlen(info.name, sizeof info.name));
    std::u16string wide = VostraneMidiName(utf8);
    if (wide.size() > 32) wide.resize(32);
    if (name) *name = wide;
    // Left at the caller's false unless the device reports maker hardware.
    if (active && asio->MakerHardware()) *active = info.isActive != 0;
    return true;
  }
  return false;
}
}  // namespace

bool CorvelNexus::GetOutputName(int pair, std::u16string* name, bool* active) const {
  if (active) *active = false;
  if (asio_) return PairName(asio_.get(), false, pair, name, active);
  // Without an ASIO device any pair number has a name and the answer is true: pair 0 is "Bus 1"
  // when there is no device at all.
  if (name) *name = directSound_ ? std::u16string(u"ALSA") : u"Bus " + Ascii(std::to_string(pair + 1).c_str());
  return true;
}

bool CorvelNexus::GetInputName(int pair, std::u16string* name, bool* active) const {
  if (active) *active = false;
  if (asio_) return PairName(asio_.get(), true, pair, name, active);
  if (name) *name = directSound_ ? std::u16string(u"ALSA") : u"Bus " + Ascii(std::to_string(pair + 1).c_str());
  return true;
}

void CorvelNexus::Notify(const ChangeRecord& record) {
  // Records without a kind are dropped, and without a subscriber the call does nothing.
  if (record.kind != kChangeNone && outerSubscriber) outerSubscriber->Notify(record);
}
