/*
 * Picks a bridge for a CD-ROM node by its kind, and gives that bridge its list columns, sort
 * order, description and drag-out contents. Columns, cell texts and compare functions are tied
 * together only by column number, so a column added or moved in one has to change in the others. A
 * drag first hands over just a callback; the bytes are made later, when the callback asks each
 * dragged bridge to render itself. A bank renders as a byte-for-byte copy read from its volume,
 * while a single object is read through the bank reader and written out as a new small bank. Both
 * renderers fill the output only on success.
 */
#include "browser/bridges/CorvelLibraryCdBridges.h"

#include <QString>
#include <QTreeWidget>
#include <cstring>

#include "app/CorvelDelayedFiles.h"
#include "app/CorvelWindowUtils.h"
#include "browser/CorvelK7CdNodes.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/CorvelTextUtil.h"
#include "browser/bridges/CCorvelInstrumentUiBridge.h"
#include "browser/bridges/CorvelBridgeFrame.h"
#include "browser/bridges/CorvelBridgeMessages.h"
#include "browser/bridges/CorvelListColumns.h"
#include "commands/K7LoadMergeCommands.h"
#include "host/hub/CorvelNexus.h"
#include "librarian/CvFSK6Volume.h"
#include "model/CorvelData.h"
#include "platform/CorvelFileStream.h"
#include "platform/CorvelHandle.h"
#include "platform/CorvelMemoryStream.h"
#include "platform/CorvelProgressClient.h"
#include "resources/CorvelResources.h"

namespace {
QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }
std::u16string Num(int64_t n) { return QString::number(n).toStdU16String(); }
// The limit is one byte above 512 KB: a bank of 524288 bytes copies without a bar, one of 524289
// bytes shows it.
constexpr uint32_t kBarFromBytes = 0x80001;  // smaller banks copy without a bar

// Calls every pair equal. It stands in for columns that have no order, so the callers get a real
// function and not a null pointer.
int CompareNothing(const CorvelNode*, const CorvelNode*, bool) { return 0; }

int CompareChildOrder(const CorvelNode* a, const CorvelNode* b, bool ascending) {
  if (!a || !b || a->GetKind() != kNodeK7CdBank || b->GetKind() != kNodeK7CdBank) return 0;
  return CorvelCompareOrdered(static_cast<uint32_t>(a->GetIndexInParent()), static_cast<uint32_t>(b->GetIndexInParent()),
                       ascending);
}
// The kind test has to come before the casts: static_cast checks nothing itself, and a node of
// another kind would be read as a bank.
int CompareFileLength(const CorvelNode* a, const CorvelNode* b, bool ascending) {
  if (!a || !b || a->GetKind() != kNodeK7CdBank || b->GetKind() != kNodeK7CdBank) return 0;
  return CorvelCompareOrdered(static_cast<const CorvelK7CdBankNode*>(a)->FileLength(),
                       static_cast<const CorvelK7CdBankNode*>(b)->FileLength(), ascending);
}
// Null for a null node as well as for a node of another type, so callers need only this one test.
const CorvelK7CdBankObjectNode* CdObject(const CorvelNode* n) {
  return dynamic_cast<const CorvelK7CdBankObjectNode*>(n);
}
int CompareNumber(const CorvelNode* a, const CorvelNode* b, bool ascending) {
  const auto *x = CdObject(a), *y = CdObject(b);
  if (!x || !y) return 0;
  return CorvelCompareOrdered(static_cast<uint32_t>(x->GetObjectNumber()), static_cast<uint32_t>(y->GetObjectNumber()),
                       ascending);
}
// Compares the stored sizes and not the formatted cell texts, where rounding or the order of
// digits could mislead.
int CompareSize(const CorvelNode* a, const CorvelNode* b, bool ascending) {
  const auto *x = CdObject(a), *y = CdObject(b);
  if (!x || !y) return 0;
  return CorvelCompareOrdered(x->GetObjectSize(), y->GetObjectSize(), ascending);
}

