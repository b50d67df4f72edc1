#pragma once
// The VST 2.4 binary interface as the instrument and its test host use it:
// the effect record a host receives, the entry points it calls, the host
// callback, events and time information, and the numbers both sides agree
// on. Written for this program; only what the instrument needs is named.
#include <cstdint>

struct OsVstEffect;

using OsVstHostCallback = intptr_t (*)(OsVstEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                       void* ptr, float opt);
using OsVstDispatcherProc = intptr_t (*)(OsVstEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                         void* ptr, float opt);
using OsVstProcessProc = void (*)(OsVstEffect* effect, float** inputs, float** outputs, int32_t frames);
using OsVstProcessDoubleProc = void (*)(OsVstEffect* effect, double** inputs, double** outputs, int32_t frames);
using OsVstSetParameterProc = void (*)(OsVstEffect* effect, int32_t index, float value);
using OsVstGetParameterProc = float (*)(OsVstEffect* effect, int32_t index);

// Four characters as one number, the first in the highest byte.
constexpr int32_t OsVstFourCC(char a, char b, char c, char d) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
                              static_cast<uint32_t>(static_cast<uint8_t>(d)));
}
constexpr int32_t kOsVstMagic = OsVstFourCC('V', 's', 't', 'P');
static_assert(kOsVstMagic == 0x56737450);

// The record the entry point hands to the host (the host's name for it is AEffect).
struct OsVstEffect {
  int32_t magic;
  OsVstDispatcherProc dispatcher;
  OsVstProcessProc process;  // the accumulating form, no longer used
  OsVstSetParameterProc setParameter;
  OsVstGetParameterProc getParameter;
  int32_t numPrograms;
  int32_t numParams;
  int32_t numInputs;
  int32_t numOutputs;
  int32_t flags;
  intptr_t reserved1;
  intptr_t reserved2;
  int32_t initialDelay;
  int32_t realQualities;
  int32_t offQualities;
  float ioRatio;
  void* object;  // the plug-in's own object
  void* user;    // the host's
  int32_t uniqueID;
  int32_t version;
  OsVstProcessProc processReplacing;
  OsVstProcessDoubleProc processDoubleReplacing;
  char future[56];
};

enum OsVstEffectFlags : int32_t {
  kOsVstFlagHasEditor = 1 << 0,
  kOsVstFlagCanReplacing = 1 << 4,
  kOsVstFlagProgramChunks = 1 << 5,
  kOsVstFlagIsSynth = 1 << 8,
  kOsVstFlagNoSoundInStop = 1 << 9,
  kOsVstFlagCanDoubleReplacing = 1 << 12,
};

// Dispatcher opcodes.
enum OsVstOpcode : int32_t {
  kOsVstOpen = 0,
  kOsVstClose = 1,
  kOsVstSetProgram = 2,
  kOsVstGetProgram = 3,
  kOsVstSetProgramName = 4,
  kOsVstGetProgramName = 5,
  kOsVstGetParamLabel = 6,
  kOsVstGetParamDisplay = 7,
  kOsVstGetParamName = 8,
  kOsVstSetSampleRate = 10,
  kOsVstSetBlockSize = 11,
  kOsVstMainsChanged = 12,  // value 0 suspend, 1 resume
  kOsVstEditGetRect = 13,
  kOsVstEditOpen = 14,
  kOsVstEditClose = 15,
  kOsVstEditIdle = 19,
  kOsVstGetChunk = 23,
  kOsVstSetChunk = 24,
  kOsVstProcessEvents = 25,
  kOsVstCanBeAutomated = 26,
  kOsVstGetProgramNameIndexed = 29,
  kOsVstGetOutputProperties = 34,
  kOsVstGetPlugCategory = 35,
  kOsVstGetEffectName = 45,
  kOsVstGetVendorString = 47,
  kOsVstGetProductString = 48,
  kOsVstGetVendorVersion = 49,
  kOsVstCanDo = 51,
  kOsVstGetVstVersion = 58,
  kOsVstGetMidiProgramName = 62,
  kOsVstGetCurrentMidiProgram = 63,
  kOsVstHasMidiProgramsChanged = 65,
};

