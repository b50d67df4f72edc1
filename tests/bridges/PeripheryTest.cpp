// The memory's text listing and the multisetup menu's Store and Export.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QLocale>
#include <fstream>
#include <sstream>

#include "browser/bridges/CSaveMultisetupDialog.h"
#include "engine/core/CorvelEngine.h"
#include "model/CorvelMultiSetup.h"
#include "model/CorvelPreset.h"
#include "platform/CorvelPCFile.h"
#include "support/TestDirs.h"
#include "tests/bridges/BridgeRig.h"

namespace {

void SetName32(char16_t (&field)[32], const std::u16string& name) {
  std::fill(field, field + 32, u'\0');
  std::copy_n(name.begin(), std::min<size_t>(name.size(), 32), field);
}

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
    lines.push_back(text.substr(from, at - from));
  lines.push_back(text.substr(from));  // what follows the last line end: empty for a whole file
  return lines;
}

CCorvelPreset* NamedPreset(const std::u16string& name, const std::u16string& category = u"") {
  auto* p = new CCorvelPreset();
  SetName32(p->name, name);
  SetName32(p->category, category);
  return p;
}

struct EnglishLocale {
  EnglishLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
  ~EnglishLocale() { QLocale::setDefault(QLocale::c()); }
};

}  // namespace

TEST(TextListing, TheDateHasTheAsctimeFormWithATwoDigitDay) {
  std::tm t{};
  t.tm_wday = 2;
  t.tm_mon = 2;
  t.tm_mday = 4;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  t.tm_year = 108;
  EXPECT_EQ(CorvelListingDate(t), u"Tue Mar 04 09:05:07 2008\n");
  t.tm_mday = 28;
  t.tm_hour = 23;
  EXPECT_EQ(CorvelListingDate(t), u"Tue Mar 28 23:05:07 2008\n");
}

TEST(TextListing, AKnownBankIsListedLineByLineWithCrLfAndUtf8) {
  BridgeRig r;
  EnglishLocale english;
  TempDir dir;
  const std::u16string name32 = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
  ASSERT_EQ(name32.size(), 32u);
  {
    EngineQuiesce change(r.hub, true);
    ASSERT_TRUE(change.Held());
    CCorvelData* bank = r.hub->DataManager()->GetBank();
    bank->presets->ReplaceAt(NamedPreset(u"Grand Piano", u"Keys"), 5);
    bank->presets->ReplaceAt(NamedPreset(name32, u"Pads"), 130);
    for (int n : {7, 8}) {
      auto* s = new CCorvelSample();
      s->width = 2;
      s->frameCount = 100000;
      s->bytesPerChannel = 200000;
      s->channelFlags = n == 7 ? kCvChannelStereo : kCvChannelMono;
      s->rate = 44100;
      SetName32(s->name, n == 7 ? u"Кларнет 日本" : u"Mono");
      SetName32(s->category, u"Winds");
      bank->samples->ReplaceAt(s, n);
    }
    change.Reattach(true);
  }
  r.Bridge()->OnRefresh();
  r.hub->fileName = (dir.path() / "Known.tqb").u16string();
  const auto path = dir / "Known.txt";
  r.files.Choose(path);
  const size_t boxes = r.boxes.shown.size();
  ASSERT_TRUE(r.Bridge()->OnCommand(kCmdSaveTextListing));
  EXPECT_EQ(r.boxes.shown.size(), boxes) << "a written listing reports nothing";
  const std::vector<std::string> lines = SplitCrLf(ReadAll(path));
  const std::vector<std::string> expected = {
      "Preset and Sample Listing for Known.tqb",
      "",  // the date, checked apart
      "",
      "Presets",
      "",
      "Number  \tBank:Prog   \tName                              \tCategory",
      "005     \t000:005     \tGrand Piano                       \tKeys",
      "130     \t001:002     \tABCDEFGHIJKLMNOPQRSTUVWXYZ012345  \tPads",
      "",
      "Samples",
      "",
      "Number  \tSample Rate   \tSize          \tName                              \tCategory",
      "007     \t44100 Hz      \t400,000 bytes \t\xD0\x9A\xD0\xBB\xD0\xB0\xD1\x80\xD0\xBD\xD0\xB5\xD1\x82 "
      "\xE6\x97\xA5\xE6\x9C\xAC                        \tWinds",
      "008     \t44100 Hz      \t200,000 bytes \tMono                              \tWinds",
      "",
  };
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == 1) continue;
    EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
  }
  // Weekday, month, two-digit day, time, year: 24 characters.
  ASSERT_EQ(lines[1].size(), 24u) << lines[1];
  EXPECT_NE(lines[1][8], ' ') << "the day has a leading zero, not a blank: " << lines[1];
  EXPECT_EQ(lines[1][3], ' ');
  EXPECT_EQ(lines[1][13], ':');
  EXPECT_EQ(ReadAll(path).find("\n"), ReadAll(path).find("\r\n") + 1) << "no bare line feed";
}

