// The sample editor in the whole program, as its user works it from the
// menus: the processing dialogs it opens and what they show.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QSlider>
#include <filesystem>
#include <string>

#include "app/CRegistryKey.h"
#include "platform/CorvelAppKeys.h"
#include "support/ProgramSession.h"
#include "views/sampleeditor/CCorvelSampleView.h"

namespace {
void StoreSetting(const std::u16string& section, const char16_t* name, uint32_t value) {
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.OpenForWrite(CorvelAppRegistryPath() + kCorvelSettingsKey + u"\\" + section);
  key.WriteDWORD(name, value);
}
}  // namespace

// Convert to Mono and Spectramesh open where the user left them last: the
// stored mix or intensity, or, before any was stored, an even mix and no
// intensity at all.
TEST(ProgramSampleEditor, ConvertToMonoAndSpectrameshOpenAtTheValueStoredLast) {
  ProgramSession program;
  ASSERT_TRUE(program.Start());
  ASSERT_TRUE(program.Click(program.Entry(kNodeMemorySamples, 0)));
  ASSERT_NE(program.Shown<CCorvelSampleView>(), nullptr);
  // Spectramesh works with what the clipboard holds.
  ASSERT_TRUE(program.Choose({"Sample Edit", "Select All"}));
  ASSERT_TRUE(program.Choose({"Edit", "Copy"}));
  struct Case {
    const char* item;
    const char16_t* section;
    const char16_t* value;
    int stored;  // -1: nothing stored yet
    int shown;
  } cases[] = {
      {"Spectramesh...", u"Spectramesh", u"Intensity", -1, 0},
      {"Convert to Mono...", u"Stereo To Mono", u"Mix", -1, 50},
      {"Spectramesh...", u"Spectramesh", u"Intensity", 60, 60},
      {"Convert to Mono...", u"Stereo To Mono", u"Mix", 100, 100},
      {"Convert to Mono...", u"Stereo To Mono", u"Mix", 20, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " stored " + std::to_string(c.stored));
    if (c.stored >= 0) StoreSetting(c.section, c.value, static_cast<uint32_t>(c.stored));
    int bar = -1;
    QString text;
    program.WhenModal([&](QWidget* modal) {
      if (c.stored == 60) {
        const std::filesystem::path out = std::filesystem::path(TARROW_BINARY_DIR) / "screenshots";
        std::filesystem::create_directories(out);
        EXPECT_TRUE(modal->grab().save(QString::fromStdString((out / "sample-editor-spectramesh-stored.png").string())));
      }
      if (auto* slider = modal->findChild<QSlider*>()) bar = slider->value();
      if (auto* edit = modal->findChild<QLineEdit*>()) text = edit->text();
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    });
    ASSERT_TRUE(program.Choose({"Sample Edit", c.item}));
    EXPECT_EQ(bar, c.shown);
    EXPECT_EQ(text.toStdString(), std::to_string(c.shown));
  }
  EXPECT_TRUE(program.Close());
}
