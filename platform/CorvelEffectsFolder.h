#pragma once
#include <filesystem>

// The folder the effect plug-ins are loaded from: the machine-wide "Path"
// setting of the effects key when it names one, else the folder "effects"
// beside the running program, where the build and the installation put them.
std::filesystem::path CorvelEffectsFolder();

// The folder "effects" beside the running program.
std::filesystem::path CorvelDefaultEffectsFolder();
