#include "app/CorvelExplorerApp.h"

#include <QApplication>
#include <QPointer>
#include <QKeyEvent>
#include <QScreen>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app/CCorvelDocTemplate.h"
#include "app/CDibSplash.h"
#include "app/CMainFrame.h"
#include "app/CorvelAppSettings.h"
#include "app/CorvelFileTypes.h"
#include "app/CRegistryKey.h"
#include "app/CRestrictedEdit.h"
#include "app/CorvelDoc.h"
#include "app/CorvelMessageBox.h"
#include "app/CorvelWindowUtils.h"
#include "commands/framework/Command.h"
#include "dsp/CorvelDspHubAgent.h"
#include "dsp/CorvelDspHubPreviewAudition.h"
#include "engine/core/CorvelCreator.h"
#include "host/audio/CorvelASIO.h"
#include "host/midi/VostraneMidiSystem.h"
#include "librarian/CorvelWinLibIndex.h"
#include "model/CorvelClipboard.h"
#include "os/OsMidiPorts.h"
#include "os/OsRegistry.h"
#include "os/OsThread.h"
#include "platform/CorvelAppKeys.h"
#include "platform/CorvelPCPlatform.h"
#include "resources/CorvelResources.h"

int32_t gCorvelKnobTracking = 0;

namespace {
CCorvelExplorerApp* gApp = nullptr;

std::u16string U(const QString& s) { return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), s.size()); }
std::u16string SettingsPath() { return CorvelAppRegistryPath() + kCorvelSettingsKey; }

// Replaces each "%s" of a loaded message by the application's name.
std::u16string WithAppName(std::u16string text) {
  const std::u16string name = CorvelApplicationName();
  for (size_t at = text.find(u"%s"); at != std::u16string::npos; at = text.find(u"%s", at + name.size()))
    text.replace(at, 2, name);
  return text;
}

void ShowStartupMessage(int id) {
  std::u16string text;
  LoadMessageText(&text, id);
  ShowMessageBox(WithAppName(text), 0, CorvelSystemIcon::kWarning, {kIdsOk | kMsgBoxCancel});
}

// The undo framework's questions about a batch of commands, with their icons
// and buttons; the chosen button's id is the answer the framework reads.
int ShowCommandFrameworkMessage(int id) {
  static_assert(int{kIdsOk} == int{kCommandButtonOk} && int{kIdsYes} == int{kCommandButtonYes} &&
                int{kIdsNo} == int{kCommandButtonNo});
  if (QThread::currentThread() != qApp->thread()) {
    // A box belongs to the user-interface thread; a batch run elsewhere waits for its answer there.
    int answer = kIdsOk;
    QMetaObject::invokeMethod(
        qApp, [id, &answer] { answer = ShowCommandFrameworkMessage(id); }, Qt::BlockingQueuedConnection);
    return answer;
  }
  std::u16string text;
  if (!LoadMessageText(&text, id)) return id == 110 ? kIdsYes : kIdsOk;
  if (id == 110) return ShowMessageBox(text, 0, CorvelSystemIcon::kQuestion, {kIdsYes | kMsgBoxDefault, kIdsNo});
  ShowMessageBox(text, 0, CorvelSystemIcon::kWarning, {kIdsOk | kMsgBoxDefault | kMsgBoxCancel});
  return kIdsOk;
}

// A signal handler cannot delete objects safely; only a terminate (an
// exception nobody caught) runs the crash handler.
[[noreturn]] void TerminateHandler() {
  std::fputs("Tarrow: unhandled exception; releasing the MIDI and audio devices\n", stderr);
  if (gApp) gApp->OnUnhandledException();
  std::abort();
}
}  // namespace

// --- screen, command line, recent files -------------------------------------------------

int CorvelScreenQuery::Width() const {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().width() : 0;
}

int CorvelScreenQuery::ColorDepth() const {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->depth() : 0;
}

void CCorvelCommandLineInfo::Parse(const QStringList& arguments) {
  for (const QString& a : arguments) {
    const bool isSwitch = !a.isEmpty() && a[0] == QLatin1Char('-');
    ParseParam(isSwitch ? a.mid(1) : a, isSwitch);
  }
}

void CCorvelCommandLineInfo::ParseParam(const QString& param, bool isSwitch) {
  if (isSwitch) {
    if (param.compare(QStringLiteral("ns"), Qt::CaseInsensitive) == 0) showSplash = false;
    return;  // the program reads no other switch
  }
  if (file.empty() && !param.isEmpty()) file = std::filesystem::path(param.toStdString());
}

