// External Edit from the user interface's side: "Audio Editor" starts, a save
// in the editor comes back through the posted message as an undo step, and a
// file that cannot be written says so.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <fstream>

#include "browser/bridges/CorvelExternalEditLink.h"
#include "support/TestDirs.h"
#include "tests/bridges/BridgeRig.h"

namespace {
void SetSetting(const char16_t* name, const std::u16string& value) {
  OsRegistryKey key;
  ASSERT_EQ(key.Open(OsRegistryHive::kCurrentUser, CorvelAppRegistryPath() + kCorvelSettingsKey, true), kOsRegOk);
  ASSERT_EQ(key.SetString(name, value), kOsRegOk);
}

int Peak(CCorvelSample* s) {
  int peak = 0;
  for (int f = 0; s && f < s->GetFrameCount(); ++f) peak = std::max(peak, std::abs(int(s->GetShortFrame(0, f))));
  return peak;
}
}  // namespace

TEST(ExternalEditLink, ASaveInTheEditorComesBackAsAnExternalEditStep) {
  BridgeRig r;
  TempDir dir;
  FillMemory(r);
  SetSetting(u"Recording Directory", (dir / "rec").u16string());
  SetSetting(u"Audio Editor", u"/bin/true");
  auto* node = dynamic_cast<CorvelMemorySampleNode*>(r.Instrument()->FindMemoryFolder(kTagSample)->FindChildByNumber(1));
  ASSERT_NE(node, nullptr);
  const int peak = Peak(r.hub->DataManager()->GetBank()->samples->GetSample(1));
  ASSERT_TRUE(CorvelStartExternalEdit(node));
  const std::string file = std::filesystem::path(node->EditPath()).string();
  const std::string script =
      "import sys, wave, array\n"
      "with wave.open(sys.argv[1], 'rb') as w:\n"
      "    p = w.getparams(); f = array.array('h', w.readframes(w.getnframes()))\n"
      "with wave.open(sys.argv[1], 'wb') as w:\n"
      "    w.setparams(p); w.writeframes(array.array('h', (v // 2 for v in f)).tobytes())\n";
  std::ofstream(dir / "halve.py") << script;
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + (dir / "halve.py").string() + "' '" + file + "'").c_str()), 0);
  QElapsedTimer t;
  t.start();
  while (!(r.hub->PeekUndo() && r.hub->PeekUndo()->label == 16416u) && t.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(r.hub->PeekUndo() && r.hub->PeekUndo()->label == 16416u) << "no re-import";
  EXPECT_NEAR(Peak(r.hub->DataManager()->GetBank()->samples->GetSample(1)), peak / 2, 2);
  EXPECT_EQ(r.Bridge()->UndoCaption(false), u"&Undo External Edit\tCtrl+Z");
  node->StopExternalEdit();

  // A file where the sample's folder should go: message 1342, nothing started.
  std::filesystem::create_directories(dir / "rec");
  std::ofstream(dir / "rec" / "S001") << "in the way";
  EXPECT_FALSE(CorvelStartExternalEdit(node));
  EXPECT_EQ(r.boxes.Count(u"There was a problem creating the file"), 1);
}
