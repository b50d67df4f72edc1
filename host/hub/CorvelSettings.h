#pragma once
// The few values of the application's "\Settings" key that the hub and the
// devices read themselves (the document reads the rest).
#include <cstdint>
#include <string>

std::u16string CorvelReadSettingString(const std::u16string& name, const std::u16string& fallback);
uint32_t CorvelReadSettingDword(const std::u16string& name, uint32_t fallback);
bool CorvelHasSetting(const std::u16string& name);
// Creates the key when missing; false when it cannot be written.
bool CorvelWriteSettingDword(const std::u16string& name, uint32_t value);
