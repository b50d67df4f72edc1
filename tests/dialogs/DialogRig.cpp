/*
 * Stands between a test and the parts of the program a dialog touches: message boxes, edits and
 * stored settings. While a test runs, a script takes the place of the message box, keeps its text
 * in messages and answers at once, so no modal box waits for a click. Store and Stored reach the
 * settings under one fixed path, so a test can prepare values before a dialog opens and read them
 * back later.
 */
#include "tests/dialogs/DialogRig.h"

#include <QImage>
#include <QPixmap>

#include "app/CorvelMessageBox.h"
#include "os/OsRegistry.h"
#include "tests/bridges/BridgeRig.h"
#include "support/Screenshots.h"

namespace {
constexpr char16_t kSettings[] = u"Software\\Quenfor Professional\\Tarrow\\Settings\\";
}  // namespace

// The program's one application object, shared with the bridges' rig that
// the import dialogs' tests run over.
QApplication& DialogTestApplication() { return BridgeTestApplication(); }

void DialogTest::SetUp() {
  CorvelSetMessageBoxScript([this](const CorvelMessageBoxRequest& r) {
    messages.push_back(r.text);
    // The first button offered is the answer, or 0 when the request names none.
    return r.buttons.empty() ? 0 : r.buttons.front();
  });
}

// The script holds this fixture's address and must not outlive it.
void DialogTest::TearDown() { CorvelSetMessageBoxScript({}); }

void DialogTest::TypeAndLeave(QLineEdit* edit, const QString& text) {
  edit->setText(text);
  CorvelLeaveField(edit);
}

void DialogTest::TypeAndEnter(CorvelOperationDialog& d, QLineEdit* edit, const QString& text) {
  edit->setText(text);
  edit->setFocus();
  // CorvelLeaveField is not called, so accept() itself has to take in the new text.
  d.accept();
}

bool DialogTest::Shot(QWidget& w, const char* name) {
  w.adjustSize();
  const QImage image = w.grab().toImage();
  return !image.isNull() && image.save(ScreenshotPath("opdialogs_" + std::string(name) + ".png"));
}

bool DialogTest::Stored(const std::u16string& section, const std::u16string& name, int32_t* value) {
  OsRegistryKey key;
  key.Open(OsRegistryHive::kCurrentUser, kSettings + section, false);
  uint32_t type = 0;
  std::vector<uint8_t> data;
  // Type and size are checked before four bytes are copied; on false, value is left as it was.
  if (!key.IsOpen() || key.GetValue(name, &type, &data) != kOsRegOk || type != kOsRegDword || data.size() != 4)
    return false;
  std::memcpy(value, data.data(), 4);
  return true;
}

void DialogTest::Store(const std::u16string& section, const std::u16string& name, int32_t value) {
  OsRegistryKey key;
  key.Open(OsRegistryHive::kCurrentUser, kSettings + section, true);
  ASSERT_TRUE(key.IsOpen());
  ASSERT_EQ(key.SetValue(name, kOsRegDword, &value, 4), kOsRegOk);
}
