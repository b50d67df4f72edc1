// GCC 12 sees uninitialised members inside libstdc++'s regex compiler once
// the sanitizer's instrumentation is inlined; the library's code is not ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <functional>
#include <regex>
#pragma GCC diagnostic pop

#include "dsp/ImportBatch.h"

#include "commands/K7TonegrabCommands.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "commands/K7ObjectCommands.h"
#include "commands/K7ParameterCommands.h"
#include "commands/K7VoiceCommands.h"
#include "commands/K7ZoneCommands.h"
#include "commands/framework/CommandProcessor.h"
#include "dsp/CorvelAutoCorrelator.h"
#include "dsp/CorvelDspBuffers.h"
#include "dsp/CorvelDspCommand.h"
#include "dsp/CorvelDspLoops.h"
#include "host/hub/CorvelNexus.h"
#include "model/CorvelParamIds.h"
#include "model/CorvelPreset.h"
#include "model/CorvelSampleZone.h"
#include "os/OsRegistry.h"
#include "platform/CorvelAppKeys.h"
#include "platform/CorvelPlatform.h"
#include "platform/CorvelProgressClient.h"
#include "samples/CorvelEditSample.h"
#include "samples/CorvelSampleList.h"

namespace {

namespace Pid = CorvelParamId;

constexpr int32_t kVoiceKeyLow = Pid::kTriggerWindows.first;
constexpr int32_t kVoiceKeyHigh = Pid::kTriggerWindows.first + 2;
constexpr int32_t kVoiceVelocityLow = Pid::kTriggerWindows.first + 4;
constexpr int32_t kVoiceVelocityHigh = Pid::kTriggerWindows.first + 6;
constexpr int32_t kZoneKeyLow = CCorvelSampleZone::kIdKeyLow;
constexpr int32_t kZoneKeyHigh = CCorvelSampleZone::kIdKeyLow + 2;
constexpr int32_t kZoneVelocityLow = CCorvelSampleZone::kIdKeyLow + 4;
constexpr int32_t kZoneVelocityHigh = CCorvelSampleZone::kIdKeyLow + 6;

constexpr float kNormalPeak = 0.98f;
constexpr float kKeyUpFadeSeconds = 0.003f;
// A loop of the whole sample starts at frame 0 and would repeat the fade on each pass, so loops
// longer than this fraction get no fade.
constexpr float kFadeInLoopLimit = 0.7f;
// Semitones from each key of the octave, C first, up to the next white key: E (index 4) steps 1 to
// F, F (index 5) steps 2 to G.
constexpr int32_t kWhiteSteps[12] = {2, 1, 2, 1, 1, 2, 1, 2, 1, 2, 1, 1};
constexpr char16_t kImportingText[] = u"Importing samples...";

// The equal-tempered key frequencies rounded to three decimals; keys below
// the piano's lowest hold -1.
const std::array<double, 128>& KeyFrequencies() {
  // Built once, on the first call. The -1 entries keep the table in ascending order, which the
  // binary search of NearestKey needs, and they lie so close to 0 Hz that an undetected pitch
  // lands on key 20.
  static const std::array<double, 128> table = [] {
    std::array<double, 128> t{};
    for (int k = 0; k < 128; ++k)
      t[k] = k < kLowestPianoKey ? -1.0 : std::round(440.0 * std::pow(2.0, (k - 69) / 12.0) * 1000.0) / 1000.0;
    return t;
  }();
  return table;
}

// Reaches the bank and the engine link the commands of the document use.
class BankProbe : public K7ObjCommand {
 public:
  explicit BankProbe(CorvelNexus* document) : K7ObjCommand(document, kTagPreset) {}
  bool Do() override { return true; }
};

ParamRecord IntRecord(int32_t param, int32_t value) { return ParamRecord{param, CorvelValue::Int(value)}; }

// The standard regex traits do not cover char16_t, so matching runs on wide strings, with each
// UTF-16 unit as one wchar_t.
std::wstring Wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

// The expression's braces are its marked group; the rest reads as ECMAScript.
std::wstring TranslateExpression(const std::u16string& expression) {
  std::wstring out;
  for (size_t i = 0; i < expression.size(); ++i) {
    const char16_t c = expression[i];
    // An escaped character is copied together with its backslash, so \{ stays a literal brace.
    // Every unescaped brace becomes a parenthesis, which means a counted repeat cannot be written:
    // [0-9]{2} turns into [0-9](2).
    if (c == u'\\' && i + 1 < expression.size()) {
      out += static_cast<wchar_t>(c);
      out += static_cast<wchar_t>(expression[++i]);
    } else if (c == u'{') {
      out += L'(';
    } else if (c == u'}') {
      out += L')';
    } else {
      out += static_cast<wchar_t>(c);
    }
  }
  return out;
}

}  // namespace

