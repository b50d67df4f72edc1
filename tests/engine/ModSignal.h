#pragma once
// Measurements on a control signal recorded one value per block.
#include <cmath>
#include <memory>
#include <vector>

#include "engine/base/CorvelRateTables.h"

namespace modsignal {

constexpr int kRate = 44100;
constexpr int kBlock = 128;
constexpr double kBlockSeconds = double(kBlock) / kRate;

// Kept for the whole run: the platform that frees table memory goes first.
inline const CCorvelRateTables& Tables() {
  static auto* t = new std::shared_ptr<const CCorvelRateTables>(CCorvelRateTables::Acquire(kRate, kBlock));
  return **t;
}

// Block positions (fractional, linear between blocks) where the signal rises
// through `level`.
inline std::vector<double> RisingCrossings(const std::vector<float>& s, float level) {
  std::vector<double> at;
  for (size_t i = 1; i < s.size(); ++i)
    if (s[i - 1] < level && s[i] >= level) at.push_back(i - 1 + (level - s[i - 1]) / (s[i] - s[i - 1]));
  return at;
}

// Mean period in blocks between rising crossings; 0 when fewer than two.
inline double PeriodBlocks(const std::vector<float>& s, float level) {
  const auto at = RisingCrossings(s, level);
  if (at.size() < 2) return 0;
  return (at.back() - at.front()) / (at.size() - 1);
}

// Lengths of the runs of equal values.
inline std::vector<int> RunLengths(const std::vector<float>& s) {
  std::vector<int> runs;
  for (size_t i = 0; i < s.size(); ++i) {
    if (i == 0 || s[i] != s[i - 1]) runs.push_back(0);
    ++runs.back();
  }
  return runs;
}

}  // namespace modsignal
