// The samples folder: deleting samples that presets play, deleting the unused
// ones, exporting a selection into a folder, the outside editor, the drops
// of audio files and the columns the list sorts by.
#include <algorithm>
#include <QMimeData>
#include <QTreeWidget>
#include <QUrl>
#include <fstream>

#include "browser/bridges/CMemorySamplesUiBridge.h"
#include "samples/SampleTestUtil.h"
#include "support/TestDirs.h"
#include "tests/bridges/MemoryRig.h"

namespace {
using std::filesystem::path;
using namespace memtest;

// The static cast relies on the sample folder's bridge being of this class; only the base class is
// checked by FolderBridge.
CMemorySamplesUiBridge* Samples(BridgeRig& r) { return static_cast<CMemorySamplesUiBridge*>(FolderBridge(r, kTagSample)); }

// The occurrences of a piece of text.
int Occurrences(const std::u16string& text, const std::u16string& piece) {
  int n = 0;
  // Goes on behind each match, so matches don't overlap. The piece must not be empty, or the
  // search would stay at one place for ever.
  for (size_t at = text.find(piece); at != std::u16string::npos; at = text.find(piece, at + piece.size())) ++n;
  return n;
}

// Numbers and names run together: a count of 3 gives 1 Smp1, 2 Smp2 and 3 Smp3.
std::vector<Obj> NumberedSamples(int count, int first = 1) {
  std::vector<Obj> out;
  for (int i = 0; i < count; ++i) out.push_back({first + i, u"Smp" + QString::number(first + i).toStdU16String()});
  return out;
}
}  // namespace

// Of the selected samples 1, 2 and 3 only 2 is played, by Bass and Lead, so one question is
// expected whatever the answer. A plain No spares just sample 2, while No to All also spares
// sample 3, which no preset plays; sample 1 comes before the question and goes in each case.
TEST(MemorySamples, DeleteAsksForEachSampleInUseAndKeepsWhatTheUserSaysNoTo) {
  const struct {
    int answer;
    std::set<int> left;  // the samples left after the delete
  } cases[] = {
      {kIdsNo, {2}},
      {kIdsYes, {}},
      {1209, {2, 3}},  // No to All: this one and all later ones stay
      {1208, {}},      // Yes to All
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // A new rig for each case, so that the box counts and the history start from nothing.
    BridgeRig r;
    // Pad plays sample 9, which is not selected: its name must stay out of the question.
    Fill(r, {{3, u"Bass", u"", 2}, {12, u"Lead", u"", 2}, {14, u"Pad", u"", 9}},
         {{1, u"One"}, {2, u"Two"}, {3, u"Three"}, {9, u"Nine"}});
    r.boxes.Answer(u"This sample is in use.", c.answer);
    Select(r, kTagSample, {1, 2, 3});
    ASSERT_TRUE(Samples(r)->OnCommand(kCmdDelete));
    EXPECT_EQ(r.boxes.Count(u"This sample is in use."), 1);
    const std::u16string& text = r.boxes.shown.front().text;
    EXPECT_NE(text.find(u"Two"), std::u16string::npos);
    EXPECT_NE(text.find(u"\\tab Bass"), std::u16string::npos);
    EXPECT_NE(text.find(u"\\tab Lead"), std::u16string::npos);
    EXPECT_EQ(text.find(u"Pad"), std::u16string::npos);
    // Two presets make one column: a break after each.
    EXPECT_EQ(Occurrences(text, u"\\tab\\par "), 2);
    std::set<int> left;
    // Sample 9 was never selected and would be left in each case, so it is taken out of the
    // comparison.
    for (const auto& [n, name] : Names(r, kTagSample))
      if (n != 9) left.insert(n);
    EXPECT_EQ(left, c.left);
    if (c.left.size() < 3) {
      EXPECT_EQ(UndoLabel(r), 16385u);
      // The samples deleted before and after the question share one undo step, and a single Undo
      // brings all four back.
      EXPECT_EQ(r.hub->HistorySize(), 1u);
      ASSERT_TRUE(r.hub->Undo());
      EXPECT_EQ(Names(r, kTagSample).size(), 4u);
    }
  }
}

