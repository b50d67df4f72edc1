#pragma once
// Waits for what another thread brings about, yielding meanwhile, rather than
// for a fixed time: a loaded machine may take many times as long as an idle
// one. False when it never came.
#include <chrono>
#include <thread>

template <typename Condition>
bool WaitForOutcome(Condition done, int seconds = 2) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}
