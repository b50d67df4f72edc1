#include <gtest/gtest.h>

#include <QLabel>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTreeView>
#include <filesystem>
#include <fstream>

#include "app/CRegistryKey.h"
#include "app/CorvelMessages.h"
#include "app/CorvelWindowUtils.h"
#include "host/midi/VostraneMidiSystem.h"
#include "support/TestDirs.h"
#include "tests/app/AppRig.h"

namespace {
// A page that counts the tab view's notices.
class Page : public QLabel {
 public:
  explicit Page(const QString& text) : QLabel(text) { setAlignment(Qt::AlignCenter); }
  int changed = 0;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == UWM_TAB_PAGE_CHANGED) {
      ++changed;
      return true;
    }
    return QLabel::event(e);
  }
};

std::filesystem::path Screenshots() {
  const std::filesystem::path out = std::filesystem::path(TARROW_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(out);
  return out;
}
}  // namespace

TEST(TabView, OnlyTheChosenPageShowsAndItHearsOfTheChange) {
  TestQtApplication();
  CTabView tabs;
  tabs.resize(260, 400);
  Page* pages[] = {new Page(QStringLiteral("Sampler memory")), new Page(QStringLiteral("Files")),
                   new Page(QStringLiteral("Library"))};
  const char* titles[] = {"Memory", "Files", "Library"};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(tabs.AddPage(pages[i], QString::fromLatin1(titles[i])), pages[i]);
  tabs.show();
  QApplication::processEvents();
  auto shown = [&] {
    std::vector<bool> v;
    for (Page* p : pages) v.push_back(p->isVisible() && p->isEnabled());
    return v;
  };
  EXPECT_EQ(shown(), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(pages[0]->changed, 0);
  for (Page* p : pages) EXPECT_EQ(p->geometry(), tabs.DisplayArea());
  EXPECT_TRUE(tabs.grab().save(QString::fromStdString((Screenshots() / "tab-view.png").string())));

  tabs.TabBar()->setCurrentIndex(2);
  EXPECT_EQ(shown(), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(pages[2]->changed, 1);
  EXPECT_EQ(pages[0]->changed + pages[1]->changed, 0);
  tabs.resize(300, 500);
  QApplication::processEvents();
  EXPECT_EQ(pages[2]->geometry(), tabs.DisplayArea());
  EXPECT_EQ(tabs.DisplayArea().width(), 298);
}

TEST(SortedHeader, TheSortColumnGetsATriangleAndLessRoomForText) {
  TestQtApplication();
  QStandardItemModel model(2, 3);
  model.setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Type")});
  QTreeView view;
  auto* header = new CSortedHeaderCtrl;
  view.setHeader(header);
  view.setModel(&model);
  view.resize(450, 120);
  view.show();
  QApplication::processEvents();
  EXPECT_EQ(header->SortColumn(), -1);
  EXPECT_TRUE(header->Ascending());
  const QRect section(0, 0, 150, 20);
  const int u = header->fontMetrics().horizontalAdvance(QLatin1Char(' '));
  EXPECT_EQ(header->TextRect(1, section).width(), 150 - 4 * u);
  header->SetSort(1, false);
  EXPECT_EQ(header->TextRect(1, section).width(), 150 - 10 * u);
  EXPECT_EQ(header->TextRect(0, section).width(), 150 - 4 * u);

  // The triangle's white edge: pixels near the sorted section's right edge only.
  auto whiteNearRight = [&](int column) {
    const QImage image = header->grab().toImage();
    const int right = header->sectionViewportPosition(column) + header->sectionSize(column) - 1;
    int white = 0;
    for (int x = right - 6 * u; x < right - 2 * u; ++x)
      for (int y = 0; y < image.height(); ++y) white += image.pixel(x, y) == qRgb(255, 255, 255);
    return white;
  };
  EXPECT_GT(whiteNearRight(1), 2);
  EXPECT_EQ(whiteNearRight(2), 0);
  header->SetSort(2, true);
  EXPECT_GT(whiteNearRight(2), 2);
  EXPECT_EQ(whiteNearRight(1), 0);
  EXPECT_TRUE(view.grab().save(QString::fromStdString((Screenshots() / "sorted-header.png").string())));
}

TEST(MidiPortPickers, ListTheSystemsPortsWithThePortAsData) {
  TestQtApplication();
  CVostraneMidiSystem midi;
  midi.Init(std::make_unique<NamedMidiBackend>(std::vector<std::string>{"Keystation 49", "V-DSP MIDI In"}));
  CMidiInputComboBox inputs;
  inputs.Fill(&midi);
  ASSERT_EQ(inputs.count(), 2);
  std::vector<CVostraneMidiInputWin*> ports;
  midi.GetInputs(ports);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(inputs.Port(i), ports[static_cast<size_t>(i)]);
    EXPECT_EQ(inputs.itemText(i), QString::fromUtf16(ports[static_cast<size_t>(i)]->Name().c_str()));
  }
  CMidiOutputComboBox outputs;
  outputs.Fill(&midi);
  EXPECT_EQ(outputs.count(), 0) << "a system without ports leaves the box empty";
  inputs.Fill(nullptr);
  EXPECT_EQ(inputs.count(), 0);

  QComboBox combo;
  combo.addItems({QStringLiteral("a"), QStringLiteral("A very long port name indeed")});
  SetComboDroppedWidth(&combo, 60);
  EXPECT_EQ(combo.view()->minimumWidth(), 60);
  SetComboDroppedWidth(&combo, 2000);
  const QFontMetrics fm(combo.font());
  EXPECT_EQ(combo.view()->minimumWidth(), fm.horizontalAdvance(combo.itemText(1)) + fm.maxWidth());
}

TEST(WindowUtils, FormatThousandsGroupsByTheLocaleGiven) {
  struct Case {
    QLocale locale;
    uint32_t n;
    const char16_t* text;
  } cases[] = {{QLocale(QLocale::English, QLocale::UnitedStates), 1234567, u"1,234,567"},
               {QLocale(QLocale::English, QLocale::UnitedStates), 999, u"999"},
               {QLocale(QLocale::English, QLocale::UnitedStates), 0, u"0"},
               {QLocale(QLocale::English, QLocale::UnitedStates), 4294967295u, u"4,294,967,295"},
               {QLocale(QLocale::German, QLocale::Germany), 1234567, u"1.234.567"},
               {QLocale::c(), 1234567, u"1234567"}};
  for (const Case& c : cases) EXPECT_EQ(FormatThousands(c.n, c.locale), c.text) << c.n;
}

TEST(WindowUtils, ByteSizesInTheUnitOfTheirMode) {
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  const struct {
    int64_t size;
    int mode;
    const char16_t* text;
  } cases[] = {{1023, 1, u"1,023 bytes"},         {1024, 1, u"1 KB"},           {1048575, 1, u"1,023 KB"},
               {1048576, 1, u"1 MB"},             {5000000000, 1, u"4,768 MB"}, {5000000000, 5, u"4 GB"},
               {5000000000, 2, u"5,000,000,000 bytes"}, {2047, 3, u"1 KB"},     {123, 0, u""},
               {123, 6, u""}};
  for (const auto& c : cases) EXPECT_EQ(FormatByteSize(c.size, c.mode, us), c.text) << c.size << " " << c.mode;
}

TEST(WindowUtils, MakeCopyNameCountsPastTheCopiesThatExist) {
  TempDir dir;
  struct Case {
    std::vector<const char*> existing;
    const char* expected;
  } cases[] = {{{}, "Bass.wav"},
               {{"Bass.wav"}, "Copy of Bass.wav"},
               {{"Bass.wav", "Copy of Bass.wav"}, "Copy (2) of Bass.wav"},
               {{"Bass.wav", "Copy of Bass.wav", "Copy (2) of Bass.wav"}, "Copy (3) of Bass.wav"}};
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directories(dir.path());
    for (const char* name : c.existing) std::ofstream(dir.path() / name) << "x";
    EXPECT_EQ(MakeCopyName(dir.path(), u"Bass.wav"), dir.path() / c.expected);
  }
}

