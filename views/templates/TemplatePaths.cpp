/*
 * Translates between parameter numbers and the path texts that templates store, by searching four
 * tables built in code. Each table is made on its first use, kept in a function-local static and
 * not changed again, so Tables() can hold plain pointers to them. Saving goes from number to path
 * and then to the tail below the section's block; reading puts the target section's prefix in
 * front and looks the number up. Number 905 is "effect/1/parameter/3", shortened to "parameter/3";
 * read under "Effects B" it becomes "effect/2/parameter/3", number 5001.
 */
#include "views/templates/TemplatePaths.h"

#include <initializer_list>

namespace {
using Rows = std::vector<TemplatePathRow>;
std::string N(int n) { return std::to_string(n); }

// Pairs names and ids by position. The id iterator advances once per name with no end check, so
// ids needs at least as many entries as names, and a name inserted in one list needs its number at
// the same place in the other.
void AddList(Rows& rows, const std::string& prefix, std::initializer_list<const char*> names,
             std::initializer_list<int32_t> ids) {
  auto id = ids.begin();
  for (const char* name : names) rows.push_back({*id++, prefix + name});
}

Rows MakeVoiceRows() {
  Rows rows;
  const char* stages[] = {"attack-1-time",  "attack-1-level",  "attack-2-time",  "attack-2-level",
                          "decay-1-time",   "decay-1-level",   "decay-2-time",   "decay-2-level",
                          "release-1-time", "release-1-level", "release-2-time", "release-2-level"};
  // stage is the first of twelve consecutive numbers, in the order of stages; repeat directly
  // follows mode. For the filter envelope, k = 4 gives 646, "envelope/filter/decay-1-time", and
  // repeat is 672.
  const struct {
    const char* name;
    int32_t stage, mode;
  } envelopes[] = {{"amp", 630, 669}, {"filter", 642, 671}, {"aux", 654, 673}};
  for (const auto& e : envelopes) {
    const std::string base = std::string("envelope/") + e.name + "/";
    for (int k = 0; k < 12; ++k) rows.push_back({e.stage + k, base + stages[k]});
    rows.push_back({e.mode, base + "mode"});
    rows.push_back({e.mode + 1, base + "repeat"});
  }
  const char* lfo[] = {"frequency", "shape", "delay", "var", "key-sync"};
  for (int n = 1; n <= 2; ++n) {
    const std::string base = "lfo/" + N(n) + "/";
    // The two blocks adjoin, 105 to 109 and 110 to 114, which leaves no room for tempo-sync; it
    // lies apart at 675 and 676.
    for (int k = 0; k < 5; ++k) rows.push_back({(n == 1 ? 105 : 110) + k, base + lfo[k]});
    rows.push_back({n == 1 ? 675 : 676, base + "tempo-sync"});
  }
  rows.push_back({115, "lag/1/rate"});
  rows.push_back({116, "lag/2/rate"});
  AddList(rows, "filter/", {"type", "frequency", "gain"}, {82, 83, 84});
  for (int n = 1; n <= 8; ++n) rows.push_back({84 + n, "filter/morph-param/" + N(n)});
  const char* designer[] = {"low-gain", "low-freq", "high-gain", "high-freq", "type"};
  // Five numbers to a section: section 2 starts at 385, so its type is 389.
  for (int n = 1; n <= 6; ++n)
    for (int k = 0; k < 5; ++k) rows.push_back({380 + 5 * (n - 1) + k, "filter/designer-section/" + N(n) + "/" + designer[k]});
  rows.push_back({553, "filter/type-absolute"});
  AddList(rows, "oscillator/",
          {"bend-up-range", "bend-down-range", "coarse-tune", "fine-tune", "transpose", "fixed-pitch", "key-delay",
           "sample-offset", "key-mode", "key-assign-group", "key-latch", "key-delay-mode", "glide-rate", "glide-curve",
           "chorus-amount", "chorus-width", "chorus-initial-itd"},
          {666, 667, 41, 42, 43, 57, 61, 62, 65, 66, 67, 552, 63, 64, 58, 59, 60});
  AddList(rows, "amplifier/",
          {"volume", "pan", "envelope-dynamic-range", "main", "send/1", "send/2", "send/3", "classic-response", "wet-dry"},
          {39, 40, 68, 375, 376, 377, 378, 554, 868});
  const char* cord[] = {"source", "destination", "amount"};
  for (int n = 1; n <= 36; ++n) {
    // Cord numbers lie in three separate runs: cords 1 to 18 from 129, 19 to 24 from 272, 25 to 36
    // from 555. The number subtracted in a branch must be the first cord of its run. Cord 20 has
    // base 275, so its amount is 277.
    const int32_t base = n <= 18 ? 129 + 3 * (n - 1) : n <= 24 ? 272 + 3 * (n - 19) : 555 + 3 * (n - 25);
    for (int k = 0; k < 3; ++k) rows.push_back({base + k, "voice-cord/" + N(n) + "/" + cord[k]});
  }
  AddList(rows, "oscillator/", {"speed", "loop-select", "loop-start"}, {876, 877, 878});
  const char* generator[] = {"bpm", "rate", "sync", "smooth", "direction", "length"};
  for (int g = 1; g <= 3; ++g) {
    // The generators start 4096 apart, at 1000, 5096 and 9192. Six settings come first, then 64
    // values from b + 6 and 64 triggers from b + 70. Values and triggers count from 0 in their
    // paths, unlike cords and effect parameters: "function-generator/2/value/0" is 5102.
    const int32_t b = 1000 + 4096 * (g - 1);
    const std::string base = "function-generator/" + N(g) + "/";
    for (int k = 0; k < 6; ++k) rows.push_back({b + k, base + generator[k]});
    for (int n = 0; n < 64; ++n) rows.push_back({b + 6 + n, base + "value/" + N(n)});
    for (int n = 0; n < 64; ++n) rows.push_back({b + 70 + n, base + "trigger/" + N(n)});
  }
  return rows;
}

// An effect block: type, wet-dry and 24 parameters from type number t.
void AddEffect(Rows& rows, const std::string& base, int32_t t) {
  rows.push_back({t, base + "type"});
  rows.push_back({t + 1, base + "wet-dry"});
  // n starts at 1, so the parameters take t + 2 to t + 25, directly after wet-dry.
  for (int n = 1; n <= 24; ++n) rows.push_back({t + 1 + n, base + "parameter/" + N(n)});
}

Rows MakePresetRows() {
  Rows rows;
  AddList(rows, "", {"transpose", "volume"}, {0, 1});
  // Controllers 1 to 4 have numbers 2 to 5; controllers 5 to 16 have 513 to 524.
  for (int n = 1; n <= 16; ++n) rows.push_back({n <= 4 ? n + 1 : 508 + n, "initial-controller/" + N(n) + "/amount"});
  rows.push_back({668, "tuning-table"});
  AddList(rows, "", {"key-cc-win-enable", "key-cc-win-low", "key-cc-win-high"}, {780, 781, 782});
  AddList(rows, "", {"initial-tempo", "lock-tempo"}, {750, 751});
  AddList(rows, "", {"channel-lag/1/rate", "channel-lag/2/rate", "channel-ramp-time", "poly-key-timer"}, {684, 685, 686, 687});
  const char* cord[] = {"source", "destination", "amount"};
  for (int n = 1; n <= 16; ++n)
    for (int k = 0; k < 3; ++k) rows.push_back({688 + 3 * (n - 1) + k, "preset-cord/" + N(n) + "/" + cord[k]});
  for (int e = 1; e <= 2; ++e) AddEffect(rows, "effect/" + N(e) + "/", 901 + 4096 * (e - 1));
  return rows;
}

Rows MakeAuxEffectRows() {
  Rows rows;
  // Continues the 4096 spacing of effect/1 (901) and effect/2 (4997), hence e + 1: the blocks
  // start at 9093, 13189 and 17285.
  for (int e = 1; e <= 3; ++e) AddEffect(rows, "aux-effect/" + N(e) + "/", 901 + 4096 * (e + 1));
  return rows;
}

Rows MakeTonegrabRows() {
  Rows rows;
  AddList(rows, "tonegrab/",
          {"low-key", "high-key", "key-interval", "low-velocity", "high-velocity", "velocity-count", "key-down-duration",
           "key-up-duration", "gap-duration", "key-scale"},
          {12288, 12289, 12290, 12291, 12292, 12293, 12294, 12295, 12296, 12297});
  return rows;
}

// The search order of the tables.
const std::vector<const Rows*>& Tables() {
  // Lookups return the first match in this order, so a row repeating an earlier table's number or
  // path would stay hidden.
  static const std::vector<const Rows*> tables{&VoiceTemplatePaths(), &PresetTemplatePaths(), &AuxEffectTemplatePaths(),
                                               &TonegrabTemplatePaths()};
  return tables;
}

// Titles must match exactly. "Effects 2" to "Effects 4" are aux-effect 1 to 3, so the number in
// the title is one more than the one in the path.
const struct {
  const char* title;
  const char* prefix;
} kSectionPrefixes[] = {
    {"Amp Envelope", "envelope/amp"},
    {"Filter Envelope", "envelope/filter"},
    {"Aux Envelope", "envelope/aux"},
    {"LFO 1", "lfo/1"},
    {"LFO 2", "lfo/2"},
    {"Effects A", "effect/1"},
    {"Effects B", "effect/2"},
    {"Effects 2", "aux-effect/1"},
    {"Effects 3", "aux-effect/2"},
    {"Effects 4", "aux-effect/3"},
    {"Function Generator 1", "function-generator/1"},
    {"Function Generator 2", "function-generator/2"},
    {"Function Generator 3", "function-generator/3"},
};

// Each offset is one less than the first number in its title, so that the page's first cord is
// stored as index 1.
const struct {
  const char16_t* title;
  int offset;
} kCordOffsets[] = {{u"Cords 10 - 10", 9}, {u"Cords 19 - 19", 18}, {u"Cords 28 - 28", 27}, {u"Preset Cords 09 - 09", 8}};

bool StartsWithDigit(const std::string& s) { return !s.empty() && s[0] >= '0' && s[0] <= '9'; }
}  // namespace

