#pragma once
// Templates of the first format lived in the settings store as arrays of
// floats, one value per template in a sub-key per kind. They are turned into
// template files once, the first time any template list is needed; the old
// data stays where it was.
#include <cstdint>
#include <string>
#include <vector>

class OsRegistryKey;

struct V1Template {
  std::u16string name;
  std::vector<float> values;
  std::vector<std::u16string> labels;
  // The floats of value name in the kind's key and the labels of its sub-key;
  // false when the floats cannot be read (then no values and no labels).
  bool ReadFromRegistry(const OsRegistryKey& kindKey, const std::u16string& valueName);
};

// The parameter numbers of a kind's float array, by position; null for a kind never converted.
const std::vector<int32_t>* V1TemplateLayout(const std::u16string& kind);
// Whether a first-format value of the number becomes a long (else a float).
bool V1ParameterIsLong(int32_t number);
// The section instance the converted templates of a kind are relative to.
std::u16string DefaultSectionTitle(const std::u16string& kind);

// Converts every first-format template once, then marks the store converted.
void ConvertTemplatesToV2();
