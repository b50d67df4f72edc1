#include "engine/mod/CorvelRoutingTables.h"

namespace {

using namespace CorvelRoutingTables;

constexpr float kKeyOffset = 60.0f / 127.0f;
constexpr float kVelocityOffset = 90.0f / 127.0f;
constexpr float kBipolar = 0.5f;    // the "~" variants
constexpr float kInverted = 1.0f;   // the "<" variants
constexpr float kUnipolar = -0.5f;  // LFO "+" and the clocks read output + 0.5

constexpr int kControllerLetters = 16;

struct Tables {
  CorvelSourceEntry voiceSources[kSourceCount];
  CorvelSourceEntry presetSources[kPresetSourceEntries];
  CorvelDestinationEntry voiceDestinations[kDestinationCount];
  CorvelDestinationEntry presetDestinations[kPresetDestinationEntries];

  Tables() {
    FillChannelSources(voiceSources);
    FillChannelSources(presetSources);
    FillVoiceSources();
    FillVoiceDestinations();
    FillPresetDestinations();
  }

  static void Put(CorvelSourceEntry* t, int id, int slot, const char* name, float offset = 0) {
    t[id].slot = static_cast<int16_t>(slot);
    t[id].offset = offset;
    t[id].name = name;
  }
  static void Put(CorvelDestinationEntry* t, int id, int slot, const char* name) {
    t[id].slot = static_cast<int16_t>(slot);
    t[id].name = name;
  }

  // The ids that a voice and a preset both read from the channel.
  template <int N>
  static void FillChannelSources(CorvelSourceEntry (&t)[N]) {
    static const char* const kLetters[kControllerLetters] = {
        "MIDI A", "MIDI B", "MIDI C", "MIDI D", "MIDI E", "MIDI F", "MIDI G", "MIDI H",
        "MIDI I", "MIDI J", "MIDI K", "MIDI L", "MIDI M", "MIDI N", "MIDI O", "MIDI P"};
    auto letter = [&](int id, int k) { Put(t, id, kSrcControllerFirst + k, kLetters[k]); };
    Put(t, 16, kSrcPitchWheel, "Pitch Wheel");
    Put(t, 17, kSrcModWheel, "Mod Wheel");
    Put(t, 18, kSrcPressure, "Pressure");
    Put(t, 19, kSrcPedal, "Pedal");
    letter(20, 0);
    letter(21, 1);
    Put(t, 22, kSrcFootswitchFirst + 0, "Footswitch 1");
    Put(t, 23, kSrcFootswitchFirst + 1, "Footswitch 2");
    Put(t, 24, kSrcFlipFlopFirst + 0, "F'switch 1 FF");
    Put(t, 25, kSrcFlipFlopFirst + 1, "F'switch 2 FF");
    Put(t, 26, kSrcVolume, "MIDI Volume");
    Put(t, 27, kSrcPan, "MIDI Pan");
    Put(t, 28, kSrcExpression, "Expression");
    for (int k = 0; k < 6; ++k) letter(32 + k, 2 + k);  // C..H
    Put(t, 38, kSrcFootswitchFirst + 2, "T'switch");
    Put(t, 39, kSrcFlipFlopFirst + 2, "T'switch FF");
    for (int k = 0; k < 8; ++k) letter(40 + k, 8 + k);  // I..P
    Put(t, 128, kSrcChannelLag1, "Chan. Lag 1");
    Put(t, 129, kSrcChannelRamp, "Chan. Ramp");
    Put(t, 130, kSrcChannelLag2, "Chan. Lag 2");
    Put(t, 160, kSrcDCOffset, "DC Offset");
  }