// Host callback opcodes.
enum OsVstHostOpcode : int32_t {
  kOsVstHostAutomate = 0,
  kOsVstHostVersion = 1,
  kOsVstHostWantMidi = 6,
  kOsVstHostGetTime = 7,
  kOsVstHostGetCurrentProcessLevel = 23,
  kOsVstHostGetProductString = 33,
};

constexpr int32_t kOsVstVersion = 2400;
constexpr int32_t kOsVstCategorySynth = 2;
constexpr int32_t kOsVstProcessLevelOffline = 4;

// Text sizes the interface fixes, terminator included.
constexpr int kOsVstProgramNameBytes = 24 + 1;
constexpr int kOsVstParamTextBytes = 8 + 1;
constexpr int kOsVstEffectNameBytes = 32 + 1;
constexpr int kOsVstVendorBytes = 64 + 1;
constexpr int kOsVstProductBytes = 64 + 1;

// Events (processEvents).
enum OsVstEventType : int32_t { kOsVstMidiType = 1, kOsVstSysExType = 6 };

struct OsVstEvent {
  int32_t type;
  int32_t byteSize;
  int32_t deltaFrames;
  int32_t flags;
  char data[16];
};

struct OsVstMidiEvent {
  int32_t type;
  int32_t byteSize;
  int32_t deltaFrames;
  int32_t flags;
  int32_t noteLength;
  int32_t noteOffset;
  char midiData[4];
  char detune;
  char noteOffVelocity;
  char reserved1;
  char reserved2;
};
static_assert(sizeof(OsVstMidiEvent) == 32);

// The list the host passes; events[] really holds numEvents pointers.
struct OsVstEvents {
  int32_t numEvents;
  intptr_t reserved;
  OsVstEvent* events[2];
};

// Time information (host callback 7).
enum OsVstTimeFlags : int32_t {
  kOsVstTransportChanged = 1,
  kOsVstTransportPlaying = 1 << 1,
  kOsVstTransportCycleActive = 1 << 2,
  kOsVstTransportRecording = 1 << 3,
  kOsVstNanosValid = 1 << 8,
  kOsVstPpqPosValid = 1 << 9,
  kOsVstTempoValid = 1 << 10,
  kOsVstBarsValid = 1 << 11,
};

struct OsVstTimeInfo {
  double samplePos;
  double sampleRate;
  double nanoSeconds;
  double ppqPos;
  double tempo;
  double barStartPos;
  double cycleStartPos;
  double cycleEndPos;
  int32_t timeSigNumerator;
  int32_t timeSigDenominator;
  int32_t smpteOffset;
  int32_t smpteFrameRate;
  int32_t samplesToNextClock;
  int32_t flags;
};

// Output pin properties (opcode 34).
// The editor's rectangle in pixels, as the host reads it (its name for it is ERect).
struct OsVstRect {
  int16_t top, left, bottom, right;
};

enum OsVstPinFlags : int32_t { kOsVstPinIsActive = 1, kOsVstPinIsStereo = 2, kOsVstPinUseSpeaker = 4 };

struct OsVstPinProperties {
  char label[64];
  int32_t flags;
  int32_t arrangementType;
  char shortLabel[8];
  char future[48];
};

// MIDI program names (opcodes 62 and 63).
struct OsVstMidiProgramName {
  int32_t thisProgramIndex;
  char name[64];
  char midiProgram;
  char midiBankMsb;
  char midiBankLsb;
  char reserved;
  int32_t parentCategoryIndex;
  int32_t flags;
};

// The entry point every instance comes from.
using OsVstEntryProc = OsVstEffect* (*)(OsVstHostCallback host);
