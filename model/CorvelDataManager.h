#pragma once
#include <functional>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "model/CorvelData.h"
#include "platform/CorvelFile.h"
#include "platform/CorvelObject.h"
#include "platform/CorvelProgressClient.h"

class CCorvelMP3Reader;
class CCorvelPCSampleStreamer;
class CCorvelSample;
class CCvSampleStreamManager;

// Owns the bank the sampler plays and edits, its open file and the stream
// manager of its streamed samples. Every operation runs on the GUI thread
// with the engine quiesced and returns a status code (0 and 7 are success).
// File arguments are taken over; file holders are set to null when done.
class CCorvelDataManager : public CCorvelObject {
 public:
  CCorvelDataManager(bool streaming, int32_t streamedSampleLimit, int32_t preloadFrames,
                     CCorvelPCSampleStreamer* streamer);
  ~CCorvelDataManager() override;
  CCorvelDataManager(const CCorvelDataManager&) = delete;
  CCorvelDataManager& operator=(const CCorvelDataManager&) = delete;

  void NewBank();
  static int32_t ReadBankToc(CCorvelFile* file, CCorvelTocEntryList* list);
  static int32_t ReadBankInfo(CCorvelFile* file, bool* romFlag);
  // 0 when the file holds a bank an open can read (its header and table of
  // contents whole), else the status the open would fail with.
  static int32_t CheckBankFile(CCorvelFile* file);
  // The objects the last open or merge found listed but could not reach.
  int32_t UnreadObjects() const { return unreadObjects_; }
  int32_t OpenBank(CCorvelFile* file, CorvelProgressClient* progress);
  int32_t MergeBankFile(CCorvelFile** file, CCorvelTocEntryList* selection, CorvelProgressClient* progress);
  int32_t PreviewObjectFromFile(CCorvelFile** file, CCorvelTocEntry* entry, CorvelProgressClient* progress);
  void DiscardPreviewObjects();
  int32_t ImportAudioFileSample(CCorvelFile* file, const std::u16string& name, int32_t index);
  int32_t ImportCompressedSample(const std::filesystem::path& path, const std::u16string& name, int32_t index,
                                 CCorvelMP3Reader* reader);
  int32_t ImportRexSample(CCorvelFile* file, const std::u16string& name, int32_t index);
  int32_t StoreSample(CCorvelSample** sample, int32_t index);
  int32_t ReplaceSample(CCorvelSample** sample, int32_t index);
  void MarkFileSamples(int32_t flag, CCorvelFile* file);
  bool CanStreamNewSamples() const;
  int32_t SaveBank(CCorvelFile* file, int32_t mode, CorvelProgressClient* progress);
  int32_t SaveRomBank(CCorvelFile* file, const CorvelGuid& setId, CorvelProgressClient* progress);
  int32_t SaveLegacyBank(CCorvelFile* file, int32_t mode, CorvelProgressClient* progress);
  int32_t ExportObjects(CCorvelFile* file, int32_t mode, CCorvelTocEntryList* selection,
                        CorvelProgressClient* progress);
  int64_t GetSampleMemorySize() const;
  void UpdateStreamBuffers();

  CCorvelData* GetBank() const { return bank_; }
  CCorvelFile* GetBankFile() const { return bankFile_; }
  CCvSampleStreamManager* GetStreamManager() const { return streamManager_; }
  bool IsStreaming() const { return streaming_ == 1; }
  // How the next open, merge or preview reads samples: 0 into memory, 1
  // streamed from the bank file, 3 the older floppy banks' big-endian frames.
  int32_t LoadMode() const { return streaming_; }
  void SetLoadMode(int32_t mode) { streaming_ = mode; }
  // What the last preview added: the previewed preset's number in the bank,
  // the previewed sample's number in the preview bank (-1: none).
  CCorvelData* GetPreviewBank() const { return previewBank_; }
  int32_t GetPreviewPresetIndex() const { return previewPresetIndex_; }
  int32_t GetPreviewSampleIndex() const { return previewSampleIndex_; }
  int32_t GetStreamedSampleLimit() const { return streamedSampleLimit_; }
  // Takes effect with the next load.
  void SetStreamedSampleLimit(int32_t limit) { streamedSampleLimit_ = limit; }
  // Serves the stream manager by another disk streamer (null: none). The hub
  // makes a new streamer for every audio start and deletes it at the stop.
  void SetStreamer(CCorvelPCSampleStreamer* streamer);

 private:
  // streamOwnsFile: the file is handed to the stream the samples read
  // through, and deleted with the last of them.
  int32_t LoadBankFile(CCorvelData** out, CCorvelFile* file, const CCorvelTocEntryList* selection,
                       CorvelProgressClient* progress, bool streamOwnsFile = false);
  int32_t WritePoolFile(CCorvelFile* pool, CCorvelSample* sample);
  int32_t CheckFileFits(CCorvelFile* file) const;
  // Writes a file that does not become the bank file (older format, export)
  // through a temporary file beside it; the file object is deleted.
  int32_t WriteBankCopy(CCorvelFile* file, const std::function<bool(CCorvelStream*)>& write);
  int32_t StoreImported(CCorvelSample* sample, const std::u16string& name, int32_t index);
  void StopStreaming();
  void DeleteBankFile();
  // The file of a successful save becomes the bank file.
  void AdoptBankFile(CCorvelFile* file);
  // After a save: the samples written into new pool files are read back from
  // them, so that they refer to (and stream from) the files the bank names.
  // One that cannot be read back stays as it was, to be written again. The
  // files they read from before are added to `replaced`.
  void ReloadWrittenSamples(std::vector<std::filesystem::path>* replaced);
  // Deletes those of the candidates (the files a save replaced) that are the
  // bank file's own pool files, that no sample links to or reads from and
  // that the save did not write.
  void RemoveUnusedPoolFiles(const std::vector<std::filesystem::path>& candidates, const std::vector<int32_t>& written);

  CCorvelFile* bankFile_ = nullptr;
  CCorvelData* bank_ = nullptr;
  CCorvelData* previewBank_ = nullptr;
  int32_t previewPresetIndex_ = -1;
  int32_t previewSampleIndex_ = -1;
  int32_t streaming_ = 1;
  CCvSampleStreamManager* streamManager_ = nullptr;
  CCorvelPCSampleStreamer* streamer_ = nullptr;
  int32_t streamedSampleLimit_ = 64;
  int32_t unreadObjects_ = 0;
  uint8_t ownsFiles_ = 1;
  // Earlier bank files that streamed samples may still read from.
  std::vector<CCorvelFile*> retiredFiles_;
};