void CorvelRecentFileList::Load() {
  entries_.clear();
  changes_.clear();
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.Open(CorvelAppRegistryPath() + u"\\Recent File List");
  for (int i = 1; i <= size_; ++i) {
    const std::u16string e = key.ReadString(u"File" + U(QString::number(i)), u"");
    if (e.empty()) break;
    entries_.push_back(e);
  }
}

void CorvelRecentFileList::Save() const {
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.OpenForWrite(CorvelAppRegistryPath() + u"\\Recent File List");
  for (int i = 1; i <= size_; ++i) {
    const std::u16string name = u"File" + U(QString::number(i));
    key.WriteString(name, static_cast<size_t>(i - 1) < entries_.size() ? entries_[static_cast<size_t>(i - 1)] : u"");
  }
}

void CorvelRecentFileList::SaveChanges() {
  if (changes_.empty()) return;
  const auto changes = std::move(changes_);
  Load();
  for (const auto& [added, path] : changes) {
    if (added)
      Put(path);
    else
      std::erase(entries_, path);
  }
  Save();
}

void CorvelRecentFileList::Remove(size_t index) {
  if (index >= entries_.size()) return;
  changes_.emplace_back(false, entries_[index]);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
}

void CorvelRecentFileList::Add(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(path, ec);
  const std::u16string p = (ec ? path : full).u16string();
  changes_.emplace_back(true, p);
  Put(p);
}

void CorvelRecentFileList::Put(const std::u16string& p) {
  std::erase(entries_, p);
  entries_.insert(entries_.begin(), p);
  if (entries_.size() > static_cast<size_t>(size_)) entries_.resize(static_cast<size_t>(size_));
}

// --- the application ----------------------------------------------------------------------

CCorvelExplorerApp* CCorvelExplorerApp::Instance() { return gApp; }

void CCorvelExplorerApp::AddToRecentFileList(const std::filesystem::path& path) {
  recent_.Add(path);
  // The plug-in's list is the program's too, and the program may change it
  // while the host holds the library: the entry goes in at once, over the
  // list as it is stored now.
  if (pluginForm_) recent_.SaveChanges();
}

CCorvelExplorerApp::CCorvelExplorerApp()
    : screen_(std::make_unique<CorvelScreenQuery>()), opener_(std::make_unique<CorvelPlainBankOpener>()) {
  gApp = this;
  BuildApplicationCommands();
}

CCorvelExplorerApp::~CCorvelExplorerApp() {
  if (!exited_) ExitInstance();
  if (gApp == this) gApp = nullptr;
}

void CCorvelExplorerApp::SetMidiBackend(std::unique_ptr<OsMidiBackend> backend) { midiBackend_ = std::move(backend); }

void* CCorvelExplorerApp::MainWindowHandle() const { return frame_; }

void CCorvelExplorerApp::RefreshTitle() {
  if (frame_) frame_->RefreshTitle();
}

void CCorvelExplorerApp::WarnLowColorDepth() {
  if (screen_->ColorDepth() <= 8) ShowStartupMessage(kMsgLowColorDepth);
}

bool CCorvelExplorerApp::CheckScreenWidth() {
  // Only the width is tested, though the text names 1024 x 768.
  if (screen_->Width() > 1023) return true;
  ShowStartupMessage(kMsgScreenTooSmall);
  return false;
}

void CCorvelExplorerApp::ShowSplash() {
  auto* splash = new CDibSplash;
  splash_ = splash;
  splash->Show();
}

