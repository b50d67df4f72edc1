#pragma once
#include <cstdint>

// The coefficient-code tables of the table-driven filter types. Each block has
// four rate rows (44.1, 48, 96, 192 kHz); a row holds one 20-code set per
// section with the corners in the order A0..A4, B0..B4, C0..C4, D0..D4.
//
// The rows of each rate are designed when the program is built
// (CorvelFilterCodeDesign.h) from the corner characters of each type (pole
// and zero frequencies in Hz, their quality, the level), so that every rate
// shows the same response in Hz; rows that the instruments were voiced with
// are kept exactly as they were and carried to the other rates by moving
// their poles and zeros to the same frequencies.
class CCorvelFilterCodeTables {
 public:
  static constexpr int kSharedCodes = 1760;
  static constexpr int kZentraCodes = 15840;
  static constexpr int kZentraSubtypes = 33;

  // Block starts in the shared table.
  static constexpr int kLowPass = 0;
  static constexpr int kHighPass = 80;
  static constexpr int kSweptEq1 = 160;
  static constexpr int kSweptEq2 = 240;
  static constexpr int kSweptEq3 = 320;
  static constexpr int kBandPass = 400;
  static constexpr int kContrary = 480;
  static constexpr int kPhaser1 = 560;
  static constexpr int kPhaser2 = 720;
  static constexpr int kBatPhaser = 880;
  static constexpr int kFlanger = 1040;
  static constexpr int kVocal1 = 1280;
  static constexpr int kVocal2 = 1520;

  // The whole tables, every rate.
  static const uint16_t* Shared();
  static const uint16_t* Zentra();
  // Start of a table block's row: sections per row times 20 codes per rate.
  static const uint16_t* SharedRow(int blockStart, int sections, int rateIndex);
  static const uint16_t* ZentraRow(int subtype, int rateIndex);

  // The code whose value is nearest to v (clamped to 0..1).
  static uint16_t Encode(double v);
};
