// A memory sample edited in an outside editor: the file it is written to, the
// editor's start, the watch that sees a real save and not a touch, the
// re-import as one undo step, and the sample deleted while the editor has it.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "browser/CorvelExternalEdit.h"
#include "commands/K7ObjectCommands.h"
#include "support/TestDirs.h"
#include "tests/browser/MemoryRig.h"
#include "tests/host/HubBank.h"

namespace {

struct EditCounter : SampleEditObserver {
  void Update(SampleEditSubject*, CorvelMemorySampleNode* node) override {
    std::lock_guard<std::mutex> lock(mutex);
    ++count;
    last = node;
    cond.notify_all();
  }
  // Waits until more than `seen` saves were told, at most the milliseconds.
  bool WaitBeyond(int seen, int milliseconds) {
    std::unique_lock<std::mutex> lock(mutex);
    return cond.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return count > seen; });
  }
  int Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return count;
  }
  std::mutex mutex;
  std::condition_variable cond;
  int count = 0;
  CorvelMemorySampleNode* last = nullptr;
};

void WriteText(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

// The outside editor's save: every frame halved, written in place or as a
// copy renamed over the file.
std::string HalvingScript(const std::filesystem::path& dir) {
  const auto script = dir / "halve.py";
  WriteText(script,
            "import os, sys, wave, array\n"
            "path, mode = sys.argv[1], sys.argv[2]\n"
            "with wave.open(path, 'rb') as w:\n"
            "    params = w.getparams()\n"
            "    frames = array.array('h', w.readframes(w.getnframes()))\n"
            "frames = array.array('h', (v // 2 for v in frames))\n"
            "target = path + '.new' if mode == 'rename' else path\n"
            "with wave.open(target, 'wb') as w:\n"
            "    w.setparams(params)\n"
            "    w.writeframes(frames.tobytes())\n"
            "if mode == 'rename':\n"
            "    os.replace(target, path)\n");
  return "/usr/bin/python3 '" + script.string() + "' ";
}

int PeakOf(CCorvelSample* s) {
  int peak = 0;
  for (int f = 0; s && f < s->GetFrameCount(); ++f) peak = std::max(peak, std::abs(int(s->GetShortFrame(0, f))));
  return peak;
}

struct EditRig {
  TempDir dir;
  MemoryRig rig;
  EditCounter counter;
  std::filesystem::path recordings;
  std::filesystem::path editor;

  EditRig() {
    recordings = dir / "rec";
    {
      OsRegistryKey key;
      EXPECT_EQ(key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, true), kOsRegOk);
      EXPECT_EQ(key.SetString(u"Recording Directory", recordings.u16string()), kOsRegOk);
    }
    {
      EngineQuiesce hold(&rig.hub, false);
      CCorvelSample* sine = SineBank::MakeSine();
      SetName32(sine->name, u"Sine \"A\" $HOME?");
      rig.bank->samples->ReplaceAt(sine, 7);
    }
    rig.Folder(kTagSample)->Synchronize();
    // The editor notes its arguments, folder and open descriptors, and ends.
    editor = dir / "editor.py";
    WriteText(editor,
              "#!/usr/bin/python3\n"
              "import os, sys\n"
              "fds = sorted(os.listdir('/proc/self/fd'), key=int)\n"
              "out = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'editor-run.txt')\n"
              "open(out + '.part', 'w').write('\\n'.join([sys.argv[1], os.getcwd(), ' '.join(fds)]))\n"
              "os.rename(out + '.part', out)\n");
    std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
  }
  CorvelMemorySampleNode* Node() const {
    return dynamic_cast<CorvelMemorySampleNode*>(rig.Folder(kTagSample)->FindChildByNumber(7));
  }
  std::string EditorRun(int waitMs = 10000) {
    const auto out = dir / "editor-run.txt";
    for (int waited = 0; waited < waitMs && !std::filesystem::exists(out); waited += 20)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return ReadText(out);
  }
};

}  // namespace

TEST(ExternalEdit, TheEditorGetsTheFileAsOneArgumentAndNoneOfTheProgramsDescriptors) {
  EditRig e;
  CorvelMemorySampleNode* node = e.Node();
  ASSERT_NE(node, nullptr);
  // A descriptor of the program's own that is not marked close-on-exec.
  const int leaked = ::dup2(::open("/dev/null", O_RDONLY), 97);
  ASSERT_EQ(leaked, 97);
  ASSERT_TRUE(node->StartExternalEdit(e.editor));
  ::close(leaked);
  const std::filesystem::path expected = e.recordings / "S007" / "Sine -A- $HOME-.wav";
  EXPECT_EQ(std::filesystem::path(node->EditPath()), expected);
  ASSERT_TRUE(std::filesystem::exists(expected));
  std::istringstream run(e.EditorRun());
  std::string argument, cwd, fds;
  std::getline(run, argument);
  std::getline(run, cwd);
  std::getline(run, fds);
  EXPECT_EQ(argument, expected.string()) << "no shell: quotes and $ reach the editor as they are";
  EXPECT_EQ(std::filesystem::path(cwd), e.recordings / "S007");
  EXPECT_EQ(fds.find("97"), std::string::npos) << fds;
  // Python's listing opens one descriptor of its own beside 0, 1 and 2.
  EXPECT_EQ(fds, "0 1 2 3");
  // The editor exits and is reaped: no zombie is left behind.
  for (int i = 0; i < 100; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Shell("ps -o stat= --ppid " + std::to_string(::getpid()) + " | grep -q Z"), 256) << "a zombie child";
  // An editor that is not there is not reported; the watch runs all the same.
  EXPECT_TRUE(node->StartExternalEdit(e.dir / "no-such-editor"));
  node->StopExternalEdit();
  EXPECT_FALSE(std::filesystem::exists(expected));
  EXPECT_FALSE(std::filesystem::exists(e.recordings / "S007")) << "the emptied folder goes";
  EXPECT_TRUE(node->EditPath().empty());
}

