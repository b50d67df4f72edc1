/*
 * Turns menu commands, driver messages and Livetrace MIDI into actions on the main frame, its
 * panes and the desktop. MIDI arrives on whatever thread plays it, is queued as UWM_MIDI_INPUT,
 * and comes back through the handler set in InstallMessageHandlers, where it is classified, routed
 * and sent to the second splitter pane. The ring pump runs while either of two switches is on, and
 * each assignment to a switch brings it into line. Commands are entered in one table whose actions
 * look up registry values when chosen, falling back to built-in names and addresses. Function
 * slots let other code replace the dialogs and the shell opener.
 */
#include "app/CorvelAppMessages.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <thread>

#include "app/BusyCursor.h"
#include "app/CCorvelSplitter.h"
#include "app/CMainFrame.h"
#include "app/CRegistryKey.h"
#include "app/CorvelAppSettings.h"
#include "app/CorvelExplorerApp.h"
#include "app/CorvelMessageBox.h"
#include "app/CorvelMessages.h"
#include "app/CorvelWindowUtils.h"
#include "platform/CorvelAppKeys.h"
#include "resources/CorvelResources.h"

namespace {
constexpr int kMsgFileMissing = 162;
constexpr int kCmdAbout = 57664;
constexpr int kCmdUpdateLibrary = 32925;
// First of three ids in a row, one per mode: 32922 + 0, 1 or 2. The next number, 32925, is already
// kCmdUpdateLibrary, so a fourth mode would collide with it.
constexpr int kCmdHideNumbers = 32922;
constexpr int kCmdAdvancedGuide = 33313;
constexpr int kHelpCommands[] = {57667, 57669, 57670, 57671};

const CorvelWebLink kWebLinks[] = {
    {32956, u"Visit Vostrane", u"https://www.quenfor-professional.com/"},
    {32954, u"Buy Sounds", u"https://www.quenfor-professional.com/shop/sounds/"},
    {32955, u"Upgrade", u"https://www.quenfor-professional.com/tarrow/upgrade/"},
};

std::function<void(const QString&)>& ShellOpener() {
  static std::function<void(const QString&)> opener;
  return opener;
}
QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }
// The error_code overload makes a failed lookup, such as an unreadable folder, count as not there
// instead of throwing.
bool Exists(const std::u16string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(path), ec);
}
}  // namespace

// The status is in the lowest byte and the first data byte is above it. Masking with 0xF0 drops
// the channel, so 0x403C93 gives status 0x90 and counts as a note (key 0x3C) just as on channel 0.
// For status 0xB0 the first data byte is the controller number.
CorvelEditorMidiKind CorvelClassifyEditorMidi(uint32_t packed) {
  const uint32_t status = packed & 0xF0;
  const uint32_t data1 = (packed >> 8) & 0xFF;
  if (status == 0x90 || status == 0x80) return CorvelEditorMidiKind::kNote;
  if (status != 0xB0) return CorvelEditorMidiKind::kDrop;
  if (data1 == 6) return CorvelEditorMidiKind::kEditorController;
  if (data1 >= 64 && data1 <= 97) return CorvelEditorMidiKind::kSampleController;
  return CorvelEditorMidiKind::kDrop;
}

CorvelEditorMidiRoute CorvelRouteEditorMidi(CorvelEditorMidiKind kind, bool auditionFromMidi,
                                            const std::function<bool()>& sampleViewTakes) {
  CorvelEditorMidiRoute r;
  if (kind == CorvelEditorMidiKind::kDrop) return r;
  // Controllers 96 and 97 are the editor's too; the classification names
  // them sample controllers, and the editor takes them when forwarded.
  bool forward = kind == CorvelEditorMidiKind::kNote || kind == CorvelEditorMidiKind::kEditorController;
  // Here the callback's answer replaces the default: true sends the message on to the editor,
  // false or an empty callback stops it. A sample controller therefore goes nowhere with audition
  // off, yet can reach both views with it on. The callback is not called for controller 6, nor for
  // anything while audition is off.
  if ((kind == CorvelEditorMidiKind::kNote || kind == CorvelEditorMidiKind::kSampleController) && auditionFromMidi) {
    r.toSampleView = true;
    forward = sampleViewTakes ? sampleViewTakes() : false;
  }
  r.toEditor = forward;
  return r;
}

