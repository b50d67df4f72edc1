#pragma once
// The preview of an audio file (the open dialog's and the Audition command of
// audio files in the browser): the file is read into a sample of the preview's
// own and played as the hub's audition, through the audio device that runs,
// never through a second open of it. The device alias changes with every open.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

class CCorvelSample;
class CorvelNexus;

class MciPreview {
 public:
  // The answers of Play besides 0 (played).
  static constexpr int kErrorNotOpen = 263;
  static constexpr int kErrorNoDevice = 275;

  explicit MciPreview(CorvelNexus* hub = nullptr);
  ~MciPreview();
  MciPreview(const MciPreview&) = delete;
  MciPreview& operator=(const MciPreview&) = delete;

  void SetHub(CorvelNexus* hub) { hub_ = hub; }
  // Closes what is open, keeps the path and reads the file; the open flag
  // says whether it can be played.
  void Open(const std::filesystem::path& path);
  // From the start, also while playing; 0 or an error code.
  int Play();
  bool IsPlaying() const;
  // Stops playing; the file stays open.
  void Stop();
  void Close();

  bool IsOpen() const { return open_; }
  const std::filesystem::path& Path() const { return path_; }
  const std::u16string& Alias() const { return alias_; }
  // "waveaudio" for ".wav" (any case), else "mpegvideo".
  static std::u16string DeviceType(const std::filesystem::path& path);

 private:
  CorvelNexus* hub_;
  std::filesystem::path path_;
  std::u16string alias_;
  bool open_ = false;
  std::unique_ptr<CCorvelSample> sample_;
};
