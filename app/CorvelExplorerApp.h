#pragma once
// The standalone program's application object: start-up checks the display,
// creates the process-wide singletons in order, creates the document, the
// main frame and the hub, starts the engine, opens the command line's file or
// the last one, binds its own MIDI sink and installs the crash handler;
// shut-down takes all of it down again in reverse.
#include <QPointer>
#include <QWidget>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/CorvelAppServices.h"
#include "app/CorvelAsioMessage.h"
#include "app/CorvelCommandTarget.h"
#include "app/CorvelMessages.h"
#include "host/fx/UCvPCEffectCreatorManager.h"
#include "host/midi/VostraneMidiMessageSink.h"

class CCorvelDoc;
class CMainFrame;
class CorvelNexus;
class CVostraneMidiInputWin;
class CVostraneMidiSystem;
class OsMidiBackend;

// The screen as start-up checks it; tests put their own in place.
class CorvelScreenQuery {
 public:
  virtual ~CorvelScreenQuery() = default;
  virtual int Width() const;
  // Bits per pixel times colour planes.
  virtual int ColorDepth() const;
};

// The command line: the first argument that is not a switch names a file;
// the switch "ns", in any case, turns the splash window off. Only '-' begins
// a switch: every absolute path begins with '/'.
struct CCorvelCommandLineInfo {
  bool showSplash = true;
  std::filesystem::path file;
  void Parse(const QStringList& arguments);  // arguments without the program
  // One argument, the switch character already taken off when isSwitch.
  void ParseParam(const QString& param, bool isSwitch);
};

// The recent-file list, kept in the application key's "Recent File List".
class CorvelRecentFileList {
 public:
  explicit CorvelRecentFileList(int size = 10) : size_(size) {}
  void Load();
  void Save() const;
  // Writes only what was added or removed since Load, over the list as it is
  // stored now (another process may have changed it meanwhile); nothing when
  // nothing changed.
  void SaveChanges();
  void Add(const std::filesystem::path& path);
  void Remove(size_t index);
  const std::vector<std::u16string>& Entries() const { return entries_; }
  std::u16string First() const { return entries_.empty() ? std::u16string() : entries_.front(); }

 private:
  void Put(const std::u16string& path);

  int size_;
  std::vector<std::u16string> entries_;
  // Since Load: each path added (true) or removed (false), in order.
  std::vector<std::pair<bool, std::u16string>> changes_;
};

// Command ids of the recent-file list's entries, the first to the last.
inline constexpr int kCmdRecentFileFirst = 57616;
inline constexpr int kCmdRecentFileLast = 57631;

class CorvelDspHubPreviewAudition;
class QKeyEvent;
// A switch of the Livetrace input that the GUI thread sets and the MIDI
// thread reads as it stands. While one is on, the application empties the
// ring the MIDI thread fills; while all are off nothing comes and nothing
// wakes to look.
class CorvelLivetraceSwitch {
 public:
  operator bool() const { return on_.load(std::memory_order_relaxed); }
  // GUI thread only.
  CorvelLivetraceSwitch& operator=(bool on);

 private:
  std::atomic<bool> on_{false};
};

