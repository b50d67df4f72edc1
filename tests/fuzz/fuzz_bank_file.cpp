// A bank file on disk through the data manager: its table of contents and
// information, opened, and merged and previewed into an open bank, with
// streaming on or off.
#include "FuzzSupport.h"
#include "model/CorvelDataManager.h"
#include "platform/CorvelPCFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Input in(data, size);
  const auto path = fuzz::Folder() / "Bank.tqb";
  fuzz::WriteFile(path, in.data, in.size);
  const bool streaming = in.selector & 1;
  {
    CCorvelTocEntryList toc;
    CCorvelPCFile file(path);
    CCorvelDataManager::ReadBankToc(&file, &toc);
    bool rom = false;
    CCorvelDataManager::ReadBankInfo(&file, &rom);
  }
  CCorvelDataManager manager(streaming, 64, 2048, nullptr);
  if (CorvelSucceeded(manager.OpenBank(new CCorvelPCFile(path), nullptr))) fuzz::ExerciseBank(manager.GetBank());
  manager.NewBank();
  CCorvelFile* file = new CCorvelPCFile(path);
  if (in.selector & 2) {
    CCorvelTocEntryList selection;
    selection.Append(new CCorvelTocEntry(CCorvelPreset::kTag, static_cast<int16_t>(in.selector >> 4)));
    manager.MergeBankFile(&file, &selection, nullptr);
  } else {
    manager.MergeBankFile(&file, nullptr, nullptr);
  }
  fuzz::ExerciseBank(manager.GetBank());
  file = new CCorvelPCFile(path);
  const CorvelTag tag = (in.selector & 4) ? kCvTagOwnSample : CCorvelPreset::kTag;
  manager.PreviewObjectFromFile(&file, new CCorvelTocEntry(tag, static_cast<int16_t>(in.selector >> 4)), nullptr);
  fuzz::ExerciseBank(manager.GetPreviewBank());
  manager.DiscardPreviewObjects();
  return 0;
}