const std::vector<TemplatePathRow>& VoiceTemplatePaths() {
  static const Rows rows = MakeVoiceRows();
  return rows;
}
const std::vector<TemplatePathRow>& PresetTemplatePaths() {
  static const Rows rows = MakePresetRows();
  return rows;
}
const std::vector<TemplatePathRow>& AuxEffectTemplatePaths() {
  static const Rows rows = MakeAuxEffectRows();
  return rows;
}
const std::vector<TemplatePathRow>& TonegrabTemplatePaths() {
  static const Rows rows = MakeTonegrabRows();
  return rows;
}

int32_t TemplatePathToId(const std::string& path) {
  for (const Rows* table : Tables())
    for (const TemplatePathRow& row : *table)
      if (row.path == path) return row.id;
  return -1;
}

int32_t TemplatePathToIdW(const std::u16string& path) {
  std::string narrow;
  narrow.reserve(path.size());
  // No path holds a character outside ASCII: one that does matches nothing.
  for (char16_t c : path) {
    // Rejecting here keeps the cast below from cutting a wide character down to a letter: U+0161
    // would otherwise become "a" and could match a real path.
    if (c == 0 || c > 0x7F) return -1;
    narrow.push_back(static_cast<char>(c));
  }
  return TemplatePathToId(narrow);
}

