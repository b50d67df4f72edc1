/*
 * Copies templates kept as float arrays in the registry into template files, one run per user
 * store. ConvertTemplatesToV2 walks the kinds it has a layout for, reads each stored array with
 * its labels, and pairs the float at position i with the parameter number at position i of the
 * layout. The number then decides whether the value is stored as a long or a float. The layout
 * tables therefore describe the stored data: inserting, dropping or reordering a number shifts the
 * meaning of the floats behind it.
 */
#include "views/templates/TemplateConversion.h"

#include <QString>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "app/CorvelAppSettings.h"
#include "os/OsRegistry.h"
#include "views/templates/TemplateFile.h"
#include "views/templates/TemplateStore.h"

namespace {

constexpr char16_t kConvertedMark[] = u"ConvertedToV2";
// Label value names run "000" to "999".
constexpr int kMaxLabelValues = 1000;
// Reading of a template's labels ends at the first one longer than this.
constexpr size_t kMaxLabelChars = 1023;

std::u16string TemplatesKeyPath() { return GetFamilyRegistryPath() + u"\\Templates\\"; }

// Appends the numbers from from to to, both included, each repeated in place: 83 to 84 with times
// 2 gives 83, 83, 84, 84.
void Range(std::vector<int32_t>& out, int32_t from, int32_t to, int times = 1) {
  for (int32_t n = from; n <= to; ++n)
    for (int t = 0; t < times; ++t) out.push_back(n);
}

// A doubled number takes two neighbouring floats of the array. The first two ranges fill positions
// 0 to 16, so positions 17 and 18 both belong to 83; without the repeats the later floats would
// land on wrong numbers.
std::vector<int32_t> VoiceProcessingLayout() {
  std::vector<int32_t> v;
  Range(v, 39, 43);
  Range(v, 57, 68);
  Range(v, 83, 84, 2);
  Range(v, 87, 92, 2);
  Range(v, 105, 116);
  Range(v, 129, 182);
  Range(v, 272, 289);
  Range(v, 375, 378);
  Range(v, 552, 552);
  Range(v, 553, 553, 2);
  Range(v, 554, 590);
  Range(v, 630, 665, 2);
  Range(v, 666, 667);
  Range(v, 669, 676);
  Range(v, 868, 868);
  return v;
}

std::vector<int32_t> Span(int32_t from, int32_t to) {
  std::vector<int32_t> v;
  Range(v, from, to);
  return v;
}

// Built at the first call and kept for the run of the program, so the pointers V1TemplateLayout
// hands out stay valid.
const std::map<std::u16string, std::vector<int32_t>>& Layouts() {
  static const std::map<std::u16string, std::vector<int32_t>> layouts = [] {
    std::map<std::u16string, std::vector<int32_t>> m;
    m[u"Filter"] = {83, 84, 87, 88, 89, 90, 91, 92, 553};
    m[u"Bend"] = {666, 667};
    m[u"Tuning"] = {41, 42, 43, 57};
    m[u"Key"] = {61, 62, 65, 66, 67, 552};
    m[u"Glide"] = {63, 64};
    m[u"Chorus"] = {58, 59, 60};
    m[u"LFO"] = {105, 106, 107, 108, 109, 675};
    m[u"Lags"] = {115, 116};
    m[u"Cords"] = Span(129, 155);
    m[u"Amplifier"] = {39, 40, 68, 375, 376, 377, 378, 554, 868};
    m[u"Envelope"] = Span(630, 641);
    // These two follow the twelve numbers of the span, at positions 12 and 13.
    m[u"Envelope"].insert(m[u"Envelope"].end(), {669, 670});
    m[u"Voice Processing"] = VoiceProcessingLayout();
    m[u"Preset Globals"] = {0, 1, 668, 780, 781, 782};
    m[u"Preset Modulators"] = {684, 685, 686, 687};
    m[u"Preset Cords"] = Span(688, 711);
    m[u"Effects"] = Span(901, 913);
    m[u"Preset Initial Controllers"] = {2, 3, 4, 5};
    Range(m[u"Preset Initial Controllers"], 513, 524);
    return m;
  }();
  return layouts;
}

const std::set<int32_t>& LongNumbers() {
  static const std::set<int32_t> numbers = [] {
    std::vector<int32_t> v{0, 40, 41, 43, 57, 60, 64, 68, 106, 109, 553, 554, 675, 751, 868};
    Range(v, 2, 5);
    Range(v, 87, 92);
    // Cords come in groups of three numbers, of which the first two are longs and the third stays
    // a float: 129 and 130 are longs, 131 is not. The preset cords from 688 follow the same
    // pattern.
    for (int cord = 0; cord < 9; ++cord) v.insert(v.end(), {129 + 3 * cord, 130 + 3 * cord});
    Range(v, 375, 378);
    Range(v, 380, 409);
    Range(v, 513, 524);
    Range(v, 667, 670);
    for (int cord = 0; cord < 8; ++cord) v.insert(v.end(), {688 + 3 * cord, 689 + 3 * cord});
    Range(v, 780, 782);
    return std::set<int32_t>(v.begin(), v.end());
  }();
  return numbers;
}

}  // namespace

