#pragma once
// The tree behind the browser: every node stands for one thing (the bank in
// memory, a folder of presets, one sample, a folder on disk ...), makes its own
// children and brings itself up to date with what it stands for. Nodes belong
// to the GUI thread.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/framework/Command.h"
#include "host/hub/CorvelSubject.h"

class CorvelNode;

// Removes the trailing blanks (U+0020 only) of a name.
void CorvelTrimTrailingBlanks(std::u16string& text);

enum class CorvelNodeEvent : int { ChildrenChanged = 0 };
using CorvelNodeObserver = Observer<CorvelNode, CorvelNodeEvent>;

enum CorvelNodeKind : int {
  kNodeRoot = 1,
  kNodeInstrument = 3,
  kNodeMemorySamples = 4,
  kNodeMemoryPresets = 5,
  kNodeMemoryMultisetups = 6,
  kNodeMemorySample = 7,
  kNodeMemoryPreset = 8,
  kNodeMemoryMultisetup = 9,
  kNodePresetVoiceProcessing = 10,
  kNodePresetVoiceZones = 11,
  kNodePresetLinks = 12,
  kNodeK7CdFolder = 27,
  kNodeK7CdBank = 28,
  kNodeK7CdBankSamples = 29,
  kNodeK7CdBankPresets = 30,
  kNodeK7CdBankSample = 31,
  kNodeK7CdBankPreset = 32,
  kNodeMyComputer = 33,
  kNodeDesktop = 34,
  kNodeSystemDrive = 35,
  kNodeSystemFolder = 36,
  kNodeSystemK6File = 37,
  kNodeSystemTqFile = 38,
  kNodeSystemBankSamples = 39,
  kNodeSystemBankPresets = 40,
  kNodeSystemBankMultisetups = 41,
  kNodeSystemBankSample = 42,
  kNodeSystemBankPreset = 43,
  kNodeSystemBankMultisetup = 44,
  kNodeLibrary = 45,
  kNodeLibraryBanksFolder = 46,
  kNodeLibraryPresetsFolder = 47,
  kNodeLibrarySamplesFolder = 48,
  kNodeLibraryPreset = 49,
  kNodeLibrarySample = 50,
  kNodeSystemAudioFile = 51,
};

enum CorvelNodeFlag : uint32_t {
  kNodeRenamable = 0x1,
  kNodeDeletable = 0x2,  // a drag from it may move
  kNodeReadOnly = 0x4,   // refuses drops and edits
  kNodeExpandable = 0x10,
  kNodePopulated = 0x20,
  kNodeAutoPopulate = 0x40,  // populated together with its parent
  kNodeFileItem = 0x100,
  kNodeBankObject = 0x200,
  kNodeFolderItem = 0x400,
  kNodeHoldsObjects = 0x800,
  kNodeLibraryRoot = 0x1000,
  kNodeFileSystem = 0x10000,
  kNodeLegacyCd = 0x20000,
  kNodeSamplerMemory = 0x80000,
};

constexpr uint32_t kNodeNameLimit = 260;
constexpr uint32_t kNodeObjectNameLimit = 31;

// The characters a file-system name may not hold.
inline constexpr char16_t kNodeFileNameRefused[] = u"/\\:*?\"<>|";

// The window side of the tree (the main frame): it keeps one UI bridge per
// node and hears of every node that comes, goes or changes.
class CorvelNodeUiClient {
 public:
  virtual ~CorvelNodeUiClient() = default;
  virtual void OnNodeAdded(CorvelNode* node) = 0;
  virtual void OnNodeRemoved(CorvelNode* node) = 0;
  virtual void OnNodeChanged(CorvelNode* node, const ChangeRecord& record) = 0;
};

class CorvelNode {
 public:
  CorvelNode(const CorvelNode&) = delete;
  CorvelNode& operator=(const CorvelNode&) = delete;

  // Deletes a node and its subtree. Every node goes this way (only the root,
  // which has no parent, may be destroyed as a member): the children go
  // first, last child first, then the node leaves its parent and the root's
  // clients hear of it, all while the node and its ancestors are whole.
  static void Delete(CorvelNode* node);