  void FillVoiceSources() {
    CorvelSourceEntry* t = voiceSources;
    auto mod = [](int kind) { return kSrcModulatorFirst + kind; };
    Put(t, 4, kSrcXfadeRandom, "Xfade Random");
    Put(t, 8, kSrcKey, "Key +");
    Put(t, 9, kSrcKey, "Key ~", kKeyOffset);
    Put(t, 10, kSrcVelocity, "Velocity +");
    Put(t, 11, kSrcVelocity, "Velocity ~", kVelocityOffset);
    Put(t, 12, kSrcVelocity, "Velocity <", kInverted);
    Put(t, 13, kSrcReleaseVelocity, "Release Vel");
    Put(t, 14, kSrcGate, "Gate");
    Put(t, 48, kSrcKeyGlide, "Key Glide");
    Put(t, 49, kSrcKeyCCWindow, "Key CC Win");
    static const char* const kEnvNames[3][3] = {{"Amp Env +", "Amp Env ~", "Amp Env <"},
                                                {"Filter Env +", "Filter Env ~", "Filter Env <"},
                                                {"Aux Env +", "Aux Env ~", "Aux Env <"}};
    for (int e = 0; e < 3; ++e) {
      Put(t, 72 + 8 * e, mod(e), kEnvNames[e][0]);
      Put(t, 73 + 8 * e, mod(e), kEnvNames[e][1], kBipolar);
      Put(t, 74 + 8 * e, mod(e), kEnvNames[e][2], kInverted);
    }
    Put(t, 96, mod(3), "LFO 1 ~");
    Put(t, 97, mod(3), "LFO 1 +", kUnipolar);
    Put(t, 98, mod(15), "White Noise");
    Put(t, 99, mod(16), "Pink Noise");
    Put(t, 100, kSrcKeyRandomFirst + 0, "Key Random 1");
    Put(t, 101, kSrcKeyRandomFirst + 1, "Key Random 2");
    Put(t, 104, mod(4), "LFO 2 ~");
    Put(t, 105, mod(4), "LFO 2 +", kUnipolar);
    Put(t, 106, kSrcLagInputFirst + 0, "Lag 1 In");
    Put(t, 107, mod(5), "Lag 1");
    Put(t, 108, kSrcLagInputFirst + 1, "Lag 2 In");
    Put(t, 109, mod(6), "Lag 2");
    Put(t, 131, kSrcKeyTimer, "Poly Key Timer");
    // Clock kinds run 7 (8x whole note) .. 14 (sixteenth); the ids list them
    // from the 2x whole note down, then the two longest.
    Put(t, 144, mod(9), "Clk 2X Whole Note", kUnipolar);
    Put(t, 145, mod(10), "Clk Whole Note", kUnipolar);
    Put(t, 146, mod(11), "Clk Half Note", kUnipolar);
    Put(t, 147, mod(12), "Clk Quarter Note", kUnipolar);
    Put(t, 148, mod(13), "Clk 8th Note", kUnipolar);
    Put(t, 149, mod(14), "Clk 16th Note", kUnipolar);
    Put(t, 150, mod(8), "Clk 4X Whole Note", kUnipolar);
    Put(t, 151, mod(7), "Clk 8X Whole Note", kUnipolar);
    Put(t, 161, kSrcSummingAmp, "Summing Amp");
    static const char* const kUtility[6] = {"Switch", "Absolute Value", "Diode", "Flip-flop", "Quantizer", "Gain 4X"};
    for (int u = 0; u < 6; ++u) Put(t, 162 + u, mod(17 + u), kUtility[u]);
    static const char* const kFuncGen[3][5] = {
        {"Func Gen 1 +", "Func Gen 1 ~", "Func Gen 1 <", "Func Gen 1 Trigger", "Func Gen 1 Gate"},
        {"Func Gen 2 +", "Func Gen 2 ~", "Func Gen 2 <", "Func Gen 2 Trigger", "Func Gen 2 Gate"},
        {"Func Gen 3 +", "Func Gen 3 ~", "Func Gen 3 <", "Func Gen 3 Trigger", "Func Gen 3 Gate"}};
    for (int g = 0; g < 3; ++g) {
      const int id = 208 + 5 * g;
      Put(t, id, mod(23 + g), kFuncGen[g][0]);
      Put(t, id + 1, mod(23 + g), kFuncGen[g][1], kBipolar);
      Put(t, id + 2, mod(23 + g), kFuncGen[g][2], kInverted);
      Put(t, id + 3, kSrcFuncGenTriggerFirst + g, kFuncGen[g][3]);
      Put(t, id + 4, kSrcFuncGenGateFirst + g, kFuncGen[g][4]);
    }
  }

