#pragma once
// The sample editor's parameter dialogs that keep their values for the run
// of the program (Fade, Loop Processing) and the Paste dialog, behind a seam:
// the program's dialogs install the runner; without one the command runs
// with the dialog's first values.
#include <array>
#include <cstdint>
#include <functional>

class QWidget;
class CCorvelSample;

struct SampleEditorDialogRequest {
  int command = 0;  // the menu command that asks
  CCorvelSample* edit = nullptr;
  int loopIndex = -1;
  const CCorvelSample* clipboard = nullptr;
};
// Fade: start dB, end dB, shape. Loop Processing: compress, truncate,
// crossfade frames, linear. Paste: crossfade frames.
struct SampleEditorDialogValues {
  std::array<int32_t, 4> v{};
};
using CorvelSampleEditorDialogRunner =
    std::function<bool(QWidget* owner, const SampleEditorDialogRequest& request, SampleEditorDialogValues* values)>;
void CorvelSetSampleEditorDialog(CorvelSampleEditorDialogRunner runner);
// False: cancelled.
bool CorvelRunSampleEditorDialog(QWidget* owner, const SampleEditorDialogRequest& request,
                                 SampleEditorDialogValues* values);
