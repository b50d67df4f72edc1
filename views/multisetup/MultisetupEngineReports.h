#pragma once
// What the engine reported from MIDI since the view last looked. The engine
// reports on the audio thread, which must not allocate, lock or wait: a report
// only stores the newest value and marks it, and the user-interface thread
// takes the marks on its own timer and shows the values. A value reported
// twice between two looks is shown once, as its newest.
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "app/CorvelMessageEndpoints.h"
#include "os/OsWake.h"

class MultisetupEngineReports {
 public:
  static constexpr int kChannels = 64;
  static constexpr int kControllers = 16;

  // --- the reporting thread ---
  void Program(int channel, int value) { StoreChannel(channel, kProgramMark, &Channel::program, value); }
  void Volume(int channel, float value01) {
    StoreChannel(channel, kVolumeMark, &Channel::volume, PackMultisetupVolume(value01));
  }
  void Pan(int channel, float value01) { StoreChannel(channel, kPanMark, &Channel::pan, PackMultisetupPan(value01)); }
  void Controller(int channel, int index, float value01) {
    if (!ValidChannel(channel) || index < 0 || index >= kControllers) return;
    Channel& c = channels_[static_cast<size_t>(channel)];
    c.controllers[static_cast<size_t>(index)].store(static_cast<int32_t>(std::lround(value01 * 127.0f)),
                                                    std::memory_order_relaxed);
    Mark(c.marks, kControllerMark << index);
  }
  void Tempo(float bpm) {
    tempo_.store(bpm, std::memory_order_relaxed);
    Mark(globalMarks_, kTempoMark);
  }
  void MasterVolume(float db) {
    masterVolume_.store(db, std::memory_order_relaxed);
    Mark(globalMarks_, kMasterVolumeMark);
  }

  // --- the user-interface thread ---
  bool Pending() const { return pending_.load(std::memory_order_acquire); }
  // The look that sleeps between reports: the first report after Sleep
  // makes the wake readable (one eventfd write, no wait). Sleep says false,
  // arming nothing, when a report is pending already.
  void SetWake(const OsWake* wake) { wake_ = wake; }
  bool Sleep() {
    sleeping_.store(true, std::memory_order_seq_cst);
    if (!pending_.load(std::memory_order_seq_cst)) return true;
    sleeping_.store(false, std::memory_order_seq_cst);
    return false;
  }
  void Awake() { sleeping_.store(false, std::memory_order_seq_cst); }
  // Hands every marked value to the view, channels first; false when there was none.
  bool Take(VCorvelMultisetupMessages* to) {
    if (!to || !pending_.exchange(false, std::memory_order_acq_rel)) return false;
    for (int ch = 0; ch < kChannels; ++ch) {
      Channel& c = channels_[static_cast<size_t>(ch)];
      const uint32_t m = c.marks.exchange(0, std::memory_order_acquire);
      if (m == 0) continue;
      if (m & kProgramMark) to->OnProgramChanged(ch, c.program.load(std::memory_order_relaxed));
      if (m & kVolumeMark) to->OnVolumeChanged(ch, c.volume.load(std::memory_order_relaxed));
      if (m & kPanMark) to->OnPanChanged(ch, c.pan.load(std::memory_order_relaxed));
      for (int k = 0; k < kControllers; ++k)
        if (m & (kControllerMark << k))
          to->OnControllerChanged(ch, k, c.controllers[static_cast<size_t>(k)].load(std::memory_order_relaxed));
    }
    const uint32_t g = globalMarks_.exchange(0, std::memory_order_acquire);
    if (g & kTempoMark) to->OnTempoChanged(static_cast<double>(tempo_.load(std::memory_order_relaxed)));
    if (g & kMasterVolumeMark) to->OnMasterVolumeChanged(static_cast<double>(masterVolume_.load(std::memory_order_relaxed)));
    return true;
  }

 private:
  static constexpr uint32_t kProgramMark = 1u << 0;
  static constexpr uint32_t kVolumeMark = 1u << 1;
  static constexpr uint32_t kPanMark = 1u << 2;
  static constexpr uint32_t kControllerMark = 1u << 8;  // controller k: this << k
  static constexpr uint32_t kTempoMark = 1u << 0;
  static constexpr uint32_t kMasterVolumeMark = 1u << 1;

  struct Channel {
    std::atomic<int32_t> program{-1};
    std::atomic<int32_t> volume{0};
    std::atomic<int32_t> pan{0};
    std::array<std::atomic<int32_t>, kControllers> controllers{};
    std::atomic<uint32_t> marks{0};
  };
  static bool ValidChannel(int channel) { return channel >= 0 && channel < kChannels; }
  void StoreChannel(int channel, uint32_t mark, std::atomic<int32_t> Channel::*field, int32_t value) {
    if (!ValidChannel(channel)) return;
    Channel& c = channels_[static_cast<size_t>(channel)];
    (c.*field).store(value, std::memory_order_relaxed);
    Mark(c.marks, mark);
  }
  // The value is stored before its mark goes up: a look that sees the mark sees the value.
  void Mark(std::atomic<uint32_t>& marks, uint32_t mark) {
    marks.fetch_or(mark, std::memory_order_release);
    // Stored before the sleep flag is read, as Sleep stores its flag before
    // it reads this one: one of the two sees the other.
    pending_.store(true, std::memory_order_seq_cst);
    if (sleeping_.load(std::memory_order_seq_cst) && sleeping_.exchange(false, std::memory_order_seq_cst) && wake_)
      wake_->Wake();
  }

  std::array<Channel, kChannels> channels_{};
  std::atomic<float> tempo_{0.0f};
  std::atomic<float> masterVolume_{0.0f};
  std::atomic<uint32_t> globalMarks_{0};
  std::atomic<bool> pending_{false};
  std::atomic<bool> sleeping_{false};
  const OsWake* wake_ = nullptr;
};
