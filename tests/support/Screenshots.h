#pragma once
#include <QString>
#include <filesystem>
#include <string>

// The tests' screenshots, to be looked at: in the build's own folder, never
// a shared temporary one that another run writes to or a full disk refuses.
inline std::filesystem::path ScreenshotDir() {
  const std::filesystem::path out = std::filesystem::path(TARROW_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(out);
  return out;
}
inline QString ScreenshotPath(const std::string& name) { return QString::fromStdString((ScreenshotDir() / name).string()); }