bool CCorvelExplorerApp::InitInstance(const QStringList& arguments) {
  OsSetThreadName("Main Thread");
  WarnLowColorDepth();
  if (!CheckScreenWidth()) return false;
  commandLine_.Parse(arguments);
  if (commandLine_.showSplash) ShowSplash();
  CorvelSetApplicationName(CorvelString(kIdsApplicationName));
  if (QCoreApplication::applicationVersion().isEmpty()) QCoreApplication::setApplicationVersion(QStringLiteral(TARROW_VERSION));
  recent_.Load();
  if (!CreateSingletons()) return false;
  ReadApplicationFlags();
  RegisterFileTypes();
  BuildExtensionLists();
  CopyTemplatesKey();
  if (!CreateDocumentAndFrame()) return false;
  if (!StartEngine(0, 0)) return false;
  if (CorvelProgramExtensionFactory extend = CorvelGetProgramExtensionFactory()) {
    extension_ = extend();
    if (extension_) extension_->OnEngineStarted(this);
  }
  {
    CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
    key.Open(SettingsPath());
    loadLastFile = key.ReadDWORD(u"Load Last File on Startup", 1) != 0;
  }
  frame_->show();
  frame_->activateWindow();
  // A settings store that was refused at start-up is said once, over the
  // window, where the user sees it (the log has it too).
  for (const std::string& notice : OsRegistryTakeNotices())
    ShowMessageBox(QString::fromStdString(notice).toStdU16String(), 0, CorvelSystemIcon::kWarning,
                   {kIdsOk | kMsgBoxCancel});
  qApp->installEventFilter(this);
  if (!commandLine_.file.empty()) {
    OpenDocumentFile(commandLine_.file);
  } else if (loadLastFile && !recent_.First().empty()) {
    OpenDocumentFile(std::filesystem::path(recent_.First()));
  }
  if (gVostraneMidiSystem) {
    CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
    key.Open(SettingsPath());
    const std::u16string name = key.ReadString(u"Livetrace MIDI Input", u"");
    // "<None>" names no port and so binds nothing.
    BindMidiInput(name.empty() ? gVostraneMidiSystem->FindVDspInput() : gVostraneMidiSystem->FindInput(name));
  }
  std::set_terminate(&TerminateHandler);
  return true;
}

bool CCorvelExplorerApp::InitPluginInstance() {
  pluginForm_ = true;
  // The calling thread is the host's, with the host's own name: the plug-in
  // names only the threads it makes.
  // A host may run without a screen (a headless render or scan): the colour
  // depth and width checks of the standalone start would refuse to load.
  recent_.Load();
  if (!CreateSingletons()) return false;
  ReadApplicationFlags();
  return true;
}

void CCorvelExplorerApp::ReadApplicationFlags() {
  CorvelAppSettings settings;
  settings.Load();
  objectNumberMode = settings.objectNumberMode;
  autoClearClipIndicators = settings.autoClearClipIndicators;
  expandTreeItemsWhenSelected = settings.expandTreeItemsWhenSelected;
  selectPresetInMultiMode = settings.selectPresetInMultiMode;
  gCorvelKnobTracking = settings.knobTracking;
}

bool CCorvelExplorerApp::CreateSingletons() {
  CreateMidiSystem();
  CreatePlatform();
  CreateEffectRegistry();
  CreateLibraryIndex();
  CreateEngineCreator();
  CreateClipboard();
  return true;
}

void CCorvelExplorerApp::CreateMidiSystem() {
  if (gVostraneMidiSystem) return;
  auto* midi = new CVostraneMidiSystem();
  if (midi->Init(std::move(midiBackend_)) != kMidiOk) {
    delete midi;  // the program runs without MIDI
    return;
  }
  gVostraneMidiSystem = midi;
}

void CCorvelExplorerApp::CreatePlatform() { CCorvelPCPlatform::EnsureCreated(); }

void CCorvelExplorerApp::CreateEffectRegistry() {
  // The libraries of the effects folder the settings name; none when another
  // catalogue is in place already.
  if (!gCvEffectCreator) effects_ = std::make_unique<UCvPCEffectCreatorManager>();
}

void CCorvelExplorerApp::CreateLibraryIndex() {
  // Without its database library the index still answers, with no rows.
  if (!gCorvelLibraryIndex) gCorvelLibraryIndex = CorvelCreateLibraryIndex(CorvelDocumentsFolder());
}

void CCorvelExplorerApp::CreateEngineCreator() {
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.Open(SettingsPath());
  const int rate = static_cast<int32_t>(key.ReadDWORD(u"Sample Rate", 44100));
  const int block = static_cast<int32_t>(key.ReadDWORD(u"Buffer Size", 128));
  // A rate or size the tables refuse leaves none; the first engine start makes one.
  if (!CorvelCurrentCreator()) ::CreateEngineCreator(rate, block);
}

void CCorvelExplorerApp::CreateClipboard() {
  if (!gCorvelClipboard) new CCorvelClipboard();
}

void CCorvelExplorerApp::DeleteSingletons() {
  delete gCorvelClipboard;
  gCorvelClipboard = nullptr;
  DestroyEngineCreator();
  delete gCorvelLibraryIndex;
  gCorvelLibraryIndex = nullptr;
  effects_.reset();  // unloads the effect libraries
  delete gCorvelPlatform;
  gCorvelPlatform = nullptr;
  delete gVostraneMidiSystem;
  gVostraneMidiSystem = nullptr;
}