// --- original keys ----------------------------------------------------------------

int32_t KeyPitchFromFileName::KeyFromName(const std::u16string& name, const std::u16string& expression) {
  try {
    const std::wregex pattern(TranslateExpression(expression));
    const std::wstring subject = Wide(name);
    std::wsmatch match;
    if (!std::regex_search(subject, match, pattern)) return 60;
    // The marked group wins when it took part in the match; otherwise the whole match is parsed.
    // With the default expression "Piano F#3.wav" yields F#3, which is key 66.
    const std::wstring found = match.size() > 1 && match[1].matched ? match[1].str() : match[0].str();
    return ParseNoteNameText(std::u16string(found.begin(), found.end()));
  } catch (const std::regex_error&) {
    return 60;
  }
}

int32_t KeyPitchFromFileName::Assign(const ImportListItem& row, int32_t) {
  OsRegistryKey key;
  if (key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath(), false, kOsRegRead) != kOsRegOk) return 60;
  std::u16string expression;
  if (key.GetString(u"Orig. Key RegEx", &expression) != kOsRegOk || expression.empty())
    expression = kDefaultExpression;
  return KeyFromName(row.GetName(), expression);
}

int32_t KeyPitchDetect::NearestKey(float hz) {
  const auto& t = KeyFrequencies();
  const double f = hz;
  // Finds the first key not below f, so the nearest key is that one or the one before it. For 450
  // Hz this is key 70 (466.164), but 440 is closer, by 10 against 16.164, giving 69. For 0 Hz it
  // is key 21 (27.5), and the -1 stored at key 20 is nearer.
  const auto at = std::lower_bound(t.begin(), t.end(), f);
  if (at == t.end()) return 127;
  const auto k = static_cast<int32_t>(at - t.begin());
  if (*at == f || k == 0) return k;
  // The nearer neighbour, the higher on a tie.
  return f - t[k - 1] < t[k] - f ? k - 1 : k;
}

// Spreads the rows over 88 keys by a whole-number step: 10 rows step by 8, so key 28 follows 20.
// The inner maximum avoids a division by zero.
int32_t KeyNextAutoBalancePitch::Assign(const ImportListItem&, int32_t previous) {
  return std::min(previous + 88 / std::max(rows_, 1), 127);
}

int32_t KeyNextWhiteKeyPitch::Assign(const ImportListItem&, int32_t previous) {
  // A fresh assigner has no previous key: its first key is 0.
  if (previous < 0) return 0;
  return std::min(previous + kWhiteSteps[previous % 12], 127);
}

int32_t KeyNextChromaticPitch::Assign(const ImportListItem&, int32_t previous) {
  return std::min(std::max(previous, -1) + 1, 127);
}

OriginalKeyAssigner::OriginalKeyAssigner(int32_t type, int32_t rowCount) : rows_(rowCount) { SetStrategy(type); }

void OriginalKeyAssigner::SetStrategy(int32_t type) {
  // A new strategy starts without a previous key, so SetPrevious has to follow SetStrategy, as it
  // follows the constructor in AssignKeys.
  previous_ = -1;
  type_ = type;
  switch (type) {
    case kKeyFromSampleInfo: strategy_ = std::make_unique<KeyPitchFromSampleInfo>(); break;
    case kKeyFromFileName: strategy_ = std::make_unique<KeyPitchFromFileName>(); break;
    case kKeyFromPitch: strategy_ = std::make_unique<KeyPitchDetect>(); break;
    case kKeyAutoBalance: strategy_ = std::make_unique<KeyNextAutoBalancePitch>(rows_); break;
    case kKeyNextWhite: strategy_ = std::make_unique<KeyNextWhiteKeyPitch>(); break;
    default: strategy_ = std::make_unique<KeyNextChromaticPitch>(); break;
  }
}

