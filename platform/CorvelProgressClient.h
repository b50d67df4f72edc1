#pragma once
#include <cstdint>
#include <string>

// Progress of a long operation (reading or writing a bank), shown by the
// progress window. Users hold a pointer for one operation and never own it;
// null means no progress is shown.
class CorvelProgressClient {
 public:
  virtual ~CorvelProgressClient() = default;
  virtual void SetText(const std::u16string& text) = 0;
  // While set, End leaves the window up (a run of operations shares it).
  virtual void SetKeepOpen(bool keepOpen) = 0;
  virtual bool GetKeepOpen() = 0;
  // Clears the cancelled flag and starts the bar at 0 of 0..range, step 1.
  virtual void Begin(int32_t range, bool cancellable) = 0;
  // Moves the bar; true when the user has cancelled since Begin.
  virtual bool SetPosition(int32_t position) = 0;
  // Advances the bar one step; true when the user has cancelled since Begin.
  virtual bool Step() = 0;
  virtual void End() = 0;
};
