#include "app/CorvelByteSize.h"

#include <QLocale>

QString FormatByteSize(int64_t size, int mode) {
  static const char* const kUnits[] = {" bytes", " KB", " MB", " GB"};
  int unit = 0;
  if (mode == 1) {
    const int64_t magnitude = size < 0 ? -size : size;
    unit = magnitude < 1024 ? 0 : (magnitude < 1048576 ? 1 : 2);
  } else if (mode >= 2 && mode <= 5) {
    unit = mode - 2;
  } else {
    return {};
  }
  int64_t value = size;
  for (int i = 0; i < unit; ++i) value /= 1024;
  QLocale locale = QLocale::system();
  locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
  return locale.toString(static_cast<int>(static_cast<int32_t>(value))) + QLatin1String(kUnits[unit]);
}