std::u16string ReadUserRegistryString(const std::u16string& keyPath, const std::u16string& name,
                                      const std::u16string& fallback) {
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.Open(keyPath);
  return key.IsOpen() ? key.ReadString(name, fallback) : fallback;
}

// By the rules of std::filesystem, an absolute fileName replaces everything before it, so a full
// path in the registry is used as it stands. An empty folder gives a path relative to the current
// one.
std::u16string BuildDocumentationPath(const std::u16string& folder, const std::u16string& fileName) {
  return (std::filesystem::path(folder) / "Documents" / std::filesystem::path(fileName)).u16string();
}

// The path is filled in even when found is false: it is the last place tried, which the caller
// shows in its message. If the machine key does not open, that is still the path beside the
// program.
DocumentationLookup FindDocumentationFile(const std::u16string& keyPath, const std::u16string& fileName) {
  DocumentationLookup r;
  r.path = BuildDocumentationPath(GetModuleFolder(), fileName);
  if (Exists(r.path)) {
    r.found = true;
    return r;
  }
  CRegistryKey machine(CorvelRegistryRoot::kLocalMachine);
  machine.Open(keyPath);
  if (!machine.IsOpen()) return r;
  r.path = BuildDocumentationPath(machine.ReadString(u"Path", u""), fileName);
  r.found = Exists(r.path);
  return r;
}

// The result points into the static table, so it stays valid and must not be freed; null means the
// command is no web link.
const CorvelWebLink* CorvelWebLinkOf(int command) {
  for (const CorvelWebLink& l : kWebLinks)
    if (l.command == command) return &l;
  return nullptr;
}

void CorvelSetShellOpener(std::function<void(const QString&)> opener) { ShellOpener() = std::move(opener); }

void CorvelShellOpen(const QString& target) {
  if (ShellOpener()) {
    ShellOpener()(target);
    return;
  }
  // A target with "://" is parsed as an address; anything else, such as /opt/Manual.pdf, is a file
  // path, where fromLocalFile keeps characters like # as part of the name.
  const QUrl url = target.contains(QStringLiteral("://")) ? QUrl(target) : QUrl::fromLocalFile(target);
  QDesktopServices::openUrl(url);
}

// --- the application's handlers ---------------------------------------------------------

CorvelLivetraceSwitch& CorvelLivetraceSwitch::operator=(bool on) {
  // Stored before the pump is told, because FollowLivetraceSwitches reads the switches again.
  // Relaxed order is enough for a flag that publishes no other data.
  on_.store(on, std::memory_order_relaxed);
  if (CCorvelExplorerApp* app = CCorvelExplorerApp::Instance()) app->FollowLivetraceSwitches();
  return *this;
}

void CCorvelExplorerApp::FollowLivetraceSwitches() {
  if (!livetracePump_) return;
  // Either switch keeps the pump going, so turning one off while the other is on changes nothing.
  const bool on = ctrlAltHeld || auditionFromMidi;
  if (on == livetracePump_->Running()) return;
  if (on) {
    // Left from the last time a switch was on, after its last look: played
    // long ago, it would reach the editor as if played now.
    livetracePump_->Discard();
    livetracePump_->Start();
  } else {
    // Emptied before stopping, so that messages queued while a switch was on do not wait for the
    // next start.
    livetracePump_->Drain();
    livetracePump_->Stop();
  }
}

bool CCorvelExplorerApp::LivetraceWatched() const { return livetracePump_ && livetracePump_->Running(); }

void CCorvelExplorerApp::ReceiveMidiMessage(uint32_t packed, uint32_t time) {
  // The MIDI thread reads the two switches as they stand and only queues:
  // a full ring drops the message rather than wait.
  if (!(ctrlAltHeld || auditionFromMidi)) return;
  if (std::this_thread::get_id() == guiThread_)  // the floating keyboard
    CorvelThreadMessages::Post(UWM_MIDI_INPUT, packed, time);
  else
    livetraceRing_.Push({UWM_MIDI_INPUT, static_cast<quintptr>(packed), static_cast<qintptr>(time)});
}