void SetCell(QTreeWidgetItem* item, int column, const std::u16string& text, bool right = false) {
  CorvelSetListCell(item, column, text, right ? Qt::AlignRight : Qt::AlignLeft);
}
std::u16string ItemsDescription(const CorvelNode* node) { return CorvelItemsText(node); }
// Offers the dragged nodes as files named after their types. The drag is
// found again by its token when the files are asked for, so a request that
// comes after the drag has ended renders nothing.
void OfferAsFiles(QMimeData* data, const QString& nodeFormat) {
  // Only mime data of the delayed type can take a callback; other mime data is left as it is.
  auto* delayed = dynamic_cast<CorvelDelayedFilesMimeData*>(data);
  if (!delayed) return;
  // The callback runs after this function has returned, so it captures its own copy of the payload
  // and not the bridges or the mime data.
  const QByteArray payload = delayed->data(nodeFormat);
  delayed->OfferFiles([payload](std::vector<CorvelRenderedFile>* files) {
    const std::vector<CCorvelUiBridge*>* dragged = CCorvelUiBridgeDataSource::FromPayload(payload);
    if (!dragged) return;
    // The tree may change while files render (a cancel, a refresh): the list stays as the drag began.
    const std::vector<CCorvelUiBridge*> bridges = *dragged;
    for (CCorvelUiBridge* b : bridges) {
      if (!b || !b->Node()) continue;
      CorvelRenderedFile file;
      std::u16string name = FileTypeExtension(*b->Node());
      if (name.size() > 259) name.resize(259);
      file.name = Q(name);
      // A file that does not render (cancelled, not readable) is left out; the others go.
      if (b->RenderFileContents(&file.contents)) files->push_back(std::move(file));
    }
  });
}
}  // namespace

std::unique_ptr<CCorvelUiBridge> CreateLibraryCdBridge(CorvelNode* node, CCorvelUiBridge* owner,
                                                       CCorvelUiBridgeMap* map, const char* className) {
  // The Library's own factory is asked first; the CD kinds below are tried only when it makes no
  // bridge.
  if (auto library = CreateLibraryUiBridge(node, owner, map, className)) return library;
  switch (node ? node->GetKind() : 0) {
    case kNodeK7CdFolder:
      return std::make_unique<CCorvelK7CdFolderUiBridge>(node, owner, map, className);
    case kNodeK7CdBank:
      return std::make_unique<CCorvelK7CdBankUiBridge>(node, owner, map, className);
    case kNodeK7CdBankSamples:
    case kNodeK7CdBankPresets:
      return std::make_unique<CK7CdBankFolderUiBridge>(node, owner, map, className);
    case kNodeK7CdBankSample:
    case kNodeK7CdBankPreset:
      // The kind alone is not enough here: the node must also be of the CD object type, which the
      // object bridge casts to for its texts and its contents. Otherwise no bridge is made.
      if (CdObject(node)) return std::make_unique<CK7CdBankObjectUiBridge>(node, owner, map, className);
      return nullptr;
    default:
      return nullptr;
  }
}

// --- CD folders and banks ------------------------------------------------------------

CCorvelK7CdFolderUiBridge::CCorvelK7CdFolderUiBridge(CorvelNode* node, CCorvelUiBridge* owner,
                                                     CCorvelUiBridgeMap* map, const char* className)
    : CCorvelKindUiBridge(node, owner, map, className) {}

std::u16string CCorvelK7CdFolderUiBridge::GetDescription() const { return ItemsDescription(Node()); }

int CCorvelK7CdFolderUiBridge::InsertColumns(QTreeWidget* list) {
  // The order matters to GetCompareFunction and to the bank bridge's FillSubItems: column 0 is the
  // name, 1 the position in the parent, 2 the file length.
  return CorvelSetListColumns(list, {{407, 130}, {411, 60}, {408, 90, Qt::AlignRight}});
}

