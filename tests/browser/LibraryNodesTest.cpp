/*
 * Runs the library part of the browser tree against a real index built from two small bank files,
 * and checks the folders, their order and the links from objects to banks. SetUp writes the banks,
 * waits for the index to take them in and installs it in the shared LibraryServices() record,
 * because the nodes are never handed an index directly. A fixture test then hangs a library node
 * under a root and calls EnsurePopulated before it looks at any children. The last two tests need
 * no index: one checks how row types map to folders, the other populates with the services
 * cleared.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "browser/CorvelLibraryNodes.h"
#include "librarian/CorvelWinLibIndex.h"
#include "librarian/LibraryTree.h"
#include "support/TestDirs.h"
#include "tests/browser/NodeRig.h"

namespace fs = std::filesystem;

namespace {

// The real index over a folder of banks, updated once.
class LibraryNodes : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dir / "banks";
    fs::create_directories(root / "sub");
    // The padded "grand  " and "Keys " show whether blanks are trimmed, and the mix of capital and
    // small initials shows whether sorting ignores case.
    WriteOwnBank(root / "Piano.tqb", {{{0, u"grand  ", u"Keys "}, {2, u"Bright", u"Keys"}},
                                      {{1, u"Low C", u"Piano", 300, false}, {3, u"pad", u"Pads", 500, true}}});
    WriteLegacyBank(root / "sub" / "Strings.k7b", {{{1, u"Cello Section", u""}}, {{1, u"Cello", u"", 200, false}}});
    index = std::make_unique<CCorvelWinLibIndex>(dir / "db" / "Library.db");
    ASSERT_TRUE(index->BindDatabaseLibrary(TARROW_VOSTRANESQL));
    ASSERT_EQ(index->Init(), 0);
    ASSERT_EQ(index->StartUpdate(root), 0);
    int state = kLibUpdateRunning;
    // The update goes on after StartUpdate returns, so its state is polled. The deadline keeps a
    // stuck update from hanging the run: the state is then still running and the assertion after
    // the loop fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (state == kLibUpdateRunning && std::chrono::steady_clock::now() < deadline) {
      index->GetStatus(&state, nullptr);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(state, kLibUpdateIdle);
    CorvelLibraryServices& s = LibraryServices();
    // The record is shared by the whole process, so it is emptied first and no callback set
    // elsewhere stays in it.
    s = {};
    s.index = index.get();
    s.showStatus = [this](const std::u16string& t) { status.push_back(t); };
    s.isRomPoolBank = [this](const fs::path&) {
      ++romChecks;
      return false;
    };
  }
  // Runs before the fixture's members are destroyed, and also when an assertion in SetUp fails, so
  // the shared record never keeps the raw index pointer or the lambdas that capture this fixture
  // beyond its life.
  void TearDown() override { LibraryServices() = {}; }

  static std::vector<std::u16string> Names(const CorvelNode* node) {
    std::vector<std::u16string> out;
    for (const CorvelNode* c : node->Children()) out.push_back(c->Name());
    return out;
  }

  // Members are destroyed in reverse order, so the index goes before the directory that holds its
  // database.
  TempDir dir;
  fs::path root;
  std::unique_ptr<CCorvelWinLibIndex> index;
  std::vector<std::u16string> status;
  int romChecks = 0;
};

TEST_F(LibraryNodes, TheIndexShowsAsBanksPresetsAndSamplesSortedByName) {
  CorvelRootNode tree;
  auto* library = new CorvelLibraryNode(&tree);
  ASSERT_TRUE(library->EnsurePopulated());
  ASSERT_EQ(library->Children().size(), 3u);
  const CorvelNode* banks = library->Children()[0];
  const CorvelNode* presets = library->Children()[1];
  const CorvelNode* samples = library->Children()[2];
  EXPECT_EQ(banks->GetKind(), kNodeLibraryBanksFolder);
  EXPECT_EQ(presets->GetKind(), kNodeLibraryPresetsFolder);
  EXPECT_EQ(samples->GetKind(), kNodeLibrarySamplesFolder);
  // The populated bit depends on whether a folder has been filled yet, so it is masked out and
  // only the fixed flags are compared.
  EXPECT_EQ(banks->Flags() & ~kNodePopulated, 0x1414u);
  EXPECT_EQ(presets->Flags() & ~kNodePopulated, 0x1814u);
  EXPECT_EQ(samples->Flags() & ~kNodePopulated, 0x1814u);

  EXPECT_EQ(Names(banks), (std::vector<std::u16string>{u"Piano.tqb", u"Strings.k7b"}));
  EXPECT_EQ(banks->Children()[0]->GetPath(), (root / "Piano.tqb").u16string());
  // Sorted with letters in any case; the trailing blanks are gone.
  EXPECT_EQ(Names(presets), (std::vector<std::u16string>{u"Bright", u"Cello Section", u"grand"}));
  EXPECT_EQ(Names(samples), (std::vector<std::u16string>{u"Cello", u"Low C", u"pad"}));

  // "grand" sorts last of the three presets, hence child 2. Its category was written as "Keys "
  // and must come back trimmed.
  auto* grand = dynamic_cast<CorvelBankObjectInterface*>(presets->Children()[2]);
  ASSERT_TRUE(grand);
  EXPECT_EQ(grand->GetCategory(), u"Keys");
  EXPECT_EQ(grand->GetObjectNumber(), 0);
  // A preset row reports no size, unlike the sample checked below.
  EXPECT_EQ(grand->GetObjectSize(), 0u);
  EXPECT_EQ(grand->GetBankNode(), banks->Children()[0]);
  auto* pad = dynamic_cast<CorvelBankObjectInterface*>(samples->Children()[2]);
  ASSERT_TRUE(pad);
  EXPECT_EQ(pad->GetObjectNumber(), 3);
  EXPECT_GT(pad->GetObjectSize(), 0u);
  EXPECT_EQ(pad->GetBankNode(), banks->Children()[0]);
  // Two samples of one bank cost one check of the bank.
  EXPECT_EQ(romChecks, 2);
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status.back(), u"For Help, press F1");
}

// Keeps a preset object alive while its bank's node is deleted, which is why the banks folder is
// refreshed first and the presets folder only after GetBankNode has been asked again.
TEST_F(LibraryNodes, ADeletedBankNodeIsNeverHandedOutAndItsObjectsGoOnRefresh) {
  CorvelRootNode tree;
  auto* library = new CorvelLibraryNode(&tree);
  ASSERT_TRUE(library->EnsurePopulated());
  CorvelNode* banks = library->Children()[0];
  CorvelNode* presets = library->Children()[1];
  CorvelNode* samples = library->Children()[2];
  auto* cello = dynamic_cast<CorvelBankObjectInterface*>(presets->Children()[1]);
  ASSERT_TRUE(cello);
  ASSERT_EQ(cello->GetBankNode(), banks->Children()[1]);  // found once: a pointer could be kept

  // The index is not updated again after the file is removed, so the refreshes alone must leave
  // out its bank, preset and sample.
  fs::remove(root / "sub" / "Strings.k7b");
  banks->Refresh();
  ASSERT_EQ(Names(banks), (std::vector<std::u16string>{u"Piano.tqb"}));
  // The object asks again and finds no bank rather than the deleted node.
  EXPECT_EQ(cello->GetBankNode(), nullptr);
  // The refresh takes the cello row out of its folder, so the pointer is not used from here on.
  presets->Refresh();
  samples->Refresh();
  EXPECT_EQ(Names(presets), (std::vector<std::u16string>{u"Bright", u"grand"}));
  EXPECT_EQ(Names(samples), (std::vector<std::u16string>{u"Low C", u"pad"}));
}

TEST_F(LibraryNodes, ABankPathDifferingInCaseFindsNoBank) {
  CorvelRootNode tree;
  auto* library = new CorvelLibraryNode(&tree);
  ASSERT_TRUE(library->EnsurePopulated());
  CorvelNode* presets = library->Children()[1];
  CorvelLibEntry row;
  row.name = u"Stray";
  row.path = root / "piano.tqb";  // not the banks folder's spelling
  // The copy gives the row a file that exists, so a null bank means that no node matched the path,
  // not that the file was missing.
  fs::copy_file(root / "Piano.tqb", row.path);
  row.type = kLibTypePreset;
  auto* stray = new CorvelLibraryPresetNode(presets, row);
  EXPECT_EQ(stray->GetBankNode(), nullptr);
}

// Each of the three folders is reached from several row types, and the unknown type "XXXX" comes
// back as its own tag instead of falling into one of them.
TEST(LibraryTypes, RowTypesSelectTheirFolders) {
  struct Case {
    const char* type;
    const char* folder;
  } cases[] = {{"K7B0", "BANK"}, {"K8B0", "BANK"}, {"K7Br", "BANK"}, {"K7P1", "PRST"}, {"PRST", "PRST"},
               {"MP3 ", "SMPL"}, {"WAVE", "SMPL"}, {"SMPL", "SMPL"}, {"XXXX", "XXXX"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // The tag functions take an array of five characters, four and the terminator, while the table
    // holds plain pointers. The cast is valid only because each literal has exactly four
    // characters, which is why "MP3 " keeps its blank.
    const int32_t type = CorvelLibType(*reinterpret_cast<const char(*)[5]>(c.type));
    EXPECT_EQ(CorvelLibraryFolderTagOfType(type), CorvelMakeTag(*reinterpret_cast<const char(*)[5]>(c.folder)));
  }
}

// A failed query leaves three empty folders and the Library populated.
TEST(LibraryWithoutIndex, AFailedQueryLeavesEmptyFolders) {
  LibraryServices() = {};
  CorvelRootNode tree;
  auto* library = new CorvelLibraryNode(&tree);
  EXPECT_TRUE(library->EnsurePopulated());
  ASSERT_EQ(library->Children().size(), 3u);
  for (const CorvelNode* f : library->Children()) EXPECT_TRUE(f->Children().empty());
}

}  // namespace
