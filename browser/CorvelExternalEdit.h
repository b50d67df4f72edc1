#pragma once
// A memory sample edited in an outside audio editor: the node writes the
// sample to a WAV file of its own, watches the file's folder on a thread of
// its own and tells its edit observers each time the editor saves a changed
// file; the GUI thread then reads the file back as one undoable step.
#include <cstdint>

#include "host/hub/CorvelSubject.h"

class CorvelMemorySampleNode;
class CorvelNode;

// Observers are told on the watch thread; they must only hand the news on
// (post a message naming the node's EditId), never touch the tree.
class SampleEditSubject : public Subject<SampleEditSubject, CorvelMemorySampleNode*> {
 public:
  void Tell(CorvelMemorySampleNode* node) { NotifyObservers(this, node); }
};
using SampleEditObserver = Observer<SampleEditSubject, CorvelMemorySampleNode*>;

// The sample node whose edit has the id, or null when the node is gone: a
// message that waited in the queue names its node this way. GUI thread.
CorvelMemorySampleNode* CorvelFindSampleNodeByEditId(uint64_t editId);
