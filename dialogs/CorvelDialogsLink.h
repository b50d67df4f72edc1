#pragma once
// The dialogs join the program at start-up (the executable links this
// library whole): the audio import of the memory runs "Import Samples", and
// the batch operations ask their settings through the operation dialogs.
void CorvelInstallImportDialogs();
// The plug-in has neither recorder: the Acquire dialog's "&Record..." and
// "&Tonegrab..." stay, enabled, and do nothing there. Its instances call this
// when they make their trees.
void CorvelWithdrawRecorders();