  // Links the node into its parent (after the last child) and announces it.
  void Attach();

  // Observers of the node's children. An observer may add or remove
  // observers, or change the tree, while it is told.
  void AddObserver(CorvelNodeObserver* observer);
  void RemoveObserver(CorvelNodeObserver* observer);

  virtual int GetKind() const = 0;
  // Folder kinds sort their children here.
  virtual void AfterPopulate() {}
  virtual std::u16string GetPath() const;
  virtual void Refresh();
  // Makes the children; false when the thing the node stands for cannot be read.
  virtual bool Populate() { return true; }
  virtual void UpdateFromObject() {}
  // The number of the bank object the node stands for; -1 for other nodes.
  virtual int32_t ObjectNumber() const { return -1; }
  // The root's clients; only the root has them.
  virtual const std::vector<CorvelNodeUiClient*>* UiClients() const { return nullptr; }

  CorvelNode* GetRoot();
  CorvelNode* FindChildByKind(int kind) const;
  // Only for the memory folders, whose children keep ascending numbers.
  CorvelNode* FindChildByNumber(uint16_t number) const;
  CorvelNode* FindByPath(const std::u16string& path);
  int GetIndexInParent() const;
  void DeleteChildren();
  void DeleteChildrenAndNotify();
  bool EnsurePopulated();
  void RefreshPopulated(bool force);
  // Stores the text without its trailing blanks (U+0020).
  void SetName(const std::u16string& text);

  const std::u16string& Name() const { return name_; }
  const std::u16string& RefusedCharacters() const { return refused_; }
  uint32_t MaxNameLength() const { return maxNameLength_; }
  CorvelTag TypeTag() const { return typeTag_; }
  uint32_t Flags() const { return flags_; }
  bool HasFlag(uint32_t flag) const { return (flags_ & flag) != 0; }
  void SetFlags(uint32_t set, uint32_t clear = 0) { flags_ = (flags_ & ~clear) | set; }
  CorvelNode* Parent() const { return parent_; }
  const std::vector<CorvelNode*>& Children() const { return children_; }
  bool IsAttached() const { return attached_; }

 protected:
  CorvelNode(CorvelNode* parent, CorvelTag tag, uint32_t flags, uint32_t maxNameLength = kNodeNameLimit);
  // Children are gone by now (see Delete); only the fields are freed.
  virtual ~CorvelNode();

  void NotifyChildrenChanged();
  // Reorders the children (a permutation of them), for the folders' sorts.
  std::vector<CorvelNode*>& MutableChildren() { return children_; }
  void SetRefusedCharacters(const std::u16string& refused) { refused_ = refused; }
  void SetTypeTag(CorvelTag tag) { typeTag_ = tag; }
  void AssignName(const std::u16string& name) { name_ = name; }

 private:
  void Unlink();
  void DeleteChildrenFromLast();
  static CorvelNode* SearchChildren(const CorvelNode* node, const std::u16string& path);

  std::vector<CorvelNodeObserver*> observers_;
  std::u16string name_;
  std::u16string refused_;
  uint32_t maxNameLength_;
  CorvelTag typeTag_;
  uint32_t flags_;
  CorvelNode* parent_;
  std::vector<CorvelNode*> children_;
  bool attached_ = false;
  bool unlinked_ = false;
};

// The second base of the nodes that stand for one object inside a bank that
// is not in memory (bank files, the library, CD-ROMs).
class CorvelBankObjectInterface {
 public:
  virtual ~CorvelBankObjectInterface() = default;
  // The node of the bank that holds the object.
  virtual CorvelNode* GetBankNode() const = 0;
  virtual std::u16string GetCategory() const = 0;
  // The object's number in its bank.
  virtual uint16_t GetObjectNumber() const = 0;
  // Its size in bytes as the bank's table of contents gives it.
  virtual uint32_t GetObjectSize() const = 0;
};
