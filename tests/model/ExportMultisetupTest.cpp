// A selection taken from a saved bank's own table of contents names its
// multisetups by the tag the bank file uses; exporting it must carry them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>

#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "platform/CorvelPCFile.h"
#include "samples/CorvelSample.h"
#include "support/TestDirs.h"

namespace {

// Sets only the first part's preset and the tempo beside the name; these are the two values
// MultisOf compares.
CCorvelMultiSetup* Multi(const std::u16string& name, int16_t preset, float tempo) {
  auto* m = new CCorvelMultiSetup;
  m->SetName(name.data(), static_cast<int32_t>(name.size()));
  m->parts[0].presetNumber = preset;
  m->tempo = tempo;
  return m;
}

// Multisetups by number: the first part's preset and the tempo.
std::map<int32_t, std::pair<int32_t, float>> MultisOf(const CCorvelData& bank) {
  // Empty slots are skipped, so the keys show the numbers in use: the bank below gives 0 with {1,
  // 96} and 3 with {-1, 140}.
  std::map<int32_t, std::pair<int32_t, float>> out;
  for (int32_t i = 0; i < bank.multisetups->GetCount(); ++i)
    if (const CCorvelMultiSetup* m = bank.multisetups->GetMultiSetup(i)) out[i] = {m->parts[0].presetNumber, m->tempo};
  return out;
}

struct TocCase {
  const char* name;
  bool presetsToo;  // the presets' entries are selected as well
};

// googletest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const TocCase& c, std::ostream* os) { *os << c.name; }

class ExportFromToc : public ::testing::TestWithParam<TocCase> {};

TEST_P(ExportFromToc, MultisetupsNamedByTheBanksOwnEntriesAreExported) {
  TempDir dir;
  const auto bankPath = dir / "Bank.tqb";
  CCorvelDataManager manager(false, 64, 2048, nullptr);
  manager.NewBank();
  CCorvelData* bank = manager.GetBank();
  auto* preset = new CCorvelPreset;
  preset->SetName(u"Lead", 4);
  bank->presets->ReplaceAt(preset, 1);
  // Numbers 0 and 3 leave a gap, so an export that renumbered the multisetups would fail the
  // comparison.
  bank->multisetups->ReplaceAt(Multi(u"Stage", 1, 96.0f), 0);
  bank->multisetups->ReplaceAt(Multi(u"Studio", -1, 140.0f), 3);
  ASSERT_EQ(manager.SaveBank(new CCorvelPCFile(bankPath), kCorvelWriteOwnSave, nullptr), 0);
  const auto expected = MultisOf(*manager.GetBank());
  ASSERT_EQ(expected.size(), 2u);

  CCorvelTocEntryList toc;
  // The temporary unique_ptr keeps the file alive until the call returns and then deletes it,
  // whereas SaveBank and ExportObjects are handed a bare new file.
  ASSERT_EQ(CCorvelDataManager::ReadBankToc(std::make_unique<CCorvelPCFile>(bankPath).get(), &toc), 0);
  CCorvelTocEntryList selection;
  int32_t multiEntries = 0;
  for (int32_t e = 0; e < toc.GetCount(); ++e) {
    const CCorvelTocEntry* entry = toc.GetEntry(e);
    const bool multi = CorvelTagIsOfKind(entry->tag, kCorvelKindMultiSetup);
    multiEntries += multi;
    // Entries are copied, so the selection does not share objects with the table of contents.
    if (multi || (GetParam().presetsToo && IsPresetTag(entry->tag))) selection.Append(new CCorvelTocEntry(*entry));
  }
  // Without this check, a tag that was not recognised would leave the selection short and blur the
  // cause of a later failure.
  ASSERT_EQ(multiEntries, 2);

  const auto exported = dir / "Export.tqb";
  ASSERT_EQ(manager.ExportObjects(new CCorvelPCFile(exported), kCorvelWriteOwnSave, &selection, nullptr), 0);
  EXPECT_EQ(MultisOf(*manager.GetBank()), expected);  // the bank keeps its own

  // A second manager reads the export from disk, so nothing held by the first can make the
  // comparison pass.
  CCorvelDataManager reader(false, 64, 2048, nullptr);
  ASSERT_EQ(reader.OpenBank(new CCorvelPCFile(exported), nullptr), 0);
  EXPECT_EQ(MultisOf(*reader.GetBank()), expected);
  // Preset 1 may appear only if its entry was selected. Without it, the first multisetup must
  // still name preset 1.
  EXPECT_EQ(reader.GetBank()->presets->GetPreset(1) != nullptr, GetParam().presetsToo);
}

INSTANTIATE_TEST_SUITE_P(Selections, ExportFromToc,
                         ::testing::Values(TocCase{"multisetupsOnly", false}, TocCase{"wholeToc", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