void CCorvelExplorerApp::RegisterFileTypes() {
  const QString program = QCoreApplication::applicationFilePath();
  if (!program.isEmpty()) ::RegisterFileTypes(std::filesystem::path(program.toStdString()));
}

void CCorvelExplorerApp::BuildExtensionLists() { ::BuildExtensionLists(&bankTypeNames_, &audioTypeNames_); }

void CCorvelExplorerApp::SaveAppSettings() const {
  CorvelAppSettings s;
  s.loadLastFile = loadLastFile;
  s.autoClearClipIndicators = autoClearClipIndicators;
  s.expandTreeItemsWhenSelected = expandTreeItemsWhenSelected;
  s.selectPresetInMultiMode = selectPresetInMultiMode;
  s.objectNumberMode = objectNumberMode;
  s.knobTracking = gCorvelKnobTracking;
  const std::u16string* name = livetrace_ && gVostraneMidiSystem ? gVostraneMidiSystem->InputName(livetrace_) : nullptr;
  ::SaveAppSettings(s, name ? *name : std::u16string());
}

bool CCorvelExplorerApp::CreateDocumentAndFrame() {
  auto doc = CorvelDocTemplates().front().OpenDocumentFile(this);
  if (!doc) return false;
  doc_ = doc.get();
  frame_ = new CMainFrame(std::move(doc));
  frame_->SetApplicationTarget(this);
  InstallMessageHandlers();
  frame_->FitToView();
  CorvelSetMessageBoxOwner(frame_);
  SetCommandMessageHandler(&ShowCommandFrameworkMessage);
  doc_->SetHub(std::make_unique<CorvelNexus>());
  // Loads, saves, imports and batch processing report to the frame's
  // progress window and stop when it is cancelled.
  if (VCorvelFrameProgressWindow* progress = frame_->ProgressWindow()) doc_->Hub()->progress = progress->Client();
  // The sample-processing commands and their previews work on this hub.
  CorvelDspUseHub(doc_->Hub());
  previewAudition_ = std::make_unique<CorvelDspHubPreviewAudition>(doc_->Hub());
  CorvelDspInstallPreviewAudition(previewAudition_.get());
  return doc_ && frame_;
}

bool CCorvelExplorerApp::StartEngine(int sampleRate, int bufferSize) {
  return doc_ && doc_->LoadSettings(sampleRate, bufferSize);
}

CCorvelDoc* CCorvelExplorerApp::OpenDocumentFile(const std::filesystem::path& path) {
  if (!doc_) return nullptr;
  if (opener_ && opener_->OpenDocumentFile(doc_, path)) return doc_;
  std::error_code ec;
  return std::filesystem::exists(path, ec) ? doc_ : nullptr;
}

void CCorvelExplorerApp::OpenRecentFile(size_t index) {
  if (index >= recent_.Entries().size()) return;
  const std::u16string path = recent_.Entries()[index];
  if (!OpenDocumentFile(std::filesystem::path(path))) {
    // The opener may have reordered the list: the entry is found again by its path.
    const auto& e = recent_.Entries();
    for (size_t i = 0; i < e.size(); ++i)
      if (e[i] == path) {
        recent_.Remove(i);
        if (pluginForm_) recent_.SaveChanges();
        break;
      }
  }
}

bool CCorvelExplorerApp::OnCommand(int id) {
  if (appCommands_.OnCommand(id)) return true;
  if (id < kCmdRecentFileFirst || id > kCmdRecentFileLast) return false;
  OpenRecentFile(static_cast<size_t>(id - kCmdRecentFileFirst));
  return true;
}

bool CCorvelExplorerApp::OnUpdateCommand(CorvelCommandUpdate* u) {
  if (appCommands_.OnUpdateCommand(u)) return true;
  if (u->id < kCmdRecentFileFirst || u->id > kCmdRecentFileLast) return false;
  u->enabled = static_cast<size_t>(u->id - kCmdRecentFileFirst) < recent_.Entries().size();
  return true;
}

void CCorvelExplorerApp::BindMidiInput(CVostraneMidiInputWin* port) {
  if (port == livetrace_ || !gVostraneMidiSystem) return;
  if (livetrace_) {
    gVostraneMidiSystem->CloseInput(livetrace_);
    gVostraneMidiSystem->RemoveInputSink(livetrace_, this);
  }
  livetrace_ = port;
  if (port) {
    gVostraneMidiSystem->AddInputSink(port, this);
    gVostraneMidiSystem->OpenInput(port);
  }
}

