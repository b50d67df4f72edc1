#pragma once
// The effect plug-in registry: every library of the effects folder that
// exports both factories and makes a descriptor, one entry each, in sorted
// file-name order (the catalogue's indexes are stored with banks and must not
// change between runs). It serves the process-wide catalogue, through which
// the bank and the engine make descriptors, and the real-time factory, through
// which the effect loader makes processors.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "effects/FxPlugin.h"
#include "engine/fx/CorvelEffectHost.h"
#include "model/UCvEffectCreator.h"

struct CCvEffectPluginEntry {
  void* module = nullptr;
  CorvelGuid guid{};
  DataFactoryProc dataFactory = nullptr;
  RTFactoryProc rtFactory = nullptr;
  std::filesystem::path path;
  std::u16string name;  // at most 127 characters
};

class UCvPCEffectCreatorManager;

class UCvPCEffectCreator : public UCvEffectCreator {
 public:
  explicit UCvPCEffectCreator(const UCvPCEffectCreatorManager& manager) : manager_(manager) {}
  CFxData* CreateByIndex(int32_t index) override;
  // The first library of the GUID whose factory makes a descriptor.
  CFxData* CreateByGuid(const CorvelGuid& guid) override;
  int32_t Count() override;
  void GetName(int32_t index, std::u16string& text) override;
  CorvelGuid GetGuid(int32_t index) override;

 private:
  const UCvPCEffectCreatorManager& manager_;
};

class UCvPCRTEffectCreator : public UCvRTEffectCreator {
 public:
  explicit UCvPCRTEffectCreator(const UCvPCEffectCreatorManager& manager) : manager_(manager) {}
  CFxRT* CreateRT(const CorvelGuid& guid, CFxData* data, CvFxRTMaster* host, int sampleRate, int blockFrames,
                  bool* ok) override;
  // The program's own effects whose state, fed zeros, only decays.
  bool StillWhenQuiet(const CorvelGuid& guid) const override;

 private:
  const UCvPCEffectCreatorManager& manager_;
};

class UCvPCEffectCreatorManager {
 public:
  // Loads the libraries of the folder the settings name.
  UCvPCEffectCreatorManager();
  explicit UCvPCEffectCreatorManager(const std::filesystem::path& folder);
  UCvPCEffectCreatorManager(const UCvPCEffectCreatorManager&) = delete;
  UCvPCEffectCreatorManager& operator=(const UCvPCEffectCreatorManager&) = delete;
  // Every descriptor and processor the libraries made must be gone before.
  ~UCvPCEffectCreatorManager();

  const std::vector<CCvEffectPluginEntry>& Entries() const { return entries_; }
  UCvPCEffectCreator* Catalogue() const { return catalogue_.get(); }
  UCvPCRTEffectCreator* RealTime() const { return realTime_.get(); }

 private:
  void LoadEffectPlugins(const std::filesystem::path& folder);
  void LoadEffectFile(const std::filesystem::path& path);
  void Unload();

  std::unique_ptr<UCvPCEffectCreator> catalogue_;
  std::unique_ptr<UCvPCRTEffectCreator> realTime_;
  std::vector<CCvEffectPluginEntry> entries_;
};

extern UCvPCEffectCreatorManager* gCvPCEffectCreatorManager;
