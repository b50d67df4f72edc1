#pragma once
// The binary interface between the host and an effect library. Every effect
// library exports exactly two C functions, DataFactory and RTFactory; the host
// knows the effect only through the two abstract bases and the records below.
// The records cross a shared-library boundary, so their layout is fixed and
// checked at compile time; nothing here may call outside the C run time.
#include <cstddef>
#include <cstdint>

// Parameter kinds (FxParamInfo::kind).
enum FxParamKind : int32_t {
  kFxKindTrigger = 2,     // momentary action, no stored value
  kFxKindContinuous = 3,  // float in [min, max]
  kFxKindList = 5,        // int entry index 0 .. max, names from GetEnumName
  kFxKindRate = 10,       // float rate in Hz, shown with a rate control
};

// Value types (FxValue::type, FxParamInfo::valueType). 1 and 3 are reserved.
enum FxValueType : int32_t {
  kFxValueNone = 0,
  kFxValueFloat = 2,
  kFxValueInt = 4,
};

constexpr int kFxTextUnits = 128;  // every text field: 127 characters and a NUL

// Four bytes read as the value type says.
union FxScalar {
  float f;
  int32_t i;
};
static_assert(sizeof(FxScalar) == 4);

// One parameter value: its type code, then its 32 bits.
struct FxValue {
  int32_t type;
  FxScalar value;

  static FxValue Float(float f) {
    FxValue v;
    v.type = kFxValueFloat;
    v.value.f = f;
    return v;
  }
  static FxValue Int(int32_t i) {
    FxValue v;
    v.type = kFxValueInt;
    v.value.i = i;
    return v;
  }
  static FxValue None() {
    FxValue v;
    v.type = kFxValueNone;
    v.value.i = 0;
    return v;
  }
};
static_assert(sizeof(FxValue) == 8);

// The effect's identity. id is the GUID in its in-memory layout (Data1 as 4
// little-endian bytes, Data2 and Data3 as 2 each, then Data4); stored banks name
// the effect type by the CRC-32 of these 16 bytes.
struct FxInfo {
  char16_t name[kFxTextUnits];
  uint8_t id[16];
  int32_t hasMixParam;
  int32_t mixParamIndex;
};
static_assert(sizeof(FxInfo) == 280);
static_assert(offsetof(FxInfo, id) == 256);
static_assert(offsetof(FxInfo, hasMixParam) == 272);
static_assert(offsetof(FxInfo, mixParamIndex) == 276);

// One parameter's description. min, max, step and defaultValue are floats when
// valueType is kFxValueFloat and int32 otherwise.
struct FxParamInfo {
  int32_t index;
  char16_t name[kFxTextUnits];
  char16_t units[kFxTextUnits];
  int32_t kind;
  int32_t valueType;
  FxScalar min;
  FxScalar max;
  FxScalar step;
  FxScalar defaultValue;
  char16_t description[kFxTextUnits];
};
static_assert(sizeof(FxParamInfo) == 796);
static_assert(offsetof(FxParamInfo, units) == 260);
static_assert(offsetof(FxParamInfo, kind) == 516);
static_assert(offsetof(FxParamInfo, min) == 524);
static_assert(offsetof(FxParamInfo, defaultValue) == 536);
static_assert(offsetof(FxParamInfo, description) == 540);

// Copies a NUL-terminated UTF-16 text into a 128-unit field: at most 127
// characters, and the NUL always lands, also when the text was cut.
inline void FxCopyText(char16_t* out, const char16_t* text) {
  int n = 0;
  if (text)
    for (; n < kFxTextUnits - 1 && text[n]; ++n) out[n] = text[n];
  out[n] = 0;
}

// The descriptor: names the effect, describes and holds its parameter settings,
// saves and restores them as one opaque block. The slot order of the virtual
// operations is part of the binary interface; do not reorder.
class CFxData {
 public:
  virtual ~CFxData() {}
  virtual void GetInfo(FxInfo* /*info*/) {}
  virtual void GetParamCount(int* /*count*/) {}
  // Allocates a copy of the settings block, stores its address and returns its
  // size; the caller frees it with FreeState of a descriptor of the same library.
  virtual int GetState(void** /*block*/) { return 0; }
  virtual void FreeState(void* /*block*/) {}
  // Takes the block only when its size is exactly the settings block's size.
  virtual void SetState(const void* /*data*/, int /*size*/) {}
  virtual void GetParamInfo(int /*index*/, FxParamInfo* /*info*/) {}
  virtual void GetEnumCount(int /*index*/, int* /*count*/) {}
  virtual void GetEnumName(int /*index*/, int /*entry*/, char16_t* /*name*/) {}
  virtual void GetValue(int /*index*/, FxValue* /*value*/) {}
  virtual void SetValue(int /*index*/, FxValue /*value*/) {}
  virtual void GetQuickParamCount(int* count) { *count = 0; }
  virtual void GetQuickParamName(int /*index*/, char16_t* name) { name[0] = 0; }
};

// What the host offers a running processor: tempo and the values of the
// modulation sources that drive quick parameters.
class CvFxRTMaster {
 public:
  virtual ~CvFxRTMaster() {}
  virtual float GetTempo() = 0;
  virtual int GetSourceCount() = 0;
  virtual float GetSourceValue(int source) = 0;
  virtual void Freeze() = 0;
};

// The real-time processor bound to one descriptor. Process, ParamChanged and
// Reset never run at the same time for one processor; none of them allocates,
// locks or makes a system call.
class CFxRT {
 public:
  CFxRT(CvFxRTMaster* host_, CFxData* data_, int sampleRate_, int blockFrames_)
      : host(host_), data(data_), sampleRate(sampleRate_), blockFrames(blockFrames_) {}
  virtual ~CFxRT() {}
  // blockFrames interleaved stereo frames, processed in place.
  virtual void Process(float* /*frames*/) {}
  virtual void ParamChanged(int /*index*/) {}
  virtual void Reset() {}
  virtual int QueryReserved1() { return 2000; }
  virtual int QueryReserved2() { return 0; }

  CvFxRTMaster* host;
  CFxData* data;
  int32_t sampleRate;
  int32_t blockFrames;
};

// The two exports of an effect library, looked up by these names.
using DataFactoryProc = CFxData* (*)();
using RTFactoryProc = CFxRT* (*)(CFxData* data, CvFxRTMaster* host, int sampleRate,
                                 int blockFrames, bool* ok);
inline constexpr const char* kFxDataFactoryName = "DataFactory";
inline constexpr const char* kFxRTFactoryName = "RTFactory";