// The kind has to match a table name exactly, including case.
const std::vector<int32_t>* V1TemplateLayout(const std::u16string& kind) {
  auto it = Layouts().find(kind);
  return it == Layouts().end() ? nullptr : &it->second;
}

bool V1ParameterIsLong(int32_t number) { return LongNumbers().count(number) != 0; }

std::u16string DefaultSectionTitle(const std::u16string& kind) {
  if (kind == u"Envelope") return u"Amp Envelope";
  if (kind == u"LFO") return u"LFO 1";
  if (kind == u"Effects") return u"Effects A";
  return {};
}

bool V1Template::ReadFromRegistry(const OsRegistryKey& kindKey, const std::u16string& valueName) {
  values.clear();
  labels.clear();
  uint32_t type = 0;
  std::vector<uint8_t> data;
  if (kindKey.GetValue(valueName, &type, &data) != kOsRegOk) return false;
  // Whole floats count; leftover bytes are dropped, so 10 bytes give 2 values.
  values.resize(data.size() / 4);
  for (size_t i = 0; i < values.size(); ++i) {
    // Little-endian IEEE floats, whatever the value's stored type.
    uint32_t bits = static_cast<uint32_t>(data[4 * i]) | static_cast<uint32_t>(data[4 * i + 1]) << 8 |
                    static_cast<uint32_t>(data[4 * i + 2]) << 16 | static_cast<uint32_t>(data[4 * i + 3]) << 24;
    std::memcpy(&values[i], &bits, 4);
  }
  OsRegistryKey labelKey;
  // Labels are optional: without the sub-key the read still succeeds, with an empty label list.
  if (labelKey.Open(OsRegistryHive::kCurrentUser, kindKey.GetPath() + u"\\" + valueName, false, kOsRegRead) == kOsRegOk) {
    for (int i = 0; i < kMaxLabelValues; ++i) {
      std::u16string text;
      const std::u16string name = QString::asprintf("%03d", i).toStdU16String();
      // The names have to run without a gap: with "000", "001" and "003" present, two labels are
      // read.
      if (labelKey.GetString(name, &text) != kOsRegOk || text.size() > kMaxLabelChars) break;
      labels.push_back(text);
    }
  }
  return true;
}

void ConvertTemplatesToV2() {
  OsRegistryKey templates;
  if (templates.Open(OsRegistryHive::kCurrentUser, TemplatesKeyPath(), false, kOsRegReadWrite) != kOsRegOk) return;
  uint32_t mark = 0;
  if (templates.GetDword(kConvertedMark, &mark) == kOsRegOk && mark != 0) return;

  std::vector<std::u16string> kinds;
  std::u16string name;
  for (uint32_t i = 0; templates.EnumSubKey(i, &name) == kOsRegOk; ++i) kinds.push_back(name);
  for (const std::u16string& kind : kinds) {
    const std::vector<int32_t>* layout = V1TemplateLayout(kind);
    if (!layout) continue;
    OsRegistryKey kindKey;
    if (kindKey.Open(OsRegistryHive::kCurrentUser, templates.GetPath() + u"\\" + kind, false, kOsRegRead) != kOsRegOk)
      continue;
    std::vector<std::u16string> valueNames;
    uint32_t type = 0;
    for (uint32_t i = 0; kindKey.EnumValue(i, &name, &type) == kOsRegOk; ++i) valueNames.push_back(name);
    std::vector<std::u16string> names;
    for (const std::u16string& valueName : valueNames) {
      V1Template old;
      old.ReadFromRegistry(kindKey, valueName);
      TemplateEntry entry;
      entry.name = valueName;
      // A slash is refused in a template file name, so "Bass/Lead" is stored as "Bass-Lead".
      for (char16_t& c : entry.name)
        if (c == u'/') c = u'-';
      entry.module = kind;
      // The section title decides which path prefix and index offset SaveTemplateFile uses, so it
      // has to be set before the save.
      entry.sectionTitle = DefaultSectionTitle(kind);
      // Stops at the shorter of the two: surplus floats are ignored, and numbers without a float
      // are left unset.
      for (size_t i = 0; i < old.values.size() && i < layout->size(); ++i) {
        const int32_t number = (*layout)[i];
        const float f = old.values[i];
        // Casting a float that does not fit, or a NaN, to an int is undefined in C++, so those
        // cases are caught before the cast. 2147483520 is the largest float below 2^31, and -1.9
        // becomes -1.
        if (V1ParameterIsLong(number)) {
          // Truncated toward zero; a value no int holds (or not a number) is held at the nearest end.
          const int32_t n = std::isnan(f) ? 0 : f >= 2147483520.0f ? INT32_MAX : f <= -2147483648.0f ? INT32_MIN
                                                                                                     : static_cast<int32_t>(f);
          entry.SetValue(number, ControlValue::Int(n));
        } else {
          entry.SetValue(number, ControlValue::Float(f));
        }
      }
      entry.labels = old.labels;
      SaveTemplateFile(entry);
      names.push_back(entry.name);
    }
    WriteTemplateToc(kind, names);
  }
  // Set after all kinds are done, so a run that is broken off starts over the next time.
  templates.SetDword(kConvertedMark, 1);
}