TEST(WindowUtils, RegisteredTypeNameFollowsTheExtensionsClass) {
  TestRegistry reg;
  EXPECT_EQ(GetRegisteredTypeName(u".tqb"), u"");
  {
    CRegistryKey ext(CorvelRegistryRoot::kClassesRoot);
    ext.OpenForWrite(u".tqb");
    ext.WriteString(nullptr, u"Tarrow.Bank");
  }
  EXPECT_EQ(GetRegisteredTypeName(u".tqb"), u"") << "a class without its own key";
  {
    CRegistryKey type(CorvelRegistryRoot::kClassesRoot);
    type.OpenForWrite(u"Tarrow.Bank");
    type.WriteString(nullptr, u"Tarrow Bank");
  }
  EXPECT_EQ(GetRegisteredTypeName(u".tqb"), u"Tarrow Bank");
  EXPECT_EQ(GetRegisteredTypeName(u".wav"), u"");
}

TEST(WindowUtils, SmallTextAndWindowHelpers) {
  TestQtApplication();
  EXPECT_EQ(PadRight(u"ab", 5), u"ab   ");
  EXPECT_EQ(PadRight(u"abcdef", 3), u"abcdef");
  QWidget top;
  auto* middle = new QWidget(&top);
  auto* inner = new QWidget(middle);
  QWidget stranger;
  EXPECT_TRUE(IsDescendantWindow(&top, inner));
  EXPECT_TRUE(IsDescendantWindow(&top, middle));
  EXPECT_FALSE(IsDescendantWindow(&top, &top));
  EXPECT_FALSE(IsDescendantWindow(&top, &stranger));
  EXPECT_FALSE(IsDescendantWindow(nullptr, inner));
  EXPECT_FALSE(IsDescendantWindow(&top, nullptr));
  const std::u16string folder = GetModuleFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), u'/');
  CVersionInfo none;
  EXPECT_TRUE(none.GetString().isEmpty());
}
