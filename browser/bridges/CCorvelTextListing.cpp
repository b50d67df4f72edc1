// File > Save Text Listing: the presets and samples of the memory as the tree
// shows them (unsaved changes included), one line each, in a text file with
// CRLF line ends and UTF-8 text.
#include <QLocale>
#include <QString>
#include <cstdio>
#include <ctime>
#include <memory>

#include "app/CorvelWindowUtils.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/bridges/CCorvelInstrumentUiBridge.h"
#include "browser/bridges/CorvelBridgeMessages.h"
#include "host/hub/CorvelNexus.h"
#include "model/CorvelData.h"
#include "resources/CorvelResources.h"
#include "samples/CorvelSample.h"
#include "samples/CorvelSampleList.h"

namespace {
constexpr int kMsgFileNotOpened = 188;

std::u16string Padded(std::u16string field, size_t width) {
  // A longer field is kept whole.
  if (field.size() < width) field.append(width - field.size(), u' ');
  return field;
}

std::u16string Printf(const char* format, int a, int b = 0) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b);
  return QString::fromLatin1(text).toStdU16String();
}

// The text of each line feed becomes CR LF; everything else goes out as UTF-8,
// which holds every name whatever the user's locale.
void Append(std::string* out, const std::u16string& text) {
  const std::string utf8 = QString::fromStdU16String(text).toStdString();
  for (char c : utf8) {
    if (c == '\n') out->push_back('\r');
    out->push_back(c);
  }
}
}  // namespace

std::u16string CorvelListingDate(const std::tm& t) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const int day = t.tm_wday >= 0 && t.tm_wday < 7 ? t.tm_wday : 0;
  const int month = t.tm_mon >= 0 && t.tm_mon < 12 ? t.tm_mon : 0;
  // The day of the month always has two digits: glibc's asctime would pad it with a blank.
  char text[64];
  std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %d\n", kDays[day], kMonths[month], t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
  return QString::fromLatin1(text).toStdU16String();
}

std::string CCorvelInstrumentUiBridge::BuildTextListing(const std::tm& when, const QLocale& locale) const {
  std::string out;
  CorvelNexus* hub = Hub();
  std::u16string bankName = hub ? std::filesystem::path(hub->fileName).filename().u16string() : std::u16string();
  if (bankName.empty()) bankName = u"Untitled.tqb";
  Append(&out, CorvelFormatString(1252, {bankName}));
  Append(&out, CorvelListingDate(when));

  CorvelInstrumentNode* memory = FindInstrumentNode();
  if (!memory) return out;
  CorvelMemoryFolderNode* presets = memory->FindMemoryFolder(kTagPreset);
  if (presets && !presets->Children().empty()) {
    Append(&out, CorvelString(1253));
    for (CorvelNode* child : presets->Children()) {
      auto* preset = dynamic_cast<CorvelMemoryObjectNode*>(child);
      if (!preset) continue;
      const int n = preset->Number();
      Append(&out, Padded(Printf("%03d", n), 8) + u"\t" + Padded(Printf("%03d:%03d", n / 128, n % 128), 12) + u"\t" +
                       Padded(preset->Name(), 34) + u"\t" + preset->Category() + u"\n");
    }
  }
  CorvelMemoryFolderNode* samples = memory->FindMemoryFolder(kTagSample);
  if (samples && !samples->Children().empty()) {
    Append(&out, CorvelString(1254));
    CCorvelData* bank = memory->Bank();
    CCorvelSampleList* list = bank ? bank->samples : nullptr;
    for (CorvelNode* child : list ? samples->Children() : std::vector<CorvelNode*>()) {
      auto* node = dynamic_cast<CorvelMemoryObjectNode*>(child);
      if (!node || node->Number() >= list->GetCount()) continue;
      const CCorvelSample* sample = list->GetSample(node->Number());
      if (!sample) continue;
      int64_t bytes = sample->bytesPerChannel;
      if ((sample->channelFlags & kCvChannelStereo) == kCvChannelStereo) bytes *= 2;
      Append(&out, Padded(Printf("%03d", node->Number()), 8) + u"\t" +
                       Padded(Printf("%d Hz", static_cast<int>(sample->rate)), 14) + u"\t" +
                       Padded(FormatByteSize(bytes, 2, locale), 14) + u"\t" + Padded(node->Name(), 34) + u"\t" +
                       node->Category() + u"\n");
    }
  }
  return out;
}

bool CCorvelInstrumentUiBridge::WriteTextListing(const std::filesystem::path& path) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string text = BuildTextListing(local, QLocale());
  // The listing goes beside the target and takes its place only when whole.
  std::filesystem::path partial = path;
  partial += ".part";
  bool ok = false;
  if (std::FILE* f = std::fopen(partial.c_str(), "wb")) {
    ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
  }
  std::error_code ec;
  if (ok) std::filesystem::rename(partial, path, ec);
  if (!ok || ec) {
    std::filesystem::remove(partial, ec);
    CorvelShowError(kMsgFileNotOpened);
    return false;
  }
  return true;
}