  void FillVoiceDestinations() {
    CorvelDestinationEntry* t = voiceDestinations;
    Put(t, 8, kDstKeySustain, "Key Sustain");
    Put(t, 10, kDstNothing, nullptr);
    Put(t, 12, kDstNothing, nullptr);
    Put(t, 16, kDstLoopSelectContinuous, "Loop Select (Continuous)");
    Put(t, 17, kDstLoopSelectJump, "Loop Select (Jump)");
    Put(t, 47, kDstFinePitch, "Fine Pitch");
    Put(t, 48, kDstPitch, "Pitch");
    Put(t, 49, kDstGlideRate, "Glide Rate");
    Put(t, 50, kDstChorusAmount, "Chorus Amt");
    Put(t, 51, kDstChorusInitialItd, "'Chorus Initial ITD");
    Put(t, 52, kDstSampleStart, "'Sample Start");
    Put(t, 53, kDstSampleLoop, "Sample Loop");
    Put(t, 54, kDstSampleRetriggerMinus, "Sample Retrigger (-)");
    Put(t, 55, kDstOscSpeed, "Osc Speed");
    Put(t, 56, kDstFilterFrequency, "Filter Frequency");
    Put(t, 57, kDstFilterResonance, "'Filter Resonance");
    Put(t, 58, kDstRealtimeResonance, "Realtime Resonance");
    Put(t, 59, kDstSampleRetriggerPlus, "Sample Retrigger (+)");
    Put(t, 64, kDstMainVolume, "Amp Volume");
    Put(t, 65, kDstPan, "Amp Pan");
    Put(t, 66, kDstCrossfade, "Amp Crossfade");
    static const char* const kSends[4] = {"Send Main", "Send Aux 1", "Send Aux 2", "Send Aux 3"};
    for (int s = 0; s < 4; ++s) Put(t, 68 + s, kDstSendFirst + s, kSends[s]);
    static const char* const kEnv[3][6] = {
        {"Amp Env Rates", "Amp Env Attack", "Amp Env Decay", "Amp Env Release", "Amp Env Sustain", nullptr},
        {"Filter Env Rates", "Filter Env Attack", "Filter Env Decay", "Filter Env Release", "Filter Env Sustain",
         "Filter Env Trigger"},
        {"Aux Env Rates", "Aux Env Attack", "Aux Env Decay", "Aux Env Release", "Aux Env Sustain",
         "Aux Env Trigger"}};
    for (int e = 0; e < 3; ++e) {
      for (int k = 0; k < 5; ++k) Put(t, 72 + 8 * e + k, kDstEnvelopeFirst + kEnvelopeInputs * e + k, kEnv[e][k]);
      if (e > 0) Put(t, 78 + 8 * e, kDstEnvelopeFirst + kEnvelopeInputs * e + 5, kEnv[e][5]);
    }
    Put(t, 96, kDstLfoFrequencyFirst + 0, "LFO 1 Frequency");
    Put(t, 97, kDstLfoTriggerFirst + 0, "LFO 1 Trigger");
    Put(t, 104, kDstLfoFrequencyFirst + 1, "LFO 2 Frequency");
    Put(t, 105, kDstLfoTriggerFirst + 1, "LFO 2 Trigger");
    Put(t, 106, kDstLagInputFirst + 0, "Lag 1 In");
    Put(t, 108, kDstLagInputFirst + 1, "Lag 2 In");
    Put(t, 109, kDstLagRateFirst + 0, "Lag 1 Rate");
    Put(t, 110, kDstLagRateFirst + 1, "Lag 2 Rate");
    static const char* const kFuncGen[3][4] = {
        {"Func Gen 1 Rate", "Func Gen 1 Retrigger", "Func Gen 1 Length", "Func Gen 1 Direction"},
        {"Func Gen 2 Rate", "Func Gen 2 Retrigger", "Func Gen 2 Length", "Func Gen 2 Direction"},
        {"Func Gen 3 Rate", "Func Gen 3 Retrigger", "Func Gen 3 Length", "Func Gen 3 Direction"}};
    for (int g = 0; g < 3; ++g)
      for (int k = 0; k < kFuncGenInputs; ++k)
        Put(t, 112 + 5 * g + k, kDstFuncGenFirst + kFuncGenInputs * g + k, kFuncGen[g][k]);
    Put(t, 132, kDstKeyTimerRate, "Key Timer Rate");
    Put(t, 144, kDstWetDry, "Wet/Dry Mix");
    Put(t, 161, kDstSummingAmp, "Summing Amp");
    static const char* const kUtility[6] = {"Switch", "Absolute Value", "Diode", "Flip-flop", "Quantizer", "Gain 4X"};
    for (int u = 0; u < 6; ++u) Put(t, 162 + u, kDstUtilityFirst + u, kUtility[u]);
    static const char* const kCords[kVoiceUserCords] = {
        "Cord 01 Amt", "Cord 02 Amt", "Cord 03 Amt", "Cord 04 Amt", "Cord 05 Amt", "Cord 06 Amt",
        "Cord 07 Amt", "Cord 08 Amt", "Cord 09 Amt", "Cord 10 Amt", "Cord 11 Amt", "Cord 12 Amt",
        "Cord 13 Amt", "Cord 14 Amt", "Cord 15 Amt", "Cord 16 Amt", "Cord 17 Amt", "Cord 18 Amt",
        "Cord 19 Amt", "Cord 20 Amt", "Cord 21 Amt", "Cord 22 Amt", "Cord 23 Amt", "Cord 24 Amt",
        "Cord 25 Amt", "Cord 26 Amt", "Cord 27 Amt", "Cord 28 Amt", "Cord 29 Amt", "Cord 30 Amt",
        "Cord 31 Amt", "Cord 32 Amt", "Cord 33 Amt", "Cord 34 Amt", "Cord 35 Amt", "Cord 36 Amt"};
    for (int c = 0; c < kVoiceUserCords; ++c) Put(t, 168 + c, kDstCordAmountFirst + c, kCords[c]);
  }

