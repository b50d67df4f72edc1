#pragma once
// The Go to commands, which both the instrument's command table and the main
// frame's view history answer.
enum CorvelGoToCommand : int {
  kCmdGoToPresetGlobals = 33308,
  kCmdGoToVoiceZones = 33309,
  kCmdGoToLinks = 33310,
  kCmdGoToVoiceProcessing = 33311,
};
