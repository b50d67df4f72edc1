/*
 * Builds registry paths around one changeable application name, so a new name alters only the
 * paths built after it is set.
 */
#include "platform/CorvelAppKeys.h"

namespace {
std::u16string& ApplicationName() {
  static std::u16string name = kCorvelDefaultApplicationName;
  return name;
}
}  // namespace

// The reference shows later name changes too.
const std::u16string& CorvelApplicationName() { return ApplicationName(); }

void CorvelSetApplicationName(const std::u16string& name) { ApplicationName() = name; }

std::u16string CorvelAppRegistryPath() {
  return std::u16string(u"Software\\") + kCorvelCompanyName + u"\\" + ApplicationName();
}

std::u16string CorvelFamilyRegistryPath() {
  return std::u16string(u"Software\\") + kCorvelCompanyName + u"\\" + kCorvelFamilyName;
}