void OriginalKeyAssigner::operator()(ImportListItem& row) {
  const int32_t key = strategy_->Assign(row, previous_);
  row.SetOriginalKey(key);
  // With -1 no key was found, and the sequence goes on from the last real key. The row still
  // receives the -1: an AcquisitionListItem ignores it, a SampleListItem clamps it to 0.
  if (key != -1) previous_ = key;
}

// --- key ranges -----------------------------------------------------------------------

bool AKeyStretcher::AllKeysEqual() const {
  for (size_t i = 1; i < rows_.size(); ++i)
    if (KeyOf(i) != KeyOf(0)) return false;
  return true;
}

void AKeyStretcher::Stretch(size_t i) { low_ = high_ = KeyOf(i); }

void AUpDownKeyStretcher::Stretch(size_t i) {
  const int32_t c = KeyOf(i);
  const bool same = AllKeysEqual();
  // The first row, a row below its predecessor and rows that all share one key reach down to the
  // lowest piano key.
  if (i == 0 || same || KeyOf(i - 1) > c) {
    low_ = kLowestPianoKey;
  } else {
    const int32_t d = KeyOf(i - 1);
    // Splits the gap so that this range starts right above the previous row's high key. Keys 60
    // and 64 give 60 + 2 = 62 and 64 - 2 + 1 = 63; keys 60 and 65 give 62 and 65 - 2 = 63. Without
    // the extra 1 for even distances the middle key would belong to both rows.
    low_ = c - (c - d) / 2 + ((c - d) % 2 == 0 ? 1 : 0);
  }
  if (i + 1 >= rows_.size() || same || KeyOf(i + 1) < c)
    high_ = kHighestPianoKey;
  else
    high_ = c + (KeyOf(i + 1) - c) / 2;
}

void AUpOnlyKeyStretcher::Stretch(size_t i) {
  // Fills the gap upwards: with keys 60 and 64 the first row covers 60..63 and the last one runs
  // to 108. ADownOnlyKeyStretcher mirrors this, giving 21..60 and 61..64.
  low_ = KeyOf(i);
  if (i + 1 < rows_.size() && !AllKeysEqual() && KeyOf(i + 1) >= KeyOf(i))
    high_ = KeyOf(i + 1) - 1;
  else
    high_ = kHighestPianoKey;
}

void ADownOnlyKeyStretcher::Stretch(size_t i) {
  high_ = KeyOf(i);
  if (i > 0 && !AllKeysEqual() && KeyOf(i - 1) <= KeyOf(i))
    low_ = KeyOf(i - 1) + 1;
  else
    low_ = kLowestPianoKey;
}

std::unique_ptr<AKeyStretcher> MakeKeyStretcher(const ImportSettings& settings, const ImportRows& rows) {
  // The stretcher keeps a reference to rows and reads the keys on every Stretch, so rows must
  // outlive it, hold no null row and have their final keys beforehand.
  switch (settings.keyStretchMode) {
    case 1: return std::make_unique<AUpDownKeyStretcher>(rows);
    case 2: return std::make_unique<AUpOnlyKeyStretcher>(rows);
    case 3: return std::make_unique<ADownOnlyKeyStretcher>(rows);
    default: return std::make_unique<AKeyStretcher>(rows);
  }
}