void CCorvelExplorerApp::OnShortMessage(const uint8_t* bytes, uint32_t time) {
  ReceiveMidiMessage(OsMidiPack(bytes, 3), time);
}


bool CCorvelExplorerApp::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    // A key goes through the filter once for each widget it travels to:
    // only its first arrival, at the focus, counts.
    if (watched == QApplication::focusWidget() || (!QApplication::focusWidget() && watched == frame_))
      if (PreTranslateKey(static_cast<QKeyEvent*>(event))) return true;
  }
  return QObject::eventFilter(watched, event);
}

bool CCorvelExplorerApp::PreTranslateKey(QKeyEvent* key) {
  // Only while the main window is up and no other top window (a dialog, a
  // menu) sits over it.
  if (!frame_ || !frame_->isVisible()) return false;
  QWidget* top = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::activeModalWidget();
  if (top && top != frame_) return false;
  const bool press = key->type() == QEvent::KeyPress;
  Qt::KeyboardModifiers mods = key->modifiers();
  // The modifier the event is about is not yet (press) or no longer
  // (release) in its own modifier set on every platform.
  const Qt::KeyboardModifier own = key->key() == Qt::Key_Control ? Qt::ControlModifier
                                   : key->key() == Qt::Key_Alt     ? Qt::AltModifier
                                                                   : Qt::NoModifier;
  if (own != Qt::NoModifier) mods = press ? (mods | own) : (mods & ~own);
  const bool held = (mods & Qt::ControlModifier) && (mods & Qt::AltModifier);
  if (held != ctrlAltHeld) {
    ctrlAltHeld = held;
    QPointer<CMainFrame> frame = frame_;
    QMetaObject::invokeMethod(frame_, [frame, held] { if (frame) frame->SetModifierState(held); }, Qt::QueuedConnection);
  }
  if (key->key() != Qt::Key_Space || (mods & Qt::ShiftModifier)) return false;
  QWidget* focus = QApplication::focusWidget();
  if (!focus || !IsDescendantWindow(frame_, focus) || EditAcceptsSpace(focus)) return false;
  if (press) {
    if (key->isAutoRepeat()) return false;
    // The play command of whatever is selected; taken, the press goes no further.
    if (!frame_->RouteCommand(kCmdSpaceAudition)) return false;
    spaceAuditionPending = true;
    return true;
  }
  if (!spaceAuditionPending) return false;
  // No control sees the release of a space that auditioned.
  spaceAuditionPending = false;
  return true;
}

void CCorvelExplorerApp::CloseMainFrame() {
  if (!frame_) return;
  qApp->removeEventFilter(this);
  if (extension_) {
    extension_->OnFrameClosing(this);
    extension_.reset();
  }
  // The hub goes with the document.
  CorvelDspInstallPreviewAudition(nullptr);
  CorvelDspUseHub(nullptr);
  previewAudition_.reset();
  frame_->CloseDocument();
  doc_ = nullptr;
  CorvelSetMessageBoxOwner(nullptr);
  SetCommandMessageHandler(nullptr);
  delete frame_;
  frame_ = nullptr;
}

int CCorvelExplorerApp::ExitInstance() {
  if (exited_) return 0;
  exited_ = true;
  RemoveMessageHandlers();
  if (splash_) splash_->close();
  CloseMainFrame();
  if (livetrace_ && gVostraneMidiSystem) {
    gVostraneMidiSystem->CloseInput(livetrace_);
    gVostraneMidiSystem->RemoveInputSink(livetrace_, this);
  }
  livetrace_ = nullptr;
  DeleteSingletons();
  // The plug-in's list is the program's too, and the program may have
  // changed it while the host held the library.
  if (pluginForm_)
    recent_.SaveChanges();
  else
    recent_.Save();
  std::set_terminate(nullptr);
  return 0;
}

int CCorvelExplorerApp::OnUnhandledException() {
  // No lock is taken and the engine is not stopped: the devices are let go
  // so that the next start finds them free.
  if (doc_ && doc_->Hub()) doc_->Hub()->ClearHistory();
  delete gVostraneMidiSystem;
  gVostraneMidiSystem = nullptr;
  if (CCorvelASIO* asio = CCorvelASIO::Instance()) asio->Close(true);
  return 0;
}