TEST(TextListing, AnEmptyMemoryGivesTwoLinesAndAFailedWriteSaysSo) {
  BridgeRig r;
  TempDir dir;
  ASSERT_TRUE(r.Bridge()->WriteTextListing(dir / "Empty.txt"));
  const std::vector<std::string> lines = SplitCrLf(ReadAll(dir / "Empty.txt"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Preset and Sample Listing for Untitled.tqb");
  EXPECT_EQ(lines[2], "");
  // A file that cannot be made: message 188, and no file left half written.
  EXPECT_FALSE(r.Bridge()->WriteTextListing(dir / "missing" / "List.txt"));
  EXPECT_EQ(r.boxes.Count(u"could not be opened"), 1);
  // An existing listing stays until the new one is whole.
  std::filesystem::create_directory(dir / "Taken.txt");
  EXPECT_FALSE(r.Bridge()->WriteTextListing(dir / "Taken.txt"));
  EXPECT_EQ(r.boxes.Count(u"could not be opened"), 2);
  EXPECT_FALSE(std::filesystem::exists(dir / "Taken.txt.part"));
}

namespace {
// The live mix of every channel: none, except the given ones.
void PlayOnChannels(BridgeRig& r, const std::vector<std::pair<int, int>>& channelPreset) {
  for (int c = 0; c < CorvelNexus::kEngineChannels; ++c) r.hub->SetChannelPreset(-1, c, false);
  for (auto [c, p] : channelPreset) r.hub->SetChannelPreset(p, c, false);
}

struct MultisetupBank {
  explicit MultisetupBank(BridgeRig& r, int filled) {
    EngineQuiesce change(r.hub, true);
    EXPECT_TRUE(change.Held());
    CCorvelData* bank = r.hub->DataManager()->GetBank();
    for (int p : {3, 5, 7}) bank->presets->ReplaceAt(NamedPreset(std::u16string{u'P', char16_t(u'0' + p)}), p);
    for (int m = 0; m < filled; ++m) {
      auto* ms = new CCorvelMultiSetup();
      SetName32(ms->name, u"Old " + std::u16string(1, char16_t(u'0' + m)));
      bank->multisetups->ReplaceAt(ms, m);
    }
    change.Reattach(true);
  }
};

struct ScriptedStore {
  explicit ScriptedStore(std::function<bool(CSaveMultisetupDialog&)> answer) {
    CSaveMultisetupDialog::SetScript([this, answer](CSaveMultisetupDialog& d) {
      presetNumber = d.Number();
      presetName = d.Name();
      listed = d.List()->count();
      return answer(d);
    });
  }
  ~ScriptedStore() { CSaveMultisetupDialog::SetScript(nullptr); }
  int presetNumber = -2;
  std::u16string presetName;
  int listed = -1;
};
}  // namespace

TEST(MultisetupStore, TheDialogOffersTheFirstFreeSlotAndTheStoreIsOneUndoStep) {
  BridgeRig r;
  MultisetupBank fill(r, 2);
  CCorvelMultiSetupList* list = r.hub->DataManager()->GetBank()->multisetups;
  list->ReplaceAt(nullptr, 2);
  r.Bridge()->OnRefresh();
  PlayOnChannels(r, {{0, 5}, {9, 3}});
  ScriptedStore cancel([](CSaveMultisetupDialog&) { return false; });
  EXPECT_TRUE(r.Bridge()->OnCommand(kCmdStoreMultisetup));
  EXPECT_EQ(cancel.presetNumber, 2) << "slots 0 and 1 hold multisetups";
  EXPECT_EQ(cancel.presetName, u"New Multisetup");
  EXPECT_EQ(cancel.listed, 2);
  EXPECT_EQ(r.hub->HistorySize(), 0u) << "a cancelled store changes nothing";
  {
    ScriptedStore ok([](CSaveMultisetupDialog& d) {
      d.SetName(u"Live Mix");
      return true;
    });
    r.hints.hints.clear();
    EXPECT_TRUE(r.Bridge()->OnCommand(kCmdStoreMultisetup));
  }
  CCorvelMultiSetup* stored = list->GetMultiSetup(2);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(std::u16string(stored->name), u"Live Mix");
  EXPECT_EQ(stored->parts[0].presetNumber, 5);
  EXPECT_EQ(stored->parts[9].presetNumber, 3);
  EXPECT_EQ(stored->parts[1].presetNumber, -1);
  EXPECT_TRUE(r.hints.Saw(15));
  CorvelMemoryFolderNode* folder = r.Instrument()->FindMemoryFolder(kTagMultisetup);
  ASSERT_EQ(folder->Children().size(), 3u);
  EXPECT_EQ(folder->Children()[2]->Name(), u"Live Mix");
  EXPECT_EQ(r.Bridge()->UndoCaption(false), u"&Undo Store Multisetup\tCtrl+Z");
  r.Bridge()->OnUndo(false);
  EXPECT_EQ(list->GetAt(2), nullptr);
  EXPECT_EQ(folder->Children().size(), 2u);
}

TEST(MultisetupStore, AFullListOffersItsCountAndNoNameStoresNewMultisetup) {
  BridgeRig r;
  MultisetupBank fill(r, 0);
  CCorvelMultiSetupList* list = r.hub->DataManager()->GetBank()->multisetups;
  {
    EngineQuiesce change(r.hub, true);
    ASSERT_TRUE(change.Held());
    for (int m = 0; m < 4; ++m) list->ReplaceAt(new CCorvelMultiSetup(), m);
    change.Reattach(true);
  }
  const int count = list->GetCount();
  ASSERT_EQ(count, 4);
  r.Bridge()->OnRefresh();
  ScriptedStore cancel([](CSaveMultisetupDialog&) { return false; });
  r.Bridge()->OnCommand(kCmdStoreMultisetup);
  EXPECT_EQ(cancel.presetNumber, count);
  ASSERT_TRUE(r.Bridge()->StoreMultisetup(-1, nullptr));
  ASSERT_NE(list->GetMultiSetup(count), nullptr);
  EXPECT_EQ(std::u16string(list->GetMultiSetup(count)->name), u"New Multisetup");
  // A given number replaces what stood there, and Undo puts it back.
  const std::u16string name = u"Replacement";
  ASSERT_TRUE(r.Bridge()->StoreMultisetup(0, &name));
  EXPECT_EQ(std::u16string(list->GetMultiSetup(0)->name), u"Replacement");
  r.Bridge()->OnUndo(false);
  ASSERT_NE(list->GetMultiSetup(0), nullptr);
  EXPECT_EQ(std::u16string(list->GetMultiSetup(0)->name), u"");
}

TEST(MultisetupStore, TheDialogShowsTheStoredMultisetups) {
  BridgeRig r;
  MultisetupBank fill(r, 2);
  r.Bridge()->OnRefresh();
  CSaveMultisetupDialog d(nullptr, r.Instrument()->FindMemoryFolder(kTagMultisetup));
  d.SetNumber(2);
  d.SetName(u"New Multisetup");
  d.resize(320, 300);
  d.show();
  QApplication::processEvents();
  ASSERT_EQ(d.List()->count(), 2);
  d.List()->setCurrentRow(1);
  EXPECT_EQ(d.Number(), 1) << "picking a stored one replaces it";
  EXPECT_EQ(d.Name(), u"Old 1");
  EXPECT_FALSE(d.List()->item(0)->icon().isNull()) << "each stored multisetup shows its icon";
  // The labels carry no colons.
  QStringList labels;
  for (const QLabel* l : d.findChildren<QLabel*>()) labels << l->text();
  labels.sort();
  EXPECT_EQ(labels, (QStringList{"&Multisetups", "&Name", "Num&ber"}));
  TempDir shots;
  const char* keep = std::getenv("TARROW_SCREENSHOT_DIR");
  const std::filesystem::path png = keep ? std::filesystem::path(keep) / "StoreMultisetup.png" : shots / "dialog.png";
  EXPECT_TRUE(d.grab().save(QString::fromStdString(png.string())));
}

TEST(MultisetupStore, APickedNameIsShownWholeWhileTypingStopsAtSixteen) {
  BridgeRig r;
  {
    EngineQuiesce change(r.hub, true);
    auto* ms = new CCorvelMultiSetup();
    SetName32(ms->name, u"A multisetup of thirty-two chars");
    r.hub->DataManager()->GetBank()->multisetups->ReplaceAt(ms, 0);
    change.Reattach(true);
  }
  r.Bridge()->OnRefresh();
  CSaveMultisetupDialog d(nullptr, r.Instrument()->FindMemoryFolder(kTagMultisetup));
  d.show();
  d.List()->setCurrentRow(0);
  EXPECT_EQ(d.Name(), u"A multisetup of thirty-two chars") << "all 32 characters";
  // Typing adds nothing to a name at or over 16; deleting still works.
  d.NameBox()->setFocus();
  d.NameBox()->end(false);
  QTest::keyClicks(d.NameBox(), QStringLiteral("x"));
  EXPECT_EQ(d.Name().size(), 32u);
  QTest::keyClick(d.NameBox(), Qt::Key_Backspace);
  EXPECT_EQ(d.Name(), u"A multisetup of thirty-two char");
  d.NameBox()->clear();
  QTest::keyClicks(d.NameBox(), QStringLiteral("0123456789abcdefXYZ"));
  EXPECT_EQ(d.Name(), u"0123456789abcdef") << "typing stops at 16";
}

TEST(MultisetupExport, TheBankHoldsThePlayedPresetsOnceAndTheLiveMix) {
  BridgeRig r;
  TempDir dir;
  MultisetupBank fill(r, 1);
  r.Bridge()->OnRefresh();
  PlayOnChannels(r, {});
  EXPECT_FALSE(r.Update(kCmdExportMultisetupBank).enabled) << "no channel plays a preset";
  PlayOnChannels(r, {{0, 5}, {1, 5}, {2, 3}});
  ASSERT_TRUE(r.Update(kCmdExportMultisetupBank).enabled);
  EXPECT_EQ(r.Bridge()->LiveMultisetupPresets(), (std::set<uint16_t>{3, 5}));

  r.files.Cancel();
  r.Bridge()->OnCommand(kCmdExportMultisetupBank);
  ASSERT_EQ(r.files.requests.size(), 1u);
  EXPECT_TRUE(r.files.requests[0].confirmOverwrite);
  EXPECT_EQ(r.files.requests[0].defaultExt, QStringLiteral("tqb"));

  std::filesystem::create_directories(dir / "out");
  const auto path = dir / "out" / "Mix.tqb";
  const size_t history = r.hub->HistorySize();
  r.hub->modified = true;
  r.files.Choose(path);
  r.Bridge()->OnCommand(kCmdExportMultisetupBank);
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(r.frame.progress.back(), QStringLiteral("Saving Mix.tqb..."));
  ASSERT_FALSE(r.frame.refreshed.empty());
  EXPECT_EQ(r.frame.refreshed.back(), dir.path() / "out");
  EXPECT_EQ(r.hub->HistorySize(), history);
  EXPECT_TRUE(r.hub->modified) << "an export leaves the memory's changes unsaved";
  EXPECT_EQ(CCorvelInstrumentUiBridge::BankDirectoryFolder(), dir.path() / "out");

  CCorvelDataManager manager(false, 64, 22050, nullptr);
  // A new own-format bank is saved into a folder of its name.
  ASSERT_EQ(manager.OpenBank(new CCorvelPCFile(BankPathInFolder(path)), nullptr), 0);
  CCorvelData* bank = manager.GetBank();
  std::vector<int> presets;
  for (int i = 0; i < bank->presets->GetCount(); ++i)
    if (bank->presets->GetAt(i)) presets.push_back(i);
  EXPECT_EQ(presets, (std::vector<int>{3, 5}));
  ASSERT_NE(bank->currentMultiSetup, nullptr);
  EXPECT_EQ(bank->currentMultiSetup->parts[0].presetNumber, 5);
  EXPECT_EQ(bank->currentMultiSetup->parts[1].presetNumber, 5);
  EXPECT_EQ(bank->currentMultiSetup->parts[2].presetNumber, 3);
  EXPECT_EQ(bank->currentMultiSetup->parts[3].presetNumber, -1);
}
