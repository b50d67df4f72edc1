#pragma once
// The program's ready-made knobs: four looks (large and small, unipolar and
// bipolar) whose range the view sets, and the three tuning knobs with fixed
// ranges, steps and formats.
#include "controls/CDibPotentiometer.h"

// A knob of the program's strips: 65 value frames and the mixed frame, in an
// enabled and a disabled row, swept from -130 to +130 degrees.
class CCorvelKnob : public CDibKnob {
 public:
  CCorvelKnob(int bitmapId, int maskId, int size, QWidget* parent);

 protected:
  // The default, and the value a new knob starts with.
  void StartAt(const ControlValue& modelDefault);
};

class CCorvelUnipolarKnob : public CCorvelKnob {
 public:
  explicit CCorvelUnipolarKnob(QWidget* parent = nullptr);
};
class CCorvelBipolarKnob : public CCorvelKnob {
 public:
  explicit CCorvelBipolarKnob(QWidget* parent = nullptr);
};
class CCorvelSmallUnipolarKnob : public CCorvelKnob {
 public:
  explicit CCorvelSmallUnipolarKnob(QWidget* parent = nullptr);
};
class CCorvelSmallBipolarKnob : public CCorvelKnob {
 public:
  explicit CCorvelSmallBipolarKnob(QWidget* parent = nullptr);
};

// Semitones -36..+36, shown with their sign; an octave per page.
class CCorvelTransposeKnob : public CCorvelBipolarKnob {
 public:
  explicit CCorvelTransposeKnob(QWidget* parent = nullptr);
  void FormatValue(const ControlValue& v, QString& out) override;
  QString AllowedCharacters() override;
};

// Semitones -72..+24.
class CCorvelCoarseTuneKnob : public CCorvelUnipolarKnob {
 public:
  explicit CCorvelCoarseTuneKnob(QWidget* parent = nullptr);
  void FormatValue(const ControlValue& v, QString& out) override;
  QString AllowedCharacters() override;
};

// Cents -100..+100, shown with two decimals in at most six characters.
class CCorvelFineTuneKnob : public CCorvelBipolarKnob {
 public:
  explicit CCorvelFineTuneKnob(QWidget* parent = nullptr);
  void FormatValue(const ControlValue& v, QString& out) override;
  QString AllowedCharacters() override;
};

// "%+d" of any numeric kind (floats and doubles truncated toward zero, a bool 0 or 1).
QString FormatSignedInt(const ControlValue& v);
inline constexpr char kSignedDigits[] = "+-0123456789";