CCorvelUiBridge::CompareFunction CCorvelK7CdFolderUiBridge::GetCompareFunction(int column) const {
  switch (column) {
    case 0: return &CompareNames;
    case 1: return &CompareChildOrder;
    case 2: return &CompareFileLength;
    default: return &CompareNothing;
  }
}

CCorvelK7CdBankUiBridge::CCorvelK7CdBankUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map,
                                                 const char* className)
    : CCorvelKindUiBridge(node, owner, map, className) {
  contextMenuId = 108;
  Commands().Add({kCmdCdLoad, [this] { OpenInMemory(false); }, nullptr, nullptr, nullptr});
  Commands().Add({kCmdCdMerge, [this] { OpenInMemory(true); }, nullptr, nullptr, nullptr});
}

void CCorvelK7CdBankUiBridge::FillSubItems(QTreeWidget*, QTreeWidgetItem* item) {
  auto* bank = CorvelCdBankAbove(Node());
  // The lookup may answer with a bank other than this node, so the row is filled only when the
  // node is itself the bank.
  if (!bank || bank != Node()) return;
  SetCell(item, 1, Num(bank->GetIndexInParent()));
  SetCell(item, 2, FormatByteSize(bank->FileLength(), 3), true);
}

std::u16string CCorvelK7CdBankUiBridge::GetDescription() const {
  auto* bank = CorvelCdBankAbove(Node());
  if (!bank) return GetDisplayName();
  return CorvelFormatString(279, {bank->Name(), FormatByteSize(bank->FileLength(), 3)});
}

// Load and Merge share this path and differ only in the flag. The memory is looked up as a child
// of the tree's root, and its bridge does the work; false when there is no root, no such bridge,
// or when OpenNode fails.
bool CCorvelK7CdBankUiBridge::OpenInMemory(bool merge) {
  CorvelNode* root = Node() ? Node()->GetRoot() : nullptr;
  CorvelNode* memory = root ? root->FindChildByKind(kNodeInstrument) : nullptr;
  auto* bridge = dynamic_cast<CCorvelInstrumentUiBridge*>(FindBridge(memory));
  return bridge && bridge->OpenNode(Node(), merge);
}

void CCorvelK7CdBankUiBridge::OfferDragData(QMimeData* data) { OfferAsFiles(data, NodeFormat()); }

