#pragma once
// The sample editor's parameter dialogs that keep their values for the run
// of the program (Fade, Loop Processing) and the Paste dialog, behind a seam:
// the program's dialogs install the runner; without one the command runs
// with the dialog's first values.
#include <QString>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>

class QWidget;
class CCorvelSample;

struct SampleEditorDialogRequest {
  int command = 0;  // the menu command that asks
  CCorvelSample* edit = nullptr;
  int loopIndex = -1;
  const CCorvelSample* clipboard = nullptr;
  // Export Tempo Map: the proposed file (folder and name) and the selection's span.
  std::filesystem::path proposed;
  QString selectionText;
  // Beat Parameters: bar and beat of the marker; the values proposed are in the values.
  int bar = 0, beat = 0;
  // Time Compress: the length in seconds of what is compressed.
  float seconds = 0.0f;
};
// Fade: start dB, end dB, shape. Loop Processing: compress, truncate,
// crossfade frames, linear. Paste: crossfade frames. Convert to Mono and
// Spectramesh: the mix or the intensity chosen. Export Tempo Map: the
// repeat count and the chosen path. Beat Parameters (in and out): beats per
// bar changes, beats per bar, bar numbering changes, bar number,
// granularity changes, granularity.
struct SampleEditorDialogValues {
  std::array<int32_t, 6> v{};
  std::filesystem::path path;
};
using CorvelSampleEditorDialogRunner =
    std::function<bool(QWidget* owner, const SampleEditorDialogRequest& request, SampleEditorDialogValues* values)>;
void CorvelSetSampleEditorDialog(CorvelSampleEditorDialogRunner runner);
// False: cancelled.
bool CorvelRunSampleEditorDialog(QWidget* owner, const SampleEditorDialogRequest& request,
                                 SampleEditorDialogValues* values);
