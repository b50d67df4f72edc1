#pragma once
// What the import and save dialogs' tests share: audio files written by sox,
// a modal dialog worked from inside its own event loop, and screenshots.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

inline std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// A tone (sine unless told) written by sox (the type by the extension); the frame count soxi reads back.
inline long WriteTone(const std::filesystem::path& file, double hz, double seconds, int channels = 1,
                      const char* wave = "sine") {
  RunCommand("sox -n -r 44100 -c " + std::to_string(channels) + " -b 16 '" + file.string() + "' synth " +
             std::to_string(seconds) + " " + wave + " " + std::to_string(hz) + " 2>&1");
  return std::atol(RunCommand("soxi -s '" + file.string() + "' 2>/dev/null").c_str());
}

// Works the first visible top-level widget of type T once its modal loop runs.
template <class T>
void WhenShown(std::function<void(T&)> work) {
  QTimer::singleShot(0, [work] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = dynamic_cast<T*>(w); d && d->isVisible()) {
        work(*d);
        return;
      }
    ADD_FAILURE() << "no dialog was shown";
  });
}

inline std::filesystem::path Screenshot(QWidget& w, const char* name) {
  const auto p = std::filesystem::path(TARROW_BINARY_DIR) / name;
  EXPECT_TRUE(w.grab().save(QString::fromStdString(p.string())));
  return p;
}
