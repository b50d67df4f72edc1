#pragma once
// Loop processing and the commands that change only a sample's loops and
// loop settings. The settings commands edit the bank sample directly with the
// engine held away from it; when the guard refuses, they change nothing and
// fail, so nothing is recorded.
#include <cstdint>

#include "dsp/CorvelDspCommand.h"

class CorvelDspLoopProcess : public CorvelDspCommand {
 public:
  CorvelDspLoopProcess(CorvelNexus* hub, CCorvelEditSample& source, int32_t loopIndex, bool compress, bool truncate,
                       int32_t crossfadeLength, bool linear);
  int32_t WorkFrames() override;
  bool Process(CCorvelEditSample& destination) override;

  // Brings the end of frames [0, count) toward the level of their start;
  // the ratio applied at the end, 1 when nothing changed.
  static float LevelMatch(float* frames, int32_t count);
  // The kernel on a float sample in place: sourceFrames is the length the
  // sample had before a truncation cut it to the loop's end.
  static bool ProcessLoop(CCorvelSample& destination, int32_t sourceFrames, int32_t loopIndex, bool compress,
                          bool truncate, int32_t crossfadeLength, bool linear);

 private:
  int32_t loop_;
  bool compress_, truncate_;
  int32_t crossfade_;
  bool linear_;
};

// The base of the commands that change loops or settings only.
class CorvelDspMarkerCommand : public CorvelDspCommand {
 public:
  CorvelDspMarkerCommand(CorvelNexus* hub, uint32_t labelId, CCorvelEditSample& source);
  bool Do() override;
  bool Undo() override;
  bool Process(CCorvelEditSample&) override { return true; }

 protected:
  // Applies the new (do) or the construction-time (undo) state; engine held.
  virtual void Apply(CCorvelSample& bank, bool forward) = 0;

 private:
  bool Run(bool forward);
};

class CorvelDspLoopPoints : public CorvelDspMarkerCommand {
 public:
  CorvelDspLoopPoints(CorvelNexus* hub, CCorvelEditSample& source, int32_t newStart, int32_t newLast,
                      int32_t loopIndex);

 protected:
  void Apply(CCorvelSample& bank, bool forward) override;

 private:
  int32_t newStart_, newLast_, oldStart_ = -1, oldLast_ = -2, loop_;
};

class CorvelDspLoopType : public CorvelDspMarkerCommand {
 public:
  CorvelDspLoopType(CorvelNexus* hub, CCorvelEditSample& source, int32_t value)
      : CorvelDspMarkerCommand(hub, 16518, source), value_(value) {}

 protected:
  void Apply(CCorvelSample& bank, bool forward) override;

 private:
  int32_t value_;
};

class CorvelDspLoopInRls : public CorvelDspMarkerCommand {
 public:
  CorvelDspLoopInRls(CorvelNexus* hub, CCorvelEditSample& source, int32_t value)
      : CorvelDspMarkerCommand(hub, 16519, source), value_(value) {}

 protected:
  void Apply(CCorvelSample& bank, bool forward) override;

 private:
  int32_t value_;
};

class CorvelDspTripletMeterCommand : public CorvelDspMarkerCommand {
 public:
  CorvelDspTripletMeterCommand(CorvelNexus* hub, CCorvelEditSample& source, int32_t value)
      : CorvelDspMarkerCommand(hub, 16522, source), value_(value) {}

 protected:
  void Apply(CCorvelSample& bank, bool forward) override;

 private:
  int32_t value_;
};

// Moves a loop's start to where the audio before it best continues from the
// loop's end; the search runs once, at construction.
class CorvelDspAutocorrelateLoop : public CorvelDspMarkerCommand {
 public:
  CorvelDspAutocorrelateLoop(CorvelNexus* hub, CCorvelEditSample& source, int32_t loopIndex);
  int32_t NewStart() const { return newStart_; }

 protected:
  void Apply(CCorvelSample& bank, bool forward) override;

 private:
  int32_t loop_;
  int32_t newStart_ = -1;
};