bool CCorvelK7CdBankUiBridge::RenderFileContents(QByteArray* out) {
  auto* bank = CorvelCdBankAbove(Node());
  if (!out || !bank || bank != Node()) return false;
  const std::shared_ptr<CCvFSVolume> volume = CorvelReachLegacyVolume(bank);
  // A failed Acquire leaves nothing to give back. Once it succeeds there must be no return before
  // the Release below, which is why later failures only clear ok.
  if (!volume || volume->Acquire() != 0) return false;
  VCvFSFile* file = nullptr;
  // The steps stop at the first failure, and the length is asked for only after Prepare has
  // succeeded. The file can be set even when Prepare fails, so the cleanup tests the pointer and
  // not ok.
  bool ok = volume->OpenFile({bank->FolderName()}, bank->Name(), &file) == 0 && file && file->Prepare() == 0;
  const uint32_t length = ok ? file->GetLength() : 0;
  QByteArray block;
  if (ok) {
    block.resize(static_cast<qsizetype>(length));
    // Where qsizetype has 32 bits, a length above 2147483647 turns negative and cannot match the
    // block's size, so the copy is given up before anything is read.
    ok = block.size() == static_cast<qsizetype>(length);
  }
  // The hub serves only the progress display. Without one the copy still runs, but shows no bar
  // and cannot be cancelled from here.
  CorvelNexus* hub = nullptr;
  if (CorvelInstrumentNode* memory = FindInstrumentNode()) hub = memory->Hub();
  if (!hub) {
    CorvelNode* root = bank->GetRoot();
    if (auto* instrument = root ? dynamic_cast<CorvelInstrumentNode*>(root->FindChildByKind(kNodeInstrument)) : nullptr)
      hub = instrument->Hub();
  }
  CorvelProgressClient* progress = hub ? hub->progress : nullptr;
  const bool bar = ok && progress && length >= kBarFromBytes;
  if (ok) {
    const std::u16string text = CorvelFormatString(680, {bank->Name(), CorvelString(687)});
    if (CorvelBridgeFrame* frame = GetMainFrame()) frame->SetProgressText(Q(text));
    if (progress) progress->SetText(text);
    if (bar) progress->Begin(static_cast<int32_t>(length), true);
    // Piece by piece, so that the bar follows and a cancel stops the copy.
    constexpr uint32_t kPiece = 64 * 1024;
    // For 150000 bytes the pieces are 65536, 65536 and 18928, and the position goes 65536, 131072,
    // 150000. A short read is no error: the next piece starts where it ended. An empty file skips
    // the loop and renders as an empty file.
    for (uint32_t at = 0; ok && at < length;) {
      uint32_t done = 0;
      const uint32_t want = std::min(kPiece, length - at);
      // A read of nothing counts as a failure, since the position would otherwise stand still and
      // the loop never end. The upper check keeps the position from passing the length, where
      // length - at would wrap to a huge number.
      ok = file->Read(at, want, block.data() + at, &done) == 0 && done > 0 && done <= want;
      at += done;
      if (ok && bar && progress->SetPosition(static_cast<int32_t>(at))) ok = false;
    }
    // Depends on bar and not on ok, so a bar that was begun is also ended after a failed read or a
    // cancel.
    if (bar) progress->End();
  }
  // The file is closed and deleted while the volume is still held; the Release comes last.
  if (file) file->Close();
  delete file;
  volume->Release();
  // A partly filled block is dropped here, and the caller's array keeps what it had.
  if (!ok) return false;
  *out = std::move(block);
  return true;
}

// --- the object folders and objects --------------------------------------------------

CK7CdBankFolderUiBridge::CK7CdBankFolderUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map,
                                                 const char* className)
    : CCorvelKindUiBridge(node, owner, map, className) {
  // The node is used without a test, so it must not be null; the factory makes this bridge only
  // for the two folder kinds.
  SetNameFromString(node->GetKind() == kNodeK7CdBankSamples ? 332 : 333);
}

std::u16string CK7CdBankFolderUiBridge::GetDescription() const { return ItemsDescription(Node()); }

int CK7CdBankFolderUiBridge::InsertColumns(QTreeWidget* list) {
  // A preset folder has one column more, at position 2, which moves the size to column 3.
  // GetCompareFunction and the object bridge's FillSubItems make the same shift.
  if (Node() && Node()->GetKind() == kNodeK7CdBankPresets)
    return CorvelSetListColumns(list, {{407, 130}, {411, 60}, {414, 90}, {408, 90, Qt::AlignRight}});
  return CorvelSetListColumns(list, {{407, 130}, {411, 60}, {408, 90, Qt::AlignRight}});
}

CCorvelUiBridge::CompareFunction CK7CdBankFolderUiBridge::GetCompareFunction(int column) const {
  const bool presets = Node() && Node()->GetKind() == kNodeK7CdBankPresets;
  switch (column) {
    case 0: return &CompareNames;
    case 1: return &CompareNumber;
    // The extra preset column shows the bank and program text but sorts by object number, just
    // like column 1.
    case 2: return presets ? &CompareNumber : &CompareSize;
    case 3: return presets ? &CompareSize : &CompareNothing;
    default: return &CompareNothing;
  }
}