TEST(ExternalEdit, ARealSaveIsReimportedAsOneUndoStepAndATouchIsNot) {
  EditRig e;
  CorvelMemorySampleNode* node = e.Node();
  ASSERT_NE(node, nullptr);
  node->EditSubject().Attach(&e.counter);
  e.editor = "/bin/true";
  const int peak = PeakOf(e.rig.bank->samples->GetSample(7));
  ASSERT_GT(peak, 16000);
  ASSERT_TRUE(node->StartExternalEdit(e.editor));
  const std::filesystem::path file(node->EditPath());
  const std::string halve = HalvingScript(e.dir.path());

  // A save within the same second as the program's own write is seen too.
  ASSERT_EQ(Shell(halve + "'" + file.string() + "' inplace"), 0);
  ASSERT_TRUE(e.counter.WaitBeyond(0, 10000)) << "the save was not seen";
  EXPECT_EQ(e.counter.last, node);
  EXPECT_EQ(CorvelFindSampleNodeByEditId(node->EditId()), node);
  ASSERT_TRUE(node->ReimportExternalEdit());
  CCorvelSample* edited = e.rig.bank->samples->GetSample(7);
  EXPECT_NEAR(PeakOf(edited), peak / 2, 2);
  EXPECT_EQ(e.rig.hub.PeekUndo()->label, 16416u);
  EXPECT_EQ(e.rig.Folder(kTagSample)->FindChildByNumber(7), node) << "the node stays";
  EXPECT_EQ(node->Name(), u"Sine \"A\" $HOME?");

  // Nothing written: a file opened for writing and closed, its times set
  // back as they were, another file of the folder, and a touch of the same bytes.
  ::close(::open(file.c_str(), O_WRONLY | O_APPEND));
  ASSERT_EQ(Shell("touch -r '" + file.string() + "' '" + file.string() + "'"), 0);
  WriteText(file.parent_path() / "other.txt", "x");
  ASSERT_EQ(Shell("touch '" + file.string() + "'"), 0);
  EXPECT_FALSE(e.counter.WaitBeyond(1, 1500)) << "a save that changes nothing is no edit";

  // The second save comes as a copy renamed over the file.
  ASSERT_EQ(Shell(halve + "'" + file.string() + "' rename"), 0);
  ASSERT_TRUE(e.counter.WaitBeyond(1, 10000));
  ASSERT_TRUE(node->ReimportExternalEdit());
  EXPECT_NEAR(PeakOf(e.rig.bank->samples->GetSample(7)), peak / 4, 2);
  // Each re-import is its own undo step.
  ASSERT_TRUE(e.rig.hub.Undo());
  EXPECT_NEAR(PeakOf(e.rig.bank->samples->GetSample(7)), peak / 2, 2);
  ASSERT_TRUE(e.rig.hub.Undo());
  EXPECT_EQ(PeakOf(e.rig.bank->samples->GetSample(7)), peak);
  node->EditSubject().Detach(&e.counter);
}

TEST(ExternalEdit, DeletingTheSampleEndsTheWatchAndLaterSavesReachNothing) {
  EditRig e;
  CorvelMemorySampleNode* node = e.Node();
  ASSERT_NE(node, nullptr);
  node->EditSubject().Attach(&e.counter);
  e.editor = "/bin/true";
  ASSERT_TRUE(node->StartExternalEdit(e.editor));
  const std::filesystem::path file(node->EditPath());
  const uint64_t id = node->EditId();
  std::filesystem::path copy = e.dir / "kept.wav";
  std::filesystem::copy_file(file, copy);
  // The sample goes while the editor still has the file.
  ASSERT_TRUE(e.rig.hub.Submit(new K7DeleteObjectCommand(&e.rig.hub, kTagSample, 7), true));
  EXPECT_EQ(e.rig.Folder(kTagSample)->FindChildByNumber(7), nullptr);
  EXPECT_EQ(CorvelFindSampleNodeByEditId(id), nullptr) << "a queued message finds nothing";
  EXPECT_FALSE(std::filesystem::exists(file));
  // The editor saves later: the file comes back, nothing is told or imported.
  std::filesystem::create_directories(file.parent_path());
  std::filesystem::copy_file(copy, file);
  EXPECT_FALSE(e.counter.WaitBeyond(0, 1500));
  EXPECT_EQ(e.rig.bank->samples->GetSample(7), nullptr);
}

TEST(ExternalEdit, AFileDeletedOutsideKeepsItsPathAndAnUnwritableFolderFails) {
  EditRig e;
  CorvelMemorySampleNode* node = e.Node();
  e.editor = "/bin/true";
  ASSERT_TRUE(node->StartExternalEdit(e.editor));
  const std::u16string path = node->EditPath();
  std::filesystem::remove(std::filesystem::path(path));
  node->StopExternalEdit();
  EXPECT_EQ(node->EditPath(), path);
  ASSERT_TRUE(node->WriteExternalEditFile());
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(path)));
  node->StopExternalEdit();

  // A file where the recording folder's sample folder should be.
  std::filesystem::create_directories(e.recordings);
  WriteText(e.recordings / "S007", "in the way");
  EXPECT_FALSE(node->StartExternalEdit(e.editor));
  EXPECT_TRUE(node->EditPath().empty());
}
