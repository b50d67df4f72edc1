#pragma once
// Lookup tables that turn times, rates, curves and laws into per-block values.
// A set is built for one sample rate and block size outside the audio thread and
// is read-only afterwards; the audio thread only indexes it.
#include <cstdint>

// A table of count values of type T (double or float; both are instantiated
// in the table sources), zeroed on creation from the platform's aligned memory.
template <typename T>
class CCorvelValueTable {
 public:
  explicit CCorvelValueTable(int count, bool wrap = false);
  virtual ~CCorvelValueTable();
  CCorvelValueTable(const CCorvelValueTable&) = delete;
  CCorvelValueTable& operator=(const CCorvelValueTable&) = delete;

  // Position 0..1 over the whole table, linear between entries, the ends held.
  T Lookup(double x) const;
  // Entry by index, clamped to the table.
  T At(int i) const { return data[i < 0 ? 0 : (i > last ? last : i)]; }

  int32_t count;
  int32_t last;
  int32_t half;
  int32_t halfMinus1;
  bool wrap;
  T* data;
};

class CCorvelDoubleTable : public CCorvelValueTable<double> {
 public:
  explicit CCorvelDoubleTable(int count, bool wrap = false) : CCorvelValueTable(count, wrap), indexScale(count - 1) {}
  double indexScale;
};

class CCorvelFloatTable : public CCorvelValueTable<float> {
 public:
  using CCorvelValueTable::CCorvelValueTable;
};

// d: block duration in seconds.
class CCorvelEnvelopeTable : public CCorvelDoubleTable {
 public:
  explicit CCorvelEnvelopeTable(double d);
};
class CCorvelTrapWinTable : public CCorvelDoubleTable {
 public:
  CCorvelTrapWinTable();
};
class CCorvelLFOTable : public CCorvelDoubleTable {
 public:
  explicit CCorvelLFOTable(double d);
};
class CCorvelTesselAmpTable : public CCorvelDoubleTable {
 public:
  CCorvelTesselAmpTable();
};
class CCorvelDbToGainTable : public CCorvelDoubleTable {
 public:
  CCorvelDbToGainTable();
};
class CCorvelSineTable : public CCorvelFloatTable {
 public:
  CCorvelSineTable();
};
class CCorvelGlideTable : public CCorvelDoubleTable {
 public:
  explicit CCorvelGlideTable(double d);
};
// Also fills the 25 tempo-sync entries it carries.
class CCorvelModDelayTable : public CCorvelDoubleTable {
 public:
  explicit CCorvelModDelayTable(double d);
  static constexpr int kSyncCount = 25;
  double tempoSync[kSyncCount];
  // Entry for a sync note index, clamped to the table.
  double TempoSync(int note) const { return tempoSync[note < 0 ? 0 : (note >= kSyncCount ? kSyncCount - 1 : note)]; }
};
class CCorvelPanTable : public CCorvelFloatTable {
 public:
  CCorvelPanTable();
};
class CCorvelClassicMonoPanTable : public CCorvelFloatTable {
 public:
  CCorvelClassicMonoPanTable();
};
class CCorvelGMPanTable : public CCorvelFloatTable {
 public:
  CCorvelGMPanTable();
};
class CCorvelCoarseTable : public CCorvelFloatTable {
 public:
  CCorvelCoarseTable();
};
class CCorvelFineTable : public CCorvelFloatTable {
 public:
  CCorvelFineTable();
};
class CCorvelCC7LogTable : public CCorvelFloatTable {
 public:
  CCorvelCC7LogTable();
};
class CCorvelLagTable : public CCorvelFloatTable {
 public:
  explicit CCorvelLagTable(double d);
};
class CCvEnvelopeTempoTable : public CCorvelDoubleTable {
 public:
  explicit CCvEnvelopeTempoTable(double d);
};
class CCorvelGamelanTable : public CCorvelFloatTable {
 public:
  CCorvelGamelanTable();
};

// Seven polyphase interpolation kernels, one per pitch-ratio band: 4096 phases of
// 4 taps, entry 4 j + n is tap n of phase j, and three guard entries after the
// last phase so that the phase after it reads on into the next tap.
class CCorvelBandLimitedTable {
 public:
  static constexpr int kBands = 7;
  static constexpr int kEntries = 16384;
  static constexpr int kPhases = 4096;
  static constexpr int kTaps = 4;
  static constexpr int kPrototypePoints = 512;
  static constexpr int kStored = kEntries + 4;

  CCorvelBandLimitedTable();
  virtual ~CCorvelBandLimitedTable();
  CCorvelBandLimitedTable(const CCorvelBandLimitedTable&) = delete;
  CCorvelBandLimitedTable& operator=(const CCorvelBandLimitedTable&) = delete;

  // The one-sided prototype of a band at a point 0..511.
  static double Prototype(int band, int point);
  bool Valid() const;

  float* tables[kBands];
  // The same kernels for the 256-bit loops over 16-bit frames: per phase j,
  // 0..4096, its 4 taps and then the 4 of phase 4096 - j, all scaled by
  // 2^-16. A frame's two rows then share one cache line, and the loops can
  // widen a sample into the high half of a 32-bit lane (65536 times its
  // value): the product is the one of the plain kernel exactly.
  float* pairedRows[kBands];
  static constexpr int kPairedStored = (kPhases + 1) * 2 * kTaps;
  int32_t entries = kEntries;
  int32_t phases = kPhases;
  int32_t taps = kTaps;
  int32_t fourth = 2;
  float bandLimit[kBands];
};

// The constant lists the tables are built from, for callers and tests.
namespace CorvelTableData {
extern const double kEnvelopeTimes[128];  // positions 128..255 follow 163.6 * 2^((p-127)/12)
double EnvelopeTime(int position);
extern const double kLfoRates[128];
extern const double kGlideTimes[128];
extern const double kDelayTimes[128];
extern const double kTesselCurve[107];
extern const double kPanCurve[64];
double ClassicMonoPanCurve(int point);
extern const uint8_t kCC7LogCurve[128];
extern const double kSyncBeats[25];
extern const double kBandPointZero[7];
}  // namespace CorvelTableData