CK7CdBankObjectUiBridge::CK7CdBankObjectUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map,
                                                 const char* className)
    : CCorvelKindUiBridge(node, owner, map, className) {
  const bool sample = node->GetKind() == kNodeK7CdBankSample;
  contextMenuId = sample ? 363 : 364;
  objectMenuId = sample ? 367 : 366;
  if (sample)
    // The memory's bridge auditions the selected sample.
    Commands().Add({kCmdPlaySpace, [this] { CorvelSendToMemoryBridge(this, kCmdAuditionSample); }, nullptr, nullptr,
                    nullptr});
}

// Reads the node without a null test; the callers here have already found a CD object in it.
int CK7CdBankObjectUiBridge::GetSizeUnit() const { return Node()->GetKind() == kNodeK7CdBankSample ? 3 : 2; }

void CK7CdBankObjectUiBridge::FillSubItems(QTreeWidget*, QTreeWidgetItem* item) {
  const CorvelK7CdBankObjectNode* object = CdObject(Node());
  if (!object) return;
  SetCell(item, 1, object->IdText());
  // A sample has its size in column 2. A preset puts its bank and program text there and its size
  // in column 3.
  int sizeColumn = 2;
  if (auto* preset = dynamic_cast<const CorvelK7CdBankPresetNode*>(object)) {
    SetCell(item, 2, preset->BankProgramText());
    sizeColumn = 3;
  }
  SetCell(item, sizeColumn, FormatByteSize(object->GetObjectSize(), GetSizeUnit()), true);
}

std::u16string CK7CdBankObjectUiBridge::GetDescription() const {
  const CorvelK7CdBankObjectNode* object = CdObject(Node());
  if (!object) return GetDisplayName();
  return CorvelFormatString(279, {object->Name(), FormatByteSize(object->GetObjectSize(), GetSizeUnit())});
}

void CK7CdBankObjectUiBridge::OfferDragData(QMimeData* data) { OfferAsFiles(data, NodeFormat()); }

bool CK7CdBankObjectUiBridge::RenderFileContents(QByteArray* out) {
  const CorvelK7CdBankObjectNode* object = CdObject(Node());
  CorvelK7CdBankNode* bank = CorvelCdBankAbove(Node());
  // Only a bank of the older format can be written back in it.
  if (!out || !object || !bank || bank->TypeTag() != kCorvelFormLegacy) return false;
  std::unique_ptr<CorvelCdBankFile> file{bank->OpenBankFile()};
  if (!file || !file->Open(kCorvelOpenRead)) return false;
  // The list holds one entry, built from the object's own, and is handed to the reader as the
  // selection, which limits the new bank to this object.
  CCorvelTocEntryList selection;
  selection.Append(new CCorvelTocEntry(object->Entry()));
  bool ok = false;
  {
    // The inner block makes the reader and then the stream go away before the file below them is
    // closed.
    CCorvelFileStream stream(file.get(), false, kCorvelOpenRead);
    if (stream.GetStatus() == kCorvelOk) {
      CCorvelData data(&stream, 0, nullptr, &selection, nullptr);
      // Asked a second time because the reader's constructor returns no result: a failure while
      // reading shows only in the stream's status.
      if (stream.GetStatus() == kCorvelOk) {
        // The reader gives the bank a default multisetup when the object came without one.
        CCorvelMemoryStream written(new CCorvelPtrHandle(uint32_t{0}, uint32_t{64 * 1024}), true);
        // A write that reports success but leaves no bytes counts as a failure. The QByteArray
        // made from the pointer and size copies the bytes, so the result outlives the memory
        // stream.
        if (data.Write(&written, kCorvelWriteLegacy, 0, nullptr, false, nullptr) && written.GetSize() > 0) {
          *out = QByteArray(reinterpret_cast<const char*>(written.GetData()), static_cast<qsizetype>(written.GetSize()));
          ok = true;
        }
      }
    }
  }
  // Reached after success and failure alike once the file was opened; the unique_ptr then deletes
  // it.
  file->Close();
  return ok;
}
