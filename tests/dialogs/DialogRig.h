#pragma once
// What the operation dialogs' tests share: the application (offscreen), a
// settings store of the test's own, the messages a dialog would have shown,
// and a picture of a dialog as it stands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <string>
#include <vector>

#include "dialogs/CorvelDialogFields.h"
#include "dialogs/PersistentDialog.h"
#include "support/TestRegistry.h"

QApplication& DialogTestApplication();

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Types the text into the field and leaves it for another control.
  static void TypeAndLeave(QLineEdit* edit, const QString& text);
  // Types the text and presses Enter at once: OK without leaving the field.
  static void TypeAndEnter(CorvelOperationDialog& d, QLineEdit* edit, const QString& text);
  // Grabs the filled dialog into /tmp/opdialogs_<name>.png; false when empty.
  static bool Shot(QWidget& w, const char* name);
  // A stored number of the section, or missing.
  static bool Stored(const std::u16string& section, const std::u16string& name, int32_t* value);
  static void Store(const std::u16string& section, const std::u16string& name, int32_t value);

  std::vector<std::u16string> messages;

 private:
  TestRegistry registry_;
};