void CCorvelExplorerApp::OnMidiInput(uint32_t packed, uint32_t time) {
  if (!frame_) return;
  QWidget* front = QApplication::activeWindow();
  QWidget* popup = QApplication::activeModalWidget();
  // A modal dialog counts when its parent lies anywhere inside the frame; one opened over another
  // dialog does not, since its parent's window is that dialog. With another program in front
  // activeWindow is null and the message is dropped.
  const bool popupOfFrame = popup && popup != frame_ && popup->window()->parentWidget() &&
                            popup->window()->parentWidget()->window() == frame_;
  if (front != frame_ && !(auditionFromMidi && popupOfFrame && front == popup->window())) return;
  const CorvelEditorMidiKind kind = CorvelClassifyEditorMidi(packed);
  if (kind == CorvelEditorMidiKind::kDrop) return;
  CCorvelSplitter* split = frame_->Splitter();
  QWidget* pane = split && split->count() >= 2 ? split->widget(1) : nullptr;
  if (!pane) return;
  // The sample view is sent the message inside this call, before the editor, so toSampleView needs
  // no further handling here.
  const CorvelEditorMidiRoute route = CorvelRouteEditorMidi(kind, auditionFromMidi, [&] {
    return CorvelSendMessage(pane, UWM_MIDI_TO_SAMPLE_VIEW, packed, time) != 0;
  });
  if (route.toEditor) CorvelSendMessage(pane, UWM_MIDI_TO_EDITOR, packed, time);
}

void CCorvelExplorerApp::OnAsioMessage(int32_t selector, int32_t value) {
  BusyCursor busy(500);
  NotifyAsioMessage({selector, value});
}

void CCorvelExplorerApp::SetObjectNumberMode(int mode) {
  // Set before the broadcast, so that a view redrawing in answer already reads the new mode.
  objectNumberMode = mode;
  if (frame_) CorvelSendMessageToDescendants(frame_, UWM_OBJECT_NUMBERS_CHANGED, 0, 0);
  SaveAppSettings();
}

void CCorvelExplorerApp::OpenDocumentationFile(const std::u16string& fileName) {
  const DocumentationLookup doc = FindDocumentationFile(CorvelAppRegistryPath(), fileName);
  if (doc.found) {
    CorvelShellOpen(Q(doc.path));
    return;
  }
  std::u16string path;
  for (char16_t c : doc.path) path += c == u'\\' ? std::u16string(u"\\\\") : std::u16string(1, c);
  std::u16string text;
  LoadMessageText(&text, kMsgFileMissing);
  // The path is put in as plain text rather than formatted, so a percent sign in a file name does
  // no harm; a text without %s is shown unchanged.
  if (const size_t at = text.find(u"%s"); at != std::u16string::npos) text.replace(at, 2, path);
  ShowMessageBox(text, 0, CorvelSystemIcon::kWarning, {kIdsOk | kMsgBoxDefault | kMsgBoxCancel});
}

void CCorvelExplorerApp::OnAppAbout() {
  if (AboutBoxRunner()) {
    AboutBoxRunner()(frame_);
    return;
  }
  QMessageBox about(frame_);
  about.setWindowTitle(Q(CorvelString(kIdsApplicationName)));
  about.setText(Q(CorvelApplicationName()));
  // The script gets the finished box in place of exec. The box is a local, so the script must not
  // keep the reference.
  if (AboutBoxScript())
    AboutBoxScript()(about);
  else
    about.exec();
}

// This and the three accessors below return the slot itself: callers install a function by
// assigning to the result, and an empty slot means none is installed.
std::function<void(QWidget*)>& CCorvelExplorerApp::AboutBoxRunner() {
  static std::function<void(QWidget*)> runner;
  return runner;
}

std::function<bool(QWidget*)>& CCorvelExplorerApp::LibraryUpdateRunner() {
  static std::function<bool(QWidget*)> runner;
  return runner;
}

std::function<QWidget*(QWidget*, CorvelNexus*)>& CCorvelExplorerApp::FloatingKeyboardFactory() {
  static std::function<QWidget*(QWidget*, CorvelNexus*)> factory;
  return factory;
}

