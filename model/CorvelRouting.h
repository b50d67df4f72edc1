#pragma once
#include <cstdint>

#include "platform/CorvelList.h"
#include "platform/CorvelObject.h"
#include "platform/CorvelTypes.h"

class CCorvelStream;
class CCorvelPreset;
class CCorvelVoice;
class CCorvelZoneBank;

// A patch cord: a modulation source routed to a destination with a signed
// amount. The codes mean something only to the cord's owner and the engine.
class CCorvelRouting : public CCorvelObject {
 public:
  static constexpr CorvelTag kTag = CorvelMakeTag("K8Cd");
  // The destination that makes the bank preload a voice's streamed samples.
  static constexpr uint8_t kDestinationLoopSelectJump = 17;

  CCorvelRouting() = default;
  CCorvelRouting(uint8_t sourceCode, uint8_t destinationCode, float amountValue)
      : source(sourceCode), destination(destinationCode), amount(amountValue) {}
  // Reads one "K8Cd" chunk; a wrong tag leaves a cord that routes nothing and status 6.
  explicit CCorvelRouting(CCorvelStream* stream);
  CCorvelRouting(const CCorvelRouting&) = default;
  CCorvelRouting& operator=(const CCorvelRouting&) = default;

  virtual void Write(CCorvelStream* stream, CorvelTag tag = 0) const;

  // Setting source or destination rebuilds the given owners' active modulators.
  void SourceParam(int32_t& value, int32_t mode, CCorvelPreset* preset, CCorvelVoice* voice);
  void DestinationParam(int32_t& value, int32_t mode, CCorvelZoneBank* bank, CCorvelPreset* preset,
                        CCorvelVoice* voice);
  // Percent -100..+100.
  void AmountParam(float& value, int32_t mode);

  uint8_t source = 0;
  uint8_t destination = 0;
  float amount = 0.0f;
};

class CCorvelRoutingList : public CCorvelList {
 public:
  // Cords in the older voice record.
  static constexpr int32_t kLegacyCords = 24;

  CCorvelRoutingList() = default;
  // A copy of every cord; an empty entry stays empty.
  CCorvelRoutingList(const CCorvelRoutingList& other);
  // `count` cords that route nothing.
  explicit CCorvelRoutingList(int32_t count);

  CCorvelObject* CreateItem() override { return new CCorvelRouting; }
  CCorvelObject* CloneItem(CCorvelObject* item) override;
  void WriteItems(CCorvelStream* stream) override;

  CCorvelRouting* GetCord(int32_t index) const { return GetAtAs<CCorvelRouting>(index); }
  // Appends a cord read from the stream's next "K8Cd" chunk.
  CCorvelRouting* ReadItem(CCorvelStream* stream);
  // The first 24 cords as 4-byte records of the older format (missing cords as zeros).
  void WriteK7(CCorvelStream* stream) const;
};