void AssignKeys(const ImportSettings& settings, ImportRows& rows) {
  if (settings.keyAssignmentMode == 0) return;
  const int32_t type = settings.keyAssignmentMode == 1 ? kKeyNextWhite : kKeyNextChromatic;
  int32_t start = settings.startKey;
  if (type == kKeyNextWhite) {
    // Moves a black start key up to the next white one. Adding 12 keeps the remainder within 0..11
    // for a negative start key.
    const int32_t inOctave = ((start % 12) + 12) % 12;
    if (inOctave == 1 || inOctave == 3 || inOctave == 6 || inOctave == 8 || inOctave == 10) ++start;
  }
  OriginalKeyAssigner assigner(type, static_cast<int32_t>(rows.size()));
  // One below the start, so that the first step lands on it. This holds for white keys too: start
  // 62 gives previous 61, whose step is 1, and start 60 gives 59, whose step is also 1.
  assigner.SetPrevious(std::min(start, 127) - 1);
  for (auto& row : rows)
    if (row) assigner(*row);
}

ImportLoop LoopOfMode(int32_t loopMode) {
  // From mode 2 up, each fraction has two modes, the odd one refining the loop start: 4 loops the
  // last third, 5 does the same with refinement.
  switch (loopMode) {
    case 1: return {1.0f, false};
    case 2: case 3: return {0.5f, loopMode == 3};
    case 4: case 5: return {0.33333334f, loopMode == 5};
    case 6: case 7: return {0.25f, loopMode == 7};
    case 8: case 9: return {0.125f, loopMode == 9};
    default: return {0.0f, false};
  }
}

// --- the batch ----------------------------------------------------------------------