std::function<void(QWidget&)>& CCorvelExplorerApp::AboutBoxScript() {
  static std::function<void(QWidget&)> script;
  return script;
}

void CCorvelExplorerApp::BuildApplicationCommands() {
  appCommands_.Add({kCmdAbout, [this] { OnAppAbout(); }, nullptr, nullptr,
                    [] { return QStringLiteral("&About %1...").arg(Q(CorvelString(kIdsApplicationName))); }});
  // As the frame's close box: the unsaved-changes question first, and the
  // program ends with its window. Closed once the command's route has
  // returned, since the close takes the document and its views.
  appCommands_.Add({kCmdExit, [this] {
                      // The frame is also the timer's context object, so the close is dropped if
                      // the frame is destroyed first.
                      if (frame_) QTimer::singleShot(0, frame_, [f = frame_] { f->close(); });
                    },
                    [this] { return frame_ != nullptr; }, nullptr, nullptr});
  // The runner is called even with a null frame; the last test covers only the refresh. Without a
  // runner the command is unavailable.
  appCommands_.Add({kCmdUpdateLibrary, [this] {
                      // The runner says whether the index changed (updated or cleared).
                      if (LibraryUpdateRunner() && LibraryUpdateRunner()(frame_) && frame_) frame_->RefreshLibrary();
                    },
                    [] { return static_cast<bool>(LibraryUpdateRunner()); }, nullptr, nullptr});
  for (int mode = 0; mode < 3; ++mode)
    appCommands_.Add({kCmdHideNumbers + mode, [this, mode] { SetObjectNumberMode(mode); }, nullptr,
                      [this, mode] { return objectNumberMode == mode; }, nullptr});
  // All four ids open the same manual. Its name is read at each use, so a changed registry value
  // needs no restart.
  for (const int id : kHelpCommands)
    appCommands_.Add({id, [this] {
                        OpenDocumentationFile(ReadUserRegistryString(CorvelAppRegistryPath(), u"Help File", u"Manual.pdf"));
                      },
                      nullptr, nullptr, nullptr});
  appCommands_.Add({kCmdAdvancedGuide, [this] {
                      OpenDocumentationFile(ReadUserRegistryString(CorvelAppRegistryPath(), u"Advanced Applications Guide",
                                                                   u"Adv Apps Guide.pdf"));
                    },
                    nullptr, nullptr, nullptr});
  // The loop variable must stay a reference: the action keeps it after the loop ends, which works
  // because it names an element of the static table. A copy would be gone by then.
  for (const CorvelWebLink& l : kWebLinks)
    appCommands_.Add({l.command, [&l] {
                        CorvelShellOpen(Q(ReadUserRegistryString(CorvelAppRegistryPath() + u"\\URLs", l.value, l.fallback)));
                      },
                      nullptr, nullptr, nullptr});
}

// Must run on the GUI thread, whose id is recorded here for ReceiveMidiMessage to compare with.
void CCorvelExplorerApp::InstallMessageHandlers() {
  CorvelThreadMessages& t = CorvelThreadMessages::Instance();
  t.SetHandler(UWM_MIDI_INPUT, [this](const CorvelMessage& m) {
    OnMidiInput(static_cast<uint32_t>(m.wParam), static_cast<uint32_t>(m.lParam));
  });
  t.SetHandler(UWM_ASIO_MESSAGE, [this](const CorvelMessage& m) {
    OnAsioMessage(static_cast<int32_t>(m.wParam), static_cast<int32_t>(m.lParam));
  });
  guiThread_ = std::this_thread::get_id();
  livetracePump_ = std::make_unique<CorvelRingPump<256>>(&livetraceRing_, nullptr, 10, false);
  // Switches set before the pump existed had no effect on it; this catches up.
  FollowLivetraceSwitches();
}

void CCorvelExplorerApp::RemoveMessageHandlers() {
  // The pump goes first, before the handlers its messages are meant for, and it goes even when the
  // Qt application object no longer exists.
  livetracePump_.reset();
  if (!QCoreApplication::instance()) return;
  CorvelThreadMessages& t = CorvelThreadMessages::Instance();
  t.SetHandler(UWM_MIDI_INPUT, nullptr);
  t.SetHandler(UWM_ASIO_MESSAGE, nullptr);
}