TEST(MemorySamples, DeleteUnusedListsThemInColumnsAndDeletesThemAsOneStep) {
  // Five names take one row each; 30 names stand three to a row, giving 10 breaks. Of 40 names 36
  // are listed, which makes 12 rows, and the line for the rest is the 13th.
  const struct {
    int unused;
    int breaks;  // rows of names, and the line of the rest
    bool more;
  } cases[] = {{5, 5, false}, {30, 10, false}, {40, 13, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unused);
    BridgeRig r;
    // One more than the unused ones, because the preset plays Smp1.
    std::vector<Obj> samples = NumberedSamples(c.unused + 1);
    Fill(r, {{0, u"Uses", u"", 1}}, samples);
    r.boxes.Answer(u"There are unused samples.", kIdsYes);
    ASSERT_TRUE(Samples(r)->OnCommand(kCmdDeleteUnusedSamples));
    ASSERT_EQ(r.boxes.Count(u"There are unused samples."), 1);
    const std::u16string& text = r.boxes.shown.front().text;
    EXPECT_EQ(Occurrences(text, u"\\tab\\par "), c.breaks);
    EXPECT_EQ(Occurrences(text, u"\\tab Smp"), std::min(c.unused, 36));
    // The character after the name is part of the search, since a bare Smp1 would also match Smp10
    // to Smp19.
    EXPECT_EQ(text.find(u"Smp1 ") == std::u16string::npos && text.find(u"Smp1\\") == std::u16string::npos, true)
        << "the sample in use is not listed";
    // The total counts the unused samples only: 40, though the bank holds 41.
    EXPECT_EQ(text.find(u"<more, 40 samples total>") != std::u16string::npos, c.more);
    // Samples beyond the 36 listed are deleted as well.
    EXPECT_EQ(Names(r, kTagSample), (std::map<int, std::u16string>{{1, u"Smp1"}}));
    EXPECT_EQ(UndoLabel(r), 16385u);
    ASSERT_TRUE(r.hub->Undo());
    EXPECT_EQ(static_cast<int>(Names(r, kTagSample).size()), c.unused + 1);
  }
  // With no unused sample the command is still handled, but it only tells the user and leaves no
  // undo step.
  BridgeRig r;
  Fill(r, {{0, u"Uses", u"", 1}}, {{1, u"Smp1"}});
  ASSERT_TRUE(Samples(r)->OnCommand(kCmdDeleteUnusedSamples));
  EXPECT_EQ(r.boxes.Count(u"All samples are in use by presets."), 1);
  EXPECT_EQ(r.hub->HistorySize(), 0u);
}