bool BuildImportCommands(ImportSettings& settings, ImportRows& rows, SampleLoader& loader) {
  if (rows.empty()) return false;
  CorvelNexus* document = settings.document;
  const auto count = static_cast<int32_t>(rows.size());

  // Before any file is read: room for the largest sample and the bookkeeping.
  int64_t largest = 0;
  for (const auto& row : rows)
    if (row) largest = std::max(largest, row->GetSizeBytes());
  // Adds 4096 bytes for each row and for 1024 more blocks: 10 rows need 4,235,264 bytes on top of
  // the largest sample.
  const uint64_t needed = static_cast<uint64_t>(largest) + (static_cast<uint64_t>(count) + 1024) * 4096;
  if (gCorvelPlatform && gCorvelPlatform->GetAvailablePhysicalMemory() < needed) {
    CorvelDspShowMessage(kMsgImportNoMemory,
                         u"These samples cannot be imported.\nThere is not enough available memory to import these "
                         u"samples.\nTry enabling sample streaming or lowering the sample pre-roll time,\nor quit "
                         u"applications you do not need.");
    return false;
  }

  BankProbe probe(document);
  K7EngineLink* link = probe.Link();
  if (CorvelProgressClient* progress = link ? link->Progress() : nullptr) progress->SetText(kImportingText);
  CCorvelSampleList* samples = probe.Samples();
  CCorvelPresetList* presets = probe.Presets();
  if (!samples || !presets) return false;

  // The loader numbers the rows upwards from first, so the run has to be contiguous and its last
  // number has to fit the uint16_t sample numbers.
  const int32_t first = samples->FindFreeRun(count);
  if (first < 0 || first + count - 1 > 0xFFFF) return false;
  settings.usedSamples.clear();

  const ImportLoop loop = LoopOfMode(settings.loopMode);
  K7PostImportSettings keyDown{document, loop.fraction, loop.refine, false, settings.normalizeMode, 0.0f,
                               &ProcessImportedSampleWith};
  // The last row alone decides whether the second half of the list is treated as key-up samples;
  // those get no loop but a short fade-in.
  const bool keyUpRows = rows.back() && rows.back()->IsKeyUp();
  K7PostImportSettings keyUp{document, 0.0f, false, false, settings.normalizeMode, kKeyUpFadeSeconds,
                             &ProcessImportedSampleWith};

  CommandList list;
  if (!loader.BuildLoadCommands(rows, document, static_cast<uint16_t>(first), list, &settings.usedSamples, keyDown,
                                keyUpRows ? &keyUp : nullptr))
    return false;

  // The preset and its voices go in while the engine is still held away from
  // the bank, so that Undo deletes the preset there too: a channel playing it
  // then takes its preset from the bank again when the bank comes back,
  // instead of keeping the deleted one.
  std::unique_ptr<Command> closing;
  // Only the pointer moves, so the closing command keeps its tie to the opening one. A list that
  // ends in another command is left as it is.
  if (!list.empty() && dynamic_cast<K7LibPostLoadAudioCommand*>(list.back().get())) {
    closing = std::move(list.back());
    list.pop_back();
  }
  const int32_t preset = settings.createPreset ? presets->FindFreeIndexFrom(0) : -1;
  // The loop below looks up a sample number for each row, so the sizes must agree. If they do not,
  // or no preset number is free, the samples are imported without a preset.
  if (preset >= 0 && preset <= 0xFFFF && settings.usedSamples.size() == rows.size()) {
    const auto p = static_cast<uint16_t>(preset);
    settings.createdPresets.push_back(preset);
    list.push_back(std::make_unique<K7AddObjectCommand>(document, kTagPreset, p, settings.presetName));
    AssignKeys(settings, rows);
    std::unique_ptr<AKeyStretcher> stretcher = MakeKeyStretcher(settings, rows);
    const bool zoneMode = settings.oneVoiceManyZones && count >= 2;
    for (int32_t i = 0; i < count; ++i) {
      const ImportListItem& row = *rows[static_cast<size_t>(i)];
      const auto n = static_cast<uint16_t>(i);
      const int32_t sample = settings.usedSamples[static_cast<size_t>(i)];
      stretcher->Stretch(static_cast<size_t>(i));
      if (!zoneMode) {
        // The first row sets voice 0 without adding it, relying on the new preset to come with one
        // voice and one zone.
        if (i > 0) list.push_back(std::make_unique<K7AddVoiceCommand>(document, p));
        // One voice per row: the voice carries the key and velocity window, its zone 0 the sample
        // and original key. The counts 4 and 2 passed along must match the array lengths.
        const ParamRecord voice[] = {IntRecord(kVoiceKeyLow, stretcher->Low()),
                                     IntRecord(kVoiceKeyHigh, stretcher->High()),
                                     IntRecord(kVoiceVelocityLow, row.GetLowVelocity()),
                                     IntRecord(kVoiceVelocityHigh, row.GetHighVelocity())};
        list.push_back(std::make_unique<K7SetVoiceParametersCommand>(document, p, n, 4, nullptr, voice));
        const ParamRecord zone[] = {IntRecord(CCorvelSampleZone::kIdSampleIndex, sample),
                                    IntRecord(CCorvelSampleZone::kIdOriginalKey, row.GetOriginalKey())};
        list.push_back(std::make_unique<K7SetSampleZoneParametersCommand>(document, p, n, 0, 2, zone));
      } else {
        if (i > 0) list.push_back(std::make_unique<K7AddSampleZoneCommand>(document, p, 0));
        const ParamRecord zone[] = {IntRecord(CCorvelSampleZone::kIdSampleIndex, sample),
                                    IntRecord(CCorvelSampleZone::kIdOriginalKey, row.GetOriginalKey()),
                                    IntRecord(kZoneKeyLow, stretcher->Low()),
                                    IntRecord(kZoneKeyHigh, stretcher->High()),
                                    IntRecord(kZoneVelocityLow, row.GetLowVelocity()),
                                    IntRecord(kZoneVelocityHigh, row.GetHighVelocity())};
        list.push_back(std::make_unique<K7SetSampleZoneParametersCommand>(document, p, 0, n, 6, zone));
      }
    }
    if (keyUpRows) {
      // Zone mode derives the key-up voice from voice 0; voice mode makes the
      // second half of the voices key-up voices.
      Command* keyUpCommand = nullptr;
      if (settings.makeKeyUpCommand)
        keyUpCommand = settings.makeKeyUpCommand(document, p, zoneMode);
      else if (zoneMode)
        keyUpCommand = new TonegrabSplitVoiceCommand(document, p);
      else
        keyUpCommand = new TonegrabMultiVoiceKeyUpCommand(document, p);
      // The list takes ownership of what makeKeyUpCommand returns; a null answer adds nothing.
      if (keyUpCommand) list.push_back(std::unique_ptr<Command>(keyUpCommand));
    }
  }

  if (closing) list.push_back(std::move(closing));

  CommandProcessor* processor = settings.processor ? settings.processor : document;
  auto* batch = new NestedCommand(kLabelImport, list);
  // The batch is still owned here, so it is deleted when there is nowhere to submit it. From
  // Submit on it is not touched again, whatever the answer.
  if (!processor) {
    delete batch;
    return false;
  }
  if (!processor->Submit(batch, true)) return false;
  if (settings.imported) settings.imported();
  return true;
}

