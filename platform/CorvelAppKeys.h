#pragma once
#include <string>

// Registry names of the program, used by the settings code, the recording
// folder and the file layer's ROM-set lookup.

// The company word under "Software" (string 57348).
inline constexpr char16_t kCorvelCompanyName[] = u"Quenfor Professional";
// The standalone program's name (string 57344); the plug-in names itself
// through CorvelSetApplicationName at start-up.
inline constexpr char16_t kCorvelDefaultApplicationName[] = u"Tarrow";
// The product family's key below the company key.
inline constexpr char16_t kCorvelFamilyName[] = u"Tarrow Family";
// Below the application key: the values of the application and the document.
inline constexpr char16_t kCorvelSettingsKey[] = u"\\Settings";
// Machine-wide: one sub-key per installed ROM sample set, named by its GUID.
inline constexpr char16_t kCorvelRomSetsKey[] = u"Software\\Wow6432Node\\Quenfor Professional\\Vostrane ROM\\";
// Machine-wide: the folder of the effect plug-ins, its value "Path".
inline constexpr char16_t kCorvelEffectsKey[] = u"Software\\Quenfor Professional\\Vostrane FX\\x64\\";
inline constexpr char16_t kCorvelEffectsPathValue[] = u"Path";

const std::u16string& CorvelApplicationName();
void CorvelSetApplicationName(const std::u16string& name);
// "Software\<company>\<application>".
std::u16string CorvelAppRegistryPath();
// "Software\<company>\Tarrow Family".
std::u16string CorvelFamilyRegistryPath();