class CCorvelExplorerApp : public QObject,
                           public VVostraneMidiMessageSink,
                           public AsioMessageSubject,
                           public CorvelCommandTarget {
 public:
  CCorvelExplorerApp();
  ~CCorvelExplorerApp() override;

  bool InitInstance(const QStringList& arguments);
  // The plug-in's start, once when the host loads the library: the
  // singletons and the application's values; no window, document or hub (each
  // instance makes its own), no command line, no Qt application needed.
  bool InitPluginInstance();
  int ExitInstance();
  // Closes the frame (which deletes the document, saving the settings).
  void CloseMainFrame();

  bool CreateSingletons();
  bool CreateDocumentAndFrame();
  bool StartEngine(int sampleRate, int bufferSize);
  void WarnLowColorDepth();
  bool CheckScreenWidth();
  void BindMidiInput(CVostraneMidiInputWin* port);
  // The document when the bank was opened, or when it failed but the file
  // exists; null when there is no such file.
  CCorvelDoc* OpenDocumentFile(const std::filesystem::path& path);
  // Opens an entry of the recent-file list; an entry whose file is gone
  // leaves the list, one that exists but failed to open stays.
  void OpenRecentFile(size_t index);
  // The application's commands: the recent-file entries.
  bool OnCommand(int id) override;
  bool OnUpdateCommand(CorvelCommandUpdate* update) override;
  // Start-up steps of the file types and the templates' key.
  void RegisterFileTypes();
  void BuildExtensionLists();
  // Writes the application's values, with the bound Livetrace input.
  void SaveAppSettings() const;
  const std::vector<std::u16string>& BankTypeNames() const { return bankTypeNames_; }
  const std::vector<std::u16string>& AudioTypeNames() const { return audioTypeNames_; }
  // The crash handler's work; it returns so that the system's handling follows.
  int OnUnhandledException();

  // The sink: channel messages of the Livetrace input.
  void OnShortMessage(const uint8_t* bytes, uint32_t time) override;
  void OnRealTime(const uint8_t*, uint32_t) override {}
  void OnSystemCommon(const uint8_t*, uint32_t) override {}
  void OnSysex(const CVostraneSysexMessage&, uint32_t) override {}
  // MIDI thread: what the Livetrace input plays while Ctrl+Alt is held or
  // audition from MIDI is on goes to the GUI thread.
  virtual void ReceiveMidiMessage(uint32_t packed, uint32_t time);
  // GUI thread: the message for the view in the frame's node pane.
  void OnMidiInput(uint32_t packed, uint32_t time);
  // Every driver-message observer, in list order, under a busy cursor.
  void OnAsioMessage(int32_t selector, int32_t value);
  // 0 hidden, 1 object numbers, 2 bank and program numbers; every window hears of it.
  void SetObjectNumberMode(int mode);
  void OpenDocumentationFile(const std::u16string& fileName);
  void OnAppAbout();
  // In place of the About box's modal run (tests).
  static std::function<void(QWidget&)>& AboutBoxScript();
  // The program's About box, installed by its dialogs at start-up; without
  // one a plain box names the program.
  static std::function<void(QWidget* owner)>& AboutBoxRunner();
  // Update Library, installed by the program's dialogs; the command is off
  // without it.
  static std::function<bool(QWidget* owner)>& LibraryUpdateRunner();
  // The floating keyboard window over the hub, installed by the program's
  // dialogs; the frame's Keyboard command does nothing without it.
  static std::function<QWidget*(QWidget* owner, CorvelNexus* hub)>& FloatingKeyboardFactory();

  void AddToRecentFileList(const std::filesystem::path& path);
  const CorvelRecentFileList& RecentFiles() const { return recent_; }
  void RefreshTitle();
  void* MainWindowHandle() const;

  void SetScreenQuery(std::unique_ptr<CorvelScreenQuery> q) { screen_ = std::move(q); }
  void SetDocumentOpener(std::unique_ptr<VCorvelDocumentOpener> o) { opener_ = std::move(o); }
  // The MIDI devices the MIDI system enumerates; none takes RtMidi's.
  void SetMidiBackend(std::unique_ptr<OsMidiBackend> backend);

  CCorvelDoc* Document() const { return doc_; }
  CMainFrame* MainFrame() const { return frame_; }
  CVostraneMidiInputWin* LivetraceInput() const { return livetrace_; }
  const CCorvelCommandLineInfo& CommandLine() const { return commandLine_; }

  // Values of the application's settings.
  bool loadLastFile = true;
  bool autoClearClipIndicators = false;
  bool expandTreeItemsWhenSelected = false;
  bool selectPresetInMultiMode = true;
  int32_t objectNumberMode = 0;
  CorvelLivetraceSwitch ctrlAltHeld;
  bool spaceAuditionPending = false;
  // The sample editor's Audition From MIDI: one switch for the process, off at start.
  static inline CorvelLivetraceSwitch auditionFromMidi;
  // Starts or stops emptying the Livetrace ring as the switches stand.
  void FollowLivetraceSwitches();
  // Whether the GUI thread looks for Livetrace messages now.
  bool LivetraceWatched() const;

  static CCorvelExplorerApp* Instance();

 protected:
  // Singletons, one step each, so that a test can watch the order.
  virtual void CreateMidiSystem();
  virtual void CreatePlatform();
  virtual void CreateEffectRegistry();
  virtual void CreateLibraryIndex();
  virtual void CreateEngineCreator();
  virtual void CreateClipboard();
  virtual void DeleteSingletons();
  void ReadApplicationFlags();
  // The start-up picture, unless the command line turned it off.
  virtual void ShowSplash();
  // Every key press and release of the program passes here before its
  // window: the Ctrl+Alt state and the space bar audition.
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool PreTranslateKey(QKeyEvent* key);

 public:
  // The play command the space bar sends (as from an accelerator).
  static constexpr int kCmdSpaceAudition = 33305;

 protected:

 public:
  // The start-up picture while it is up (it deletes itself).
  QWidget* Splash() const { return splash_; }

 private:
  QPointer<QWidget> splash_;
  std::unique_ptr<CorvelScreenQuery> screen_;
  std::unique_ptr<VCorvelDocumentOpener> opener_;
  std::unique_ptr<VCorvelProgramExtension> extension_;
  std::unique_ptr<OsMidiBackend> midiBackend_;
  CCorvelCommandLineInfo commandLine_;
  CorvelRecentFileList recent_;
  CCorvelDoc* doc_ = nullptr;  // owned by the frame
  CMainFrame* frame_ = nullptr;
  CVostraneMidiInputWin* livetrace_ = nullptr;
  // What the Livetrace input plays on its own thread, for the GUI thread: the
  // MIDI callback (on JACK the process cycle) may neither allocate nor lock.
  CorvelMessageRing<256> livetraceRing_;
  std::unique_ptr<CorvelRingPump<256>> livetracePump_;
  std::thread::id guiThread_;
  std::unique_ptr<UCvPCEffectCreatorManager> effects_;
  std::unique_ptr<CorvelDspHubPreviewAudition> previewAudition_;
  std::vector<std::u16string> bankTypeNames_;
  std::vector<std::u16string> audioTypeNames_;
  bool exited_ = false;
  bool pluginForm_ = false;
  CorvelCommandMap appCommands_;
  void BuildApplicationCommands();
  void InstallMessageHandlers();
  void RemoveMessageHandlers();
};

// The knob-tracking mode the skinned controls read.
extern int32_t gCorvelKnobTracking;