TEST(MemorySamples, ExportWritesEachSampleInTheChosenFormatAndAsksBeforeReplacing) {
  BridgeRig r;
  TempDir dir;
  // The slash and the colon can't stay in a file name; the export turns both into hyphens, giving
  // A-B-C.
  Fill(r, {}, {{1, u"A/B:C"}, {2, u"Same"}, {3, u"Same"}});
  int format = 0;
  std::u16string title;
  path into = dir.path();
  // The callback holds the locals by reference and reads them at each export, so setting into and
  // format beforehand steers the next one.
  CorvelSetSampleExportDialog([&](QWidget*, const std::u16string& t, const path&, path* folder, int* f) {
    title = t;
    *folder = into;
    *f = format;
    return true;
  });
  // Odd formats are AIFF and even ones Wave; from 2 on the files have 16 bits. Format 3 is thus a
  // 16-bit AIFF file.
  const struct {
    int format;
    const char* ext;
    const char* type;
    const char* bits;
  } formats[] = {{0, ".wav", "wav", "24"}, {1, ".aif", "aiff", "24"}, {2, ".wav", "wav", "16"}, {3, ".aif", "aiff", "16"}};
  for (const auto& f : formats) {
    SCOPED_TRACE(f.format);
    format = f.format;
    // Each format gets its own folder: 0 and 2 both write A-B-C.wav, and the second would
    // otherwise raise the question about replacing.
    into = dir.path() / std::to_string(f.format);
    std::filesystem::create_directory(into);
    Select(r, kTagSample, {1});
    ASSERT_TRUE(Enabled(Samples(r), kCmdExportSamples));
    EXPECT_EQ(Samples(r)->OnExport(), 1);
    const path file = into / (std::string("A-B-C") + f.ext);
    ASSERT_TRUE(std::filesystem::is_regular_file(file));
    // The browser's node of the folder shows the new files.
    ASSERT_FALSE(r.frame.refreshed.empty());
    EXPECT_EQ(r.frame.refreshed.back(), into);
    // The files are read back by a separate tool, whose switches give the type, bits, channels,
    // rate and length in samples.
    EXPECT_EQ(Soxi(file, "-t"), f.type);
    EXPECT_EQ(Soxi(file, "-b"), f.bits);
    EXPECT_EQ(Soxi(file, "-c"), "2");
    EXPECT_EQ(Soxi(file, "-r"), "44100");
    EXPECT_EQ(Soxi(file, "-s"), std::to_string(SineBank::kFrames));
  }
  EXPECT_EQ(title, u"Exporting 1 samples as files.\nSelect the folder in which to save the files.");

  // Two samples of one name: the second clashes with the first.
  format = 2;
  into = dir.path();
  // Both samples map to Same.wav, which isn't in this folder yet: sample 2 is written and sample 3
  // raises the question.
  Select(r, kTagSample, {2, 3});
  r.boxes.Answer(u"already exists.", 1256);
  EXPECT_EQ(Samples(r)->OnExport(), 1) << "Skip keeps the first file";
  EXPECT_EQ(r.boxes.Count(u"already exists."), 1);
  // Drops the old answer so that only the next one can match the same text. The boxes already
  // shown stay counted.
  r.boxes.rules.clear();
  r.boxes.Answer(u"already exists.", 1212);
  EXPECT_EQ(Samples(r)->OnExport(), 2) << "Overwrite All asks once";
  // One box from the skipped export and one from this one, though both samples clash with the file
  // now there.
  EXPECT_EQ(r.boxes.Count(u"already exists."), 2);
  r.boxes.rules.clear();
  r.boxes.Answer(u"already exists.", kIdsCancel);
  EXPECT_EQ(Samples(r)->OnExport(), 0) << "Cancel ends the export at the first clash";
  // Takes the callback away, as it refers to locals of this test and the last part needs the plain
  // folder question.
  CorvelSetSampleExportDialog(nullptr);
  EXPECT_EQ(r.hub->HistorySize(), 0u);
  // No partial file may remain after the skip, the overwrites and the cancel.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Same.wav.part"));
  // Still the 16-bit file of format 2, so the cancelled export left it whole.
  EXPECT_EQ(Soxi(dir.path() / "Same.wav", "-b"), "16");

  // Without the dialog the folder is asked and the files are 24-bit Wave.
  r.files.Choose(dir.path() / "plain");
  std::filesystem::create_directory(dir.path() / "plain");
  // A fresh folder and a single sample, so no name clashes and no answer is needed.
  Select(r, kTagSample, {2});
  EXPECT_EQ(Samples(r)->OnExport(), 1);
  EXPECT_EQ(Soxi(dir.path() / "plain" / "Same.wav", "-b"), "24");
  // The folder itself selected offers no export.
  r.frame.selection = {Samples(r)};
  EXPECT_FALSE(Enabled(Samples(r), kCmdExportSamples));
}

TEST(MemorySamples, ExternalEditAsksForTheEditorOnceAndStartsAnEditPerSample) {
  BridgeRig r;
  Fill(r, {}, {{1, u"One"}});
  Select(r, kTagSample, {1});
  // Dismissing the file question must start no edit, hence the empty edit path below.
  r.files.Cancel();
  Samples(r)->OnExternalEdit();
  ASSERT_EQ(r.files.requests.size(), 1u);
  EXPECT_EQ(r.files.requests[0].title, "Locate Audio Editor");
  auto* node = static_cast<CorvelMemorySampleNode*>(NodeOf(r, kTagSample, 1));
  EXPECT_TRUE(node->EditPath().empty());
  // A program that does nothing and exits at once, so the edit starts without opening a window.
  r.files.Choose("/bin/true");
  Samples(r)->OnExternalEdit();
  EXPECT_FALSE(node->EditPath().empty());
  EXPECT_TRUE(std::filesystem::is_regular_file(node->EditPath()));
  // Stored: the next edit asks nothing.
  Samples(r)->OnExternalEdit();
  // One request was cancelled and one answered; the third call added none.
  EXPECT_EQ(r.files.requests.size(), 2u);
  // Ends the edit before the rig is destroyed.
  node->StopExternalEdit();
}

