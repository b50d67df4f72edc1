#include "app/CorvelExplorerApp.h"

#include <QApplication>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app/CMainFrame.h"
#include "app/CRegistryKey.h"
#include "app/CorvelDoc.h"
#include "app/CorvelMessageBox.h"
#include "engine/core/CorvelCreator.h"
#include "host/audio/CorvelASIO.h"
#include "host/midi/VostraneMidiSystem.h"
#include "model/CorvelClipboard.h"
#include "os/OsMidiPorts.h"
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
    const bool ns = a.size() == 3 && (a[0] == QLatin1Char('-') || a[0] == QLatin1Char('/')) &&
                    a.mid(1).compare(QStringLiteral("ns"), Qt::CaseInsensitive) == 0;
    if (ns) showSplash = false;
    // A path begins with '/' here: only "/ns" is read as a switch after a slash.
    if (ns || (a.size() > 1 && a[0] == QLatin1Char('-'))) continue;
    if (file.empty()) file = std::filesystem::path(a.toStdString());
  }
}

void CorvelRecentFileList::Load() {
  entries_.clear();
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

void CorvelRecentFileList::Add(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(path, ec);
  const std::u16string p = (ec ? path : full).u16string();
  std::erase(entries_, p);
  entries_.insert(entries_.begin(), p);
  if (entries_.size() > static_cast<size_t>(size_)) entries_.resize(static_cast<size_t>(size_));
}

// --- the application ----------------------------------------------------------------------

CCorvelExplorerApp* CCorvelExplorerApp::Instance() { return gApp; }

CCorvelExplorerApp::CCorvelExplorerApp()
    : screen_(std::make_unique<CorvelScreenQuery>()), opener_(std::make_unique<CorvelPlainBankOpener>()) {
  gApp = this;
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

bool CCorvelExplorerApp::InitInstance(const QStringList& arguments) {
  OsSetThreadName("Main Thread");
  WarnLowColorDepth();
  if (!CheckScreenWidth()) return false;
  commandLine_.Parse(arguments);
  // The splash window comes with the skinned controls; "ns" already turns it off.
  CorvelSetApplicationName(CorvelString(kIdsApplicationName));
  recent_.Load();
  if (!CreateSingletons()) return false;
  {
    CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
    key.Open(SettingsPath());
    objectNumberMode = static_cast<int32_t>(key.ReadDWORD(u"Show Object Numbers", 0));
    autoClearClipIndicators = key.ReadDWORD(u"Auto-clear Clip Indicators", 0) != 0;
    expandTreeItemsWhenSelected = key.ReadDWORD(u"Expand Tree Items When Selected", 0) != 0;
    selectPresetInMultiMode = key.ReadDWORD(u"Select Preset When Editing in Multi Mode", 1) != 0;
    gCorvelKnobTracking = static_cast<int32_t>(key.ReadDWORD(u"Knob Tracking", 0));
  }
  if (!CreateDocumentAndFrame()) return false;
  if (!StartEngine(0, 0)) return false;
  {
    CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
    key.Open(SettingsPath());
    loadLastFile = key.ReadDWORD(u"Load Last File on Startup", 1) != 0;
  }
  frame_->show();
  frame_->activateWindow();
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
  if (gCorvelLibraryIndex) return;
  const std::filesystem::path db =
      CorvelDocumentsFolder() / "Quenfor Professional" / "Tarrow Family" / "Librarian" / "Library.db";
  auto* index = new CorvelLibraryIndexStandIn(db);
  if (index->Prepare() == 0)
    gCorvelLibraryIndex = index;
  else
    delete index;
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

bool CCorvelExplorerApp::CreateDocumentAndFrame() {
  auto doc = std::make_unique<CCorvelDoc>(this);
  doc_ = doc.get();
  frame_ = new CMainFrame(std::move(doc));
  frame_->FitToView();
  CorvelSetMessageBoxOwner(frame_);
  doc_->SetHub(std::make_unique<CorvelNexus>());
  return doc_ && frame_;
}

bool CCorvelExplorerApp::StartEngine(int sampleRate, int bufferSize) {
  return doc_ && doc_->LoadSettings(sampleRate, bufferSize);
}

bool CCorvelExplorerApp::OpenDocumentFile(const std::filesystem::path& path) {
  return opener_ && doc_ && opener_->OpenDocumentFile(doc_, path);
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

// What the Livetrace input plays into the editors is handled with the
// application's messages; until then the sink takes the messages and keeps none.
void CCorvelExplorerApp::ReceiveMidiMessage(uint32_t, uint32_t) {}

void CCorvelExplorerApp::CloseMainFrame() {
  if (!frame_) return;
  frame_->CloseDocument();
  doc_ = nullptr;
  CorvelSetMessageBoxOwner(nullptr);
  delete frame_;
  frame_ = nullptr;
}

int CCorvelExplorerApp::ExitInstance() {
  if (exited_) return 0;
  exited_ = true;
  CloseMainFrame();
  if (livetrace_ && gVostraneMidiSystem) {
    gVostraneMidiSystem->CloseInput(livetrace_);
    gVostraneMidiSystem->RemoveInputSink(livetrace_, this);
  }
  livetrace_ = nullptr;
  DeleteSingletons();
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
