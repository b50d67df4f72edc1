#include "browser/CorvelSampleFiles.h"

#include "platform/CorvelFileStream.h"
#include "platform/CorvelPCFile.h"
#include "samples/CorvelSample.h"

bool CorvelWriteSampleFile(CCorvelSample& sample, const std::filesystem::path& path, bool wave, int32_t width) {
  // Written beside the target and put in its place only when whole, so a
  // failed export leaves a file that was there as it was.
  std::filesystem::path partial = path;
  partial += ".part";
  bool ok = false;
  {
    CCorvelFileStream out(new CCorvelPCFile(partial), true, kCorvelOpenWrite);
    if (out.GetStatus() == kCorvelOk) {
      if (wave)
        sample.WriteWav(&out, width);
      else
        sample.WriteAiff(&out, width);
      ok = out.GetStatus() == kCorvelOk;
    }
  }
  std::error_code ec;
  if (ok) std::filesystem::rename(partial, path, ec);
  if (!ok || ec) {
    std::filesystem::remove(partial, ec);
    return false;
  }
  return true;
}