// --- finishing an imported sample ---------------------------------------------------

bool ProcessImportedSample(CorvelNexus*, int32_t sampleNumber, float loopFraction, bool refineLoopStart,
                           bool compressLoop, int32_t normalizeMode, float fadeInSeconds) {
  CorvelDspSampleAgent* agent = CorvelDspAgent();
  if (!agent) return false;
  // All work happens on a copy, so each early return before StoreSample leaves the bank sample as
  // it was.
  std::unique_ptr<CCorvelEditSample> edit(agent->EditSampleCopy(sampleNumber));
  if (!edit || edit->GetFrameCount() < 1) return false;
  const int32_t length = edit->GetFrameCount();
  const int32_t channels = edit->IsStereo() ? 2 : 1;
  float* left = edit->GetLeftFloats();
  float* right = channels == 2 ? edit->GetRightFloats() : nullptr;
  if (!left || (channels == 2 && !right)) return false;
  if (loopFraction >= 1.0f) refineLoopStart = false;

  if (normalizeMode == 1) {
    for (float* p : {left, right})
      if (p) {
        NormalizeMono(p, length);
        for (int32_t i = 0; i < length; ++i) p[i] = DspClip(p[i]);
      }
  } else if (normalizeMode == 2) {
    if (right)
      NormalizeStereoTogether(left, right, length, kNormalPeak);
    else
      NormalizeMono(left, length);
  }

  // At 44100 Hz, 0.003 s gives 132 frames: frame 0 becomes silent, frame 131 is scaled by 131/132
  // and frame 132 is untouched. A sample no longer than the fade is left without one.
  const auto fade = static_cast<int32_t>(static_cast<float>(edit->GetRate()) * fadeInSeconds);
  if (fade > 0 && fade < length && loopFraction <= kFadeInLoopLimit)
    for (float* p : {left, right})
      if (p)
        for (int32_t i = 0; i < fade; ++i) p[i] *= static_cast<float>(i) / static_cast<float>(fade);

  edit->loopInRelease = 1;
  if (loopFraction > 0.0f) {
    const int32_t last = length - 1;
    // 44100 frames with fraction 0.25 loop from 33075 to 44099. The clamp keeps the start on a
    // real frame when the fraction exceeds 1 or is so small that the product rounds to the length.
    int32_t start = std::clamp(static_cast<int32_t>((1.0f - loopFraction) * static_cast<float>(length)), 0, last);
    edit->loopMode = 1;
    edit->SetLoop(start, last);
    if (refineLoopStart) {
      CAutoCorrelator search;
      const int32_t found = search.FindLoopStart(*edit, 0);
      // An answer outside the sample, or on its last frame, keeps the start computed from the
      // fraction.
      if (found >= 0 && found < last) {
        start = found;
        edit->SetLoop(start, last);
      }
    }
    // A loop too short for the kernel stays as it is.
    CorvelDspLoopProcess::ProcessLoop(*edit, length, 0, compressLoop, false, refineLoopStart ? (last - start) / 2 : 0,
                                      true);
  }

  CCorvelSample* plain = edit->CloneAsPlainSample();
  if (!plain) return false;
  return agent->StoreSample(plain, sampleNumber);
}

bool ProcessImportedSampleWith(CorvelNexus* owner, int32_t slot, const K7PostImportSettings& settings) {
  return ProcessImportedSample(owner, slot, settings.loopFraction, settings.refineLoopStart, settings.compressLoop,
                               settings.normalizeMode, settings.fadeInSeconds);
}
