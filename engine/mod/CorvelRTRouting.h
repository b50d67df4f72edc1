#pragma once
// A patch cord at run time: reads one source value, multiplies it (less the
// source's offset) by its amount and writes the result into its own input slot
// of one destination, once per block and only when something changed.
#include <cstdint>

#include "engine/mod/CorvelRTModulator.h"
#include "engine/mod/CorvelRoutingMap.h"

class CCorvelRouting;

class CCorvelRTRouting {
 public:
  using UpdateStep = void (*)(CCorvelRTRouting&);
  // What last source and last amount hold after connection, so that the first
  // update always writes.
  static constexpr float kUnseen = 4294967296.0f;

  CCorvelRTRouting() = default;
  virtual ~CCorvelRTRouting() = default;
  CCorvelRTRouting(const CCorvelRTRouting&) = delete;
  CCorvelRTRouting& operator=(const CCorvelRTRouting&) = delete;

  virtual void ResolveSource(int id) = 0;
  virtual void ResolveDestination(int id) = 0;

  // Resolves the record's ids through the owner's map and takes the next input
  // slot of the destination. The owner has reset its destinations first, the
  // cords' amounts among them.
  void Connect(const CCorvelRouting* cord, CCorvelRoutingMap* owner);
  // A cord whose source and destination the owner gives directly (the voice's
  // built-in cords); the amount still comes from the record.
  void ConnectDirect(const CCorvelRouting* cord, const float* source, float offset, CCorvelDestination* destination);
  // Leaves the cord inert until its next connection.
  void Disconnect();
  void Update() {
    if (update) update(*this);
  }
  // After an edit of the record's amount.
  void ReloadAmount();
  bool Inert() const { return update == nullptr; }
  // Whether the cord, once updated, can no longer change what it gives its
  // destination: an amount of 0 that no cord modulates gives (source -
  // offset) x 0 for every finite source, the same as it wrote before. Only an
  // edit of the amount brings it back.
  bool Settled() const { return lastAmount == 0.0f && amountInput.count == 0 && !amountInput.dirty; }

  // What every block's update reads comes first, with the amount's own state
  // right behind it, so that an update touches two cache lines of the cord:
  // a voice walks dozens of cords each block, hundreds of voices at once.
  UpdateStep update = nullptr;
  const float* sourceValue = nullptr;
  CCorvelDestination* sourceDestination = nullptr;
  CCorvelDestination* destination = nullptr;
  float lastSource = kUnseen;
  float lastAmount = kUnseen;
  float offset = 0;
  CorvelDestinationInput input;
  CCorvelDestination amountInput{CCorvelDestination::kSum, 0.0f};
  const CCorvelRouting* record = nullptr;
  int32_t sourceCount = 223;
  int32_t destinationCount = 204;
  CCorvelRoutingMap* owner = nullptr;

 protected:
  void Take(const CorvelSourceEntry& e);

 private:
  void Attach();
  static void FloatSourceStep(CCorvelRTRouting& r);
  static void DestinationSourceStep(CCorvelRTRouting& r);
  void Apply(float s);
};

// A cord of a voice: the voice tables, and the channel's preset player for
// the channel modulators.
class CCorvelRTVoiceRouting : public CCorvelRTRouting {
 public:
  ~CCorvelRTVoiceRouting() override = default;
  void Connect(const CCorvelRouting* cord, CCorvelRoutingMap* voice, CCorvelRoutingMap* channelPlayer);
  void ResolveSource(int id) override;
  void ResolveDestination(int id) override;

  CCorvelRoutingMap* channelPlayer = nullptr;
};

// A cord of a channel's preset player: the shorter preset tables.
class CCorvelRTPresetRouting : public CCorvelRTRouting {
 public:
  ~CCorvelRTPresetRouting() override = default;
  void ResolveSource(int id) override;
  void ResolveDestination(int id) override;
};

class CCorvelRoutingList;
class CCorvelRTLag;

namespace CorvelCords {

// Every cord of `cords[0..count)` once, in cord order.
void UpdateAll(CCorvelRTRouting* const* cords, int count);
// The same walk, which then keeps in the list, in order, only the cords not
// settled; the number kept.
int UpdateAndSettle(CCorvelRTRouting** cords, int count);

// Connects a preset's cords (at most 16 of the records, in order) to the
// player's map. When no record has a destination the player runs no cords
// (result 0). Otherwise every cord updates once, the channel lags start
// settled at those first contributions, and every cord updates again; the
// result is the number of cords to run each block.
int ConnectPreset(CCorvelRTPresetRouting* cords, const CCorvelRoutingList* records, CCorvelRoutingMap* player,
                  CCorvelRTLag* const* lags, int lagCount);

}  // namespace CorvelCords
