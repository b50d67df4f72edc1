#pragma once
// Between the external-edit watch and the GUI thread: the one edit observer
// of the program. The watch thread tells it of a save; it posts
// UWM_SAMPLE_EDITED naming the node's edit id to itself, and on the GUI thread
// reads the file back into the node's sample, when the node is still there.
#include <QObject>
#include <filesystem>

#include "browser/CorvelExternalEdit.h"

class CorvelSampleEditLink : public QObject, public SampleEditObserver {
 public:
  // Made on the GUI thread on first use; lives as long as the process.
  static CorvelSampleEditLink& Instance();

  void Update(SampleEditSubject* subject, CorvelMemorySampleNode* node) override;

 protected:
  bool event(QEvent* e) override;
};

// The External Edit of one memory sample: the editor named by "Audio Editor"
// (or the one given) gets the file, the link hears of its saves. False, after
// message 1342, when the file could not be written.
bool CorvelStartExternalEdit(CorvelMemorySampleNode* node, const std::filesystem::path& editor = {});