  void FillPresetDestinations() {
    CorvelDestinationEntry* t = presetDestinations;
    static const char* const kSends[4] = {"Post-FX Main Send", "Post-FX Aux 1 Send", "Post-FX Aux 2 Send",
                                          "Post-FX Aux 3 Send"};
    for (int s = 0; s < 4; ++s) Put(t, 68 + s, kPDstSendFirst + s, kSends[s]);
    Put(t, 128, kPDstChannelLag1In, "Chan. Lag 1 In");
    Put(t, 129, kPDstChannelLag1Rate, "Chan. Lag 1 Amt");
    Put(t, 131, kPDstChannelRampRate, "Chan. Ramp Rate");
    Put(t, 133, kPDstChannelLag2In, "Chan. Lag 2 In");
    Put(t, 134, kPDstChannelLag2Rate, "Chan. Lag 2 Amt");
    static const char* const kFx[8] = {"FX A Mod 1 (unused)", "FX A Mod 2 (unused)", "FX A Mod 3 (unused)",
                                       "FX A Mod 4 (unused)", "FX B Mod 1 (unused)", "FX B Mod 2 (unused)",
                                       "FX B Mod 3 (unused)", "FX B Mod 4 (unused)"};
    for (int k = 0; k < 4; ++k) {
      Put(t, 140 + k, kPDstEffectModFirst + k, kFx[k]);
      Put(t, 156 + k, kPDstEffectModFirst + 4 + k, kFx[4 + k]);
    }
  }
};

// Built before main, so the audio thread only ever reads it.
const Tables gTables;
const Tables& TheTables() { return gTables; }

const CorvelSourceEntry kNoSource{};
const CorvelDestinationEntry kNoDestination{};

}  // namespace

namespace CorvelRoutingTables {

const CorvelSourceEntry& VoiceSource(int id) {
  return id >= 0 && id < kSourceCount ? TheTables().voiceSources[id] : kNoSource;
}

const CorvelSourceEntry& PresetSource(int id) {
  return id >= 0 && id < kPresetSourceEntries ? TheTables().presetSources[id] : kNoSource;
}

CorvelDestinationEntry VoiceDestination(int id, int sourceId) {
  if (id < 0 || id >= kDestinationCount) return kNoDestination;
  CorvelDestinationEntry e = TheTables().voiceDestinations[id];
  if (e.slot == kDstMainVolume) {
    if (sourceId >= 16 && sourceId <= 47) e.slot = kDstControllerVolume;
    else if (sourceId >= 106 && sourceId <= 131) e.slot = kDstLagVolume;
  }
  return e;
}

const CorvelDestinationEntry& PresetDestination(int id) {
  return id >= 0 && id < kPresetDestinationEntries ? TheTables().presetDestinations[id] : kNoDestination;
}

bool SourceIsDestination(int slot) {
  return slot == kSrcLagInputFirst || slot == kSrcLagInputFirst + 1 || slot == kSrcSummingAmp;
}

}  // namespace CorvelRoutingTables
