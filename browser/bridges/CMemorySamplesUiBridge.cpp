#include "browser/bridges/CMemorySamplesUiBridge.h"

#include "browser/CorvelMemoryNodes.h"
#include "samples/CorvelSample.h"

namespace {
const CCorvelSample* SampleOf(const CorvelNode* node) {
  const auto* n = dynamic_cast<const CorvelMemorySampleNode*>(node);
  return n ? n->GetSample() : nullptr;
}

// Compares one quantity of the two nodes' bank samples; equal unless both are there.
template <typename Key>
int CompareSamples(const CorvelNode* a, const CorvelNode* b, bool ascending, Key key) {
  const CCorvelSample* x = SampleOf(a);
  const CCorvelSample* y = SampleOf(b);
  if (!x || !y) return 0;
  const auto kx = key(*x), ky = key(*y);
  const int r = kx < ky ? -1 : ky < kx ? 1 : 0;
  return ascending ? r : -r;
}
int Channels(const CCorvelSample& s) { return s.IsStereo() ? 2 : 1; }
}  // namespace

CMemorySamplesUiBridge::CMemorySamplesUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map)
    : CMemoryFolderUiBridge(node, owner, map) {
  contextMenuId = 113;
  objectMenuId = 112;
  dropMenuId = 1263;
}

int CMemorySamplesUiBridge::InsertColumns(QTreeWidget* list) {
  return CorvelSetListColumns(list, {{407, 150},
                                     {411, 60},
                                     {418, 130},
                                     {408, 50, Qt::AlignRight},
                                     {423, 80, Qt::AlignHCenter},
                                     {431, 100, Qt::AlignRight}});
}

CCorvelUiBridge::CompareFunction CMemorySamplesUiBridge::GetCompareFunction(int column) const {
  switch (column) {
    case 0: return &CompareNames;
    case 1: return &CompareNumbers;
    case 2: return &CompareCategories;
    case 3: return &CompareSizes;
    case 4: return &CompareChannels;
    case 5: return &CompareRates;
    default: return nullptr;
  }
}

int CMemorySamplesUiBridge::CompareSizes(const CorvelNode* a, const CorvelNode* b, bool ascending) {
  return CompareSamples(a, b, ascending,
                        [](const CCorvelSample& s) { return static_cast<int64_t>(s.bytesPerChannel) * Channels(s); });
}

int CMemorySamplesUiBridge::CompareChannels(const CorvelNode* a, const CorvelNode* b, bool ascending) {
  return CompareSamples(a, b, ascending, Channels);
}

int CMemorySamplesUiBridge::CompareRates(const CorvelNode* a, const CorvelNode* b, bool ascending) {
  return CompareSamples(a, b, ascending, [](const CCorvelSample& s) { return s.rate; });
}
