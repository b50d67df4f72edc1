#include "engine/filter/CorvelFilterPlugin.h"

#include "engine/filter/CorvelFilterTypes.h"

uint16_t CCorvelFilterPlugin::RateIndexFor(int sampleRate) {
  switch (sampleRate) {
    case 48000: return 1;
    case 96000: return 2;
    case 192000: return 3;
    default: return 0;
  }
}

bool CCorvelFilterPlugin::KnownRate(int sampleRate) {
  return sampleRate == 44100 || sampleRate == 48000 || sampleRate == 96000 || sampleRate == 192000;
}

CCorvelFilterPlugin::CCorvelFilterPlugin(int sampleRate, uint32_t tail48, uint32_t tail96, uint32_t tail192)
    : mSampleRate(sampleRate), mRateIndex(RateIndexFor(sampleRate)) {
  const uint32_t tails[4] = {tail48, tail48, tail96, tail192};
  mTailCount = KnownRate(sampleRate) ? tails[mRateIndex] : 0;
}

void CCorvelFilterPlugin::CopyRow(CCorvelRTFilter& filter, const uint16_t* row, int sections, bool repeat) {
  for (int s = 0; s < sections; ++s) {
    const uint16_t* set = row + (repeat ? 0 : 20 * s);
    for (int k = 0; k < 4; ++k) filter.SetCornerCodes(s, k, set + 5 * k);
  }
}

CCorvelFilterPluginList* BuildFilterTypes(int sampleRate) {
  auto* list = new CCorvelFilterPluginList;
  auto put = [list](CCorvelFilterPlugin* type, int id) {
    if (!list->ReplaceAt(type, id)) delete type;
  };
  const int r = sampleRate;
  put(new CCorvelLP2Pole(r), 1);
  put(new CCorvelLP4Pole(r), 0);
  put(new CCorvelLP6Pole(r), 2);
  put(new CCorvelHP2Pole(r), 8);
  put(new CCorvelHP4Pole(r), 9);
  put(new CCorvelSweptEq1(r), 32);
  put(new CCorvelSweptEq2(r), 33);
  put(new CCorvelSweptEq3(r), 34);
  put(new CCorvelBP2Pole(r), 16);
  put(new CCorvelBP4Pole(r), 17);
  put(new CCorvelContraryBandpass(r), 18);
  put(new CCorvelPhaser1(r), 64);
  put(new CCorvelPhaser2(r), 65);
  put(new CCorvelBatman(r), 66);
  put(new CCorvelFlanger1(r), 72);
  put(new CCorvelVocal1(r), 80);
  put(new CCorvelVocal2(r), 81);
  put(new CCorvelMorph1(r), 96);
  put(new CCorvelMorphLP(r), 97);
  put(new CCorvelMorphLPX(r), 98);
  put(new CCorvelMorph2(r), 104);
  put(new CCorvelMorphDesigner(r), 108);
  for (uint16_t s = 0; s < 33; ++s) put(new CCorvelFilterZentra(r, s), 131 + s);
  return list;
}