TEST(MemorySamples, ShellDropsTakeAudioFilesByTheFirstFileAndWithinTheLimit) {
  BridgeRig r;
  TempDir dir;
  FillMemory(r);
  // A real Wave file to import, made by the export.
  CCorvelSample* sine = NodeOf(r, kTagSample, 1)->GetSample();
  ASSERT_TRUE(CorvelWriteSampleFile(*sine, dir.path() / "in.wav", true, 2));
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // drop.
  std::ofstream(dir.path() / "notes.txt") << "text";
  // Builds the data of a file drop and keeps the order of the names, on which the checks below
  // depend.
  auto drop = [&](std::initializer_list<const char*> names) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const char* n : names) urls << QUrl::fromLocalFile(QString::fromStdString((dir.path() / n).string()));
    data->setUrls(urls);
    return data;
  };
  CMemorySamplesUiBridge* folder = Samples(r);
  // The text file comes first, so the whole drop is refused although a Wave file follows.
  EXPECT_EQ(folder->OnDragOver(drop({"notes.txt", "in.wav"}).get(), true, false, false), 0);
  // Kept in a variable because the hover and the drop must see the same data.
  auto good = drop({"in.wav", "notes.txt"});
  ASSERT_EQ(folder->OnDragOver(good.get(), true, false, false), kDropCopy);
  EXPECT_EQ(folder->dropMenuId, 1263);
  const size_t before = Names(r, kTagSample).size();
  // Imported samples stream from a bank on disk, which is asked for first.
  r.boxes.Answer(u"The bank must be saved", kIdsOk);
  // Answers the question for the bank's file that follows the OK to saving.
  r.files.Choose(dir.path() / "New.tqb");
  EXPECT_EQ(folder->OnDrop(good.get(), kDropCopy, kDropCopy), 1);
  EXPECT_EQ(Names(r, kTagSample).size(), before + 1) << "the Wave file is imported, the text refused by the import";
}

TEST(MemorySamples, TheSampleColumnsSortBySizeChannelsAndRate) {
  BridgeRig r;
  Fill(r, {}, {{1, u"a"}, {2, u"b"}});
  {
    EngineQuiesce change(r.hub, true);
    ASSERT_TRUE(change.Held());
    CCorvelSample* s = r.hub->DataManager()->GetBank()->samples->GetSample(2);
    // Both samples start as the same sine, so apart from name and number these two fields make the
    // whole difference. Sample 2 then has the lower rate and fewer channels, and with those the
    // smaller size.
    s->rate = 22050;
    s->channelFlags = 0;
    change.Reattach(true);
  }
  CorvelNode* a = NodeOf(r, kTagSample, 1);
  CorvelNode* b = NodeOf(r, kTagSample, 2);
  CMemorySamplesUiBridge* folder = Samples(r);
  for (int column : {3, 4, 5}) {
    SCOPED_TRACE(column);
    auto compare = folder->GetCompareFunction(column);
    ASSERT_NE(compare, nullptr);
    EXPECT_GT(compare(a, b, true), 0) << "the stereo 44.1 kHz sample is the larger";
    // The last argument is the direction: false turns the order round.
    EXPECT_LT(compare(a, b, false), 0);
    // A node that is no sample counts as equal instead of being read as one.
    EXPECT_EQ(compare(a, FolderOf(r, kTagSample), true), 0);
  }
  // Column 1 puts a before b; the columns above are checked by sign, this one by its exact value.
  EXPECT_EQ(folder->GetCompareFunction(1)(a, b, true), -1);
  // The columns run from 0 to 5, as InsertColumns confirms with 6, so 6 is the first index without
  // a comparison.
  EXPECT_EQ(folder->GetCompareFunction(6), nullptr);
  QTreeWidget list;
  EXPECT_EQ(folder->InsertColumns(&list), 6);
  EXPECT_EQ(list.headerItem()->text(5), "Sample Rate");
  EXPECT_EQ(folder->GetDescription(), u"Samples (2 items)");
}
