#pragma once
// The names templates store parameter values under: a "/"-separated path
// for every templated parameter number ("envelope/amp/attack-1-time",
// "effect/2/parameter/3"), the prefixes that let a template of one section
// instance apply to another (any envelope, either insert effect ...), and
// the index offsets that move a cord template between cord pages.
#include <cstdint>
#include <string>
#include <vector>

struct TemplatePathRow {
  int32_t id;
  std::string path;
};

// The four built-in tables, in their search order.
const std::vector<TemplatePathRow>& VoiceTemplatePaths();
const std::vector<TemplatePathRow>& PresetTemplatePaths();
const std::vector<TemplatePathRow>& AuxEffectTemplatePaths();
const std::vector<TemplatePathRow>& TonegrabTemplatePaths();

// The parameter number of a path (exact, case-sensitive), -1 when no table holds it.
int32_t TemplatePathToId(const std::string& path);
// The same for a UTF-16 path; a character outside ASCII never matches.
int32_t TemplatePathToIdW(const std::u16string& path);
// The path of a number, "unknown" when no table holds it.
std::string TemplateIdToPath(int32_t id);

// The path prefix of a section instance title ("Amp Envelope" -> "envelope/amp"), empty for none.
std::string SectionPathPrefix(const std::string& title);
// The cord index offset of a section instance title, 0 for every title but the later cord pages'.
int CordIndexOffset(const std::u16string& title);

// Appends the components of the path, split at every "/", to the list; the list's length.
size_t SplitTemplatePath(const std::string& path, std::vector<std::string>* components);
// The text after the last "/", and the text before it (each the whole path without one).
std::string PathLastComponent(const std::string& path);
std::string PathParent(const std::string& path);

// What a template of a section with a prefix writes for a full path: the tail
// below its block ("parameter/3", "value/0", "attack-1-time").
std::string TemplateRelativePath(const std::string& fullPath);
// The path looked up when reading under a section title: prefix + "/" + path, or the path alone.
std::string TemplateFullPath(const std::string& title, const std::string& path);
// A number component as written under an offset (0 stays 0), and as read back.
int TemplateIndexToStored(int index, int offset);
int TemplateIndexFromStored(int stored, int offset);
