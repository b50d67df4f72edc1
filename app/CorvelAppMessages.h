#pragma once
// What the application does with its own messages and commands: MIDI from
// the Livetrace input for the editors, driver messages, object numbers, the
// About box, the manuals and the web links.
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

// How a message of the Livetrace input reaches the editors.
enum class CorvelEditorMidiKind { kDrop, kNote, kSampleController, kEditorController };
// Notes (0x90, 0x80); controllers 64..97 for the sample view; 6 (and 96, 97,
// which the sample view also takes) for the editor views.
CorvelEditorMidiKind CorvelClassifyEditorMidi(uint32_t packed);
// Which of the two the pane view is sent: sample view first for notes and
// sample controllers while audition from MIDI is on, the editor when the
// sample view passes it on (or was not asked) and the message is for it.
struct CorvelEditorMidiRoute {
  bool toSampleView = false;
  bool toEditor = false;
};
CorvelEditorMidiRoute CorvelRouteEditorMidi(CorvelEditorMidiKind kind, bool auditionFromMidi,
                                            const std::function<bool()>& sampleViewTakes);

// The registry text of a current-user key, or the default when the key or
// the value is missing.
std::u16string ReadUserRegistryString(const std::u16string& keyPath, const std::u16string& name,
                                      const std::u16string& fallback);
// folder/Documents/fileName.
std::u16string BuildDocumentationPath(const std::u16string& folder, const std::u16string& fileName);
struct DocumentationLookup {
  bool found = false;
  std::u16string path;
};
// Beside the program first, then under the machine key's "Path".
DocumentationLookup FindDocumentationFile(const std::u16string& keyPath, const std::u16string& fileName);

// The three web links: value name under "\URLs" and the address used when it is missing.
struct CorvelWebLink {
  int command;
  const char16_t* value;
  const char16_t* fallback;
};
const CorvelWebLink* CorvelWebLinkOf(int command);

// Opens a file or address with the desktop's handler; tests put their own in place.
void CorvelSetShellOpener(std::function<void(const QString&)> opener);
void CorvelShellOpen(const QString& fileOrUrl);
