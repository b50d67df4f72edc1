#pragma once
#include <cstdint>

#include "platform/CorvelObject.h"
#include "platform/CorvelStream.h"
#include "platform/CorvelList.h"

// A region of the sample that plays in a loop: [start, end), end exclusive.
class CCvSampleLoopZone : public CCorvelObject {
 public:
  CCvSampleLoopZone() = default;
  CCvSampleLoopZone(int32_t s, int32_t e) : start(s), end(e) {}
  virtual void Write(CCorvelStream* stream);

  static constexpr uint32_t kBodyBytes = 8;

  int32_t start = 0;
  int32_t end = 0;
  int32_t gridIndex = 0;  // kept by the beat grid, never stored
};

// One beat (also used for half beats, quarter beats and grid points).
class CCvBeatMarker : public CCorvelObject {
 public:
  CCvBeatMarker() = default;
  explicit CCvBeatMarker(int32_t pos) : position(pos) {}
  // Clears tempo, bars per beat and bar number where they do not apply, then
  // writes the version 2 body.
  virtual void Write(CCorvelStream* stream);
  // Reads a body of version 0, 1 or 2.
  static CCvBeatMarker* Read(CCorvelStream* stream);

  static constexpr uint32_t kBodyBytes = 28;     // version 2
  static constexpr uint32_t kMinBodyBytes = 20;  // version 0

  int32_t position = 0;
  double tempo = 0.0;
  bool isTempoPoint = false;
  uint16_t attributes = 0;  // 1: bar numbering changes here, 2: beats per bar change here
  int32_t beatsPerBar = 0;
  int32_t barNumber = 0;
};

// A detected, imported or hand-placed note start.
class CCvNoteOnset : public CCorvelObject {
 public:
  CCvNoteOnset() = default;
  CCvNoteOnset(int32_t pos, float s) : position(pos), strength(s) {}
  virtual void Write(CCorvelStream* stream);
  static CCvNoteOnset* Read(CCorvelStream* stream);
  bool MatchesResolution(int32_t resolution) const;

  static constexpr uint32_t kBodyBytes = 10;

  int32_t position = 0;
  float strength = 0.0f;
  int32_t metricLevel = -1;
  bool showAlways = false;
  int32_t gridStep = 0;
  uint8_t key = 60;
};

// Owning lists of markers; null entries are allowed and passed over.
template <typename T>
class CCvMarkerListOf : public CCorvelList {
 public:
  CCvMarkerListOf() = default;
  T* Item(int32_t index) const { return static_cast<T*>(GetAt(index)); }
  void AppendItem(T* item) {
    if (!Append(item)) delete item;
  }
  // Takes the entry out, closing its slot, without deleting it.
  T* TakeAt(int32_t index) { return static_cast<T*>(RemoveAt(index)); }
  // Inserts before the entry at index (appends at or beyond the count).
  void InsertAt(T* item, int32_t index) {
    const int32_t n = GetCount();
    if (!Append(item)) {
      delete item;
      return;
    }
    if (index < 0) index = 0;
    if (index >= n) return;
    CCorvelObject** e = Entries();
    for (int32_t i = n; i > index; --i) e[i] = e[i - 1];
    e[index] = item;
  }
  // Inserts before the first entry whose position is greater, so that equal
  // positions keep their arrival order.
  void InsertByPosition(T* item) {
    if (!item) return;
    int32_t i = 0;
    for (; i < GetCount(); ++i) {
      const T* m = Item(i);
      if (m && m->position > item->position) break;
    }
    InsertAt(item, i);
  }
  CCorvelObject* CloneItem(CCorvelObject* item) override {
    return item ? new T(*static_cast<T*>(item)) : nullptr;
  }

 protected:
  void CopyFrom(const CCvMarkerListOf& other) {
    for (int32_t i = 0; i < other.GetCount(); ++i) AppendItem(static_cast<T*>(CloneItem(other.GetAt(i))));
  }
};

class CCvSampleLoopZoneList : public CCvMarkerListOf<CCvSampleLoopZone> {
 public:
  CCvSampleLoopZoneList() = default;
  CCvSampleLoopZoneList(const CCvSampleLoopZoneList& other) : CCvMarkerListOf() { CopyFrom(other); }
  CCorvelObject* CreateItem() override { return new CCvSampleLoopZone; }
  static CCvSampleLoopZone* Read(CCorvelStream* stream);
  void Sort();
  bool IsEqual(const CCvSampleLoopZoneList* other) const;
};

class CCvBeatMarkerList : public CCvMarkerListOf<CCvBeatMarker> {
 public:
  CCvBeatMarkerList() = default;
  CCvBeatMarkerList(const CCvBeatMarkerList& other) : CCvMarkerListOf() { CopyFrom(other); }
  CCorvelObject* CreateItem() override { return new CCvBeatMarker; }
  void InsertSorted(CCvBeatMarker* marker) { InsertByPosition(marker); }
  int32_t MarkFrom(int32_t position, bool apply);
  int32_t TempoGranularityAt(int32_t position) const;
  int32_t BeatsPerBarAt(int32_t position) const;
  bool IsEqual(const CCvBeatMarkerList* other) const;
  // Standard MIDI files of the tempo map (samples/CvMidiFileWriter.cpp).
  void ExportTempoMap(CCorvelStream* stream, int32_t startFrame, int32_t endFrame, int32_t repeatCount) const;
  void WriteMidiFile(CCorvelStream* stream, int32_t repeatCount) const;
};

struct CvOnsetPair {
  int32_t position;
  float strength;
};

class CCvNoteOnsetList : public CCvMarkerListOf<CCvNoteOnset> {
 public:
  CCvNoteOnsetList() = default;
  CCvNoteOnsetList(const CCvNoteOnsetList& other) : CCvMarkerListOf() { CopyFrom(other); }
  CCorvelObject* CreateItem() override { return new CCvNoteOnset; }
  void SetOnsets(const CvOnsetPair* pairs, int32_t count);
  bool IsEqual(const CCvNoteOnsetList* other) const;
  // One note per slice as a standard MIDI file; the list must hold an onset.
  void WriteMidiFile(CCorvelStream* stream, const char* name, int32_t sampleRate, int32_t endFrame,
                     double tempo) const;
};