std::string TemplateIdToPath(int32_t id) {
  for (const Rows* table : Tables())
    for (const TemplatePathRow& row : *table)
      if (row.id == id) return row.path;
  // This text is itself in no table, so looking it up again gives -1.
  return "unknown";
}

std::string SectionPathPrefix(const std::string& title) {
  for (const auto& row : kSectionPrefixes)
    if (title == row.title) return row.prefix;
  return {};
}

int CordIndexOffset(const std::u16string& title) {
  for (const auto& row : kCordOffsets)
    if (title == row.title) return row.offset;
  return 0;
}

size_t SplitTemplatePath(const std::string& path, std::vector<std::string>* components) {
  if (!components) return 0;
  size_t from = 0;
  for (;;) {
    const size_t at = path.find('/', from);
    // Empty components are kept: "a//b" gives three, and an empty path gives one empty component.
    // The count returned includes what the list held before.
    components->push_back(path.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  return components->size();
}

std::string PathLastComponent(const std::string& path) {
  const size_t at = path.rfind('/');
  return at == std::string::npos ? path : path.substr(at + 1);
}

std::string PathParent(const std::string& path) {
  const size_t at = path.rfind('/');
  return at == std::string::npos ? path : path.substr(0, at);
}

std::string TemplateRelativePath(const std::string& fullPath) {
  const std::string last = PathLastComponent(fullPath);
  // A bare index means nothing without the name before it, so it keeps that name:
  // "function-generator/2/value/0" gives "value/0". Only the first character is tested, so
  // "attack-1-time" counts as a name and stands alone.
  if (!StartsWithDigit(last)) return last;
  return PathLastComponent(PathParent(fullPath)) + "/" + last;
}

std::string TemplateFullPath(const std::string& title, const std::string& path) {
  const std::string prefix = SectionPathPrefix(title);
  return prefix.empty() ? path : prefix + "/" + path;
}

// Index 0 is kept apart so that it does not turn negative. Cord 12 under offset 9 is stored as 3,
// and read under offset 18 it becomes cord 21.
int TemplateIndexToStored(int index, int offset) { return index == 0 ? 0 : index - offset; }
int TemplateIndexFromStored(int stored, int offset) { return offset == 0 ? stored : stored + offset; }
