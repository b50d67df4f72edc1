// The section clipboard and the template commands of the editor view base.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputDialog>
#include <QMenu>
#include <QMimeData>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <map>

#include "app/BusyCursor.h"
#include "app/CorvelCommandTarget.h"
#include "resources/CorvelResources.h"
#include "views/base/CCorvelEditorView.h"
#include "views/templates/TemplateConversion.h"
#include "views/templates/TemplateFile.h"
#include "views/templates/TemplateStore.h"

namespace {

constexpr int kIdsNoTemplates = 692;
constexpr int kIdsKindTemplates = 693;
constexpr int kIdsTemplates = 694;
constexpr int kIdsSaveKindTemplate = 695;
constexpr int kIdsSaveTemplate = 696;
// OnCopy writes and OnPaste reads records of this size: the value's kind in bytes 0 to 3, zeros in
// 4 to 7, the payload in 8 to 15.
constexpr int kRecordBytes = 16;

// Formats are numbered like the system's registered formats, one per distinct name.
std::map<QString, int>& FormatIds() {
  static std::map<QString, int> ids;
  return ids;
}
std::vector<QString>& FormatNames() {
  static std::vector<QString> names;
  return names;
}
constexpr int kFirstFormat = 0xC000;

// The first name gets 0xC000, the next new one 0xC001. A name seen before keeps its number, since
// emplace then adds nothing and returns the entry already there.
int RegisterFormat(const QString& name) {
  auto [it, added] = FormatIds().emplace(name, kFirstFormat + static_cast<int>(FormatNames().size()));
  if (added) FormatNames().push_back(name);
  return it->second;
}

// Filled by UpdateTemplateMenu and read by position in ApplyTemplate. One list serves all views,
// so a position holds good only until the next template menu is filled.
std::vector<std::u16string>& TemplateList() {
  static std::vector<std::u16string> list;
  return list;
}

CCorvelEditorView::TemplateNameAsker& NameAsker() {
  static CCorvelEditorView::TemplateNameAsker asker;
  return asker;
}
CCorvelEditorView::TemplateChooser& Chooser() {
  static CCorvelEditorView::TemplateChooser chooser;
  return chooser;
}

QString Format1(int id, const std::u16string& arg) {
  return QString::fromStdU16String(CorvelString(id)).replace(QStringLiteral("%s"), QString::fromStdU16String(arg));
}

// An installed asker takes the place of the input dialog, and its answer is returned as it is.
// From the dialog, surrounding blanks are trimmed, and a name that IsTemplateFileName refuses
// counts as a cancel and leaves *name alone.
bool AskTemplateName(QWidget* view, const std::u16string& kind, std::u16string* name) {
  if (NameAsker()) return NameAsker()(view, kind, name);
  bool ok = false;
  const QString text = QInputDialog::getText(view, QStringLiteral("Save %1 Template").arg(QString::fromStdU16String(kind)),
                                             QStringLiteral("Name:"), QLineEdit::Normal, QString(), &ok);
  if (!ok || !IsTemplateFileName(text.trimmed().toStdU16String())) return false;
  *name = text.trimmed().toStdU16String();
  return true;
}

// Returns a position in the shared template list, or a negative number for no choice, which is
// also the answer while no chooser is installed. Mode 1 comes from the More commands, mode 0 from
// the Organize commands, which ignore the result.
int ChooseTemplate(QWidget* view, const std::u16string& kind, int mode) {
  return Chooser() ? Chooser()(view, kind, mode) : -1;
}

// The record's value held inside the control's limits, compared in the record's kind.
ControlValue ClampRecord(const ControlValue& v, const ControlValue& minimum, const ControlValue& maximum) {
  if (!minimum.HasKind()) return v;
  switch (v.kind) {
    case kCorvelValueFloat:
      if (v.RawFloat() < minimum.AsFloat()) return minimum;
      // A NaN fails every comparison, so it gets past the minimum test and would get past the
      // maximum too; isnan sends it to the maximum. With limits 0 to 1, both 1.5 and NaN become 1.
      if (std::isnan(v.RawFloat()) || v.RawFloat() > maximum.AsFloat()) return maximum;
      return v;
    case kCorvelValueInt:
      if (v.RawInt() < minimum.AsInt()) return minimum;
      if (v.RawInt() > maximum.AsInt()) return maximum;
      return v;
    case kCorvelValueBool:
      if (v.RawByte() < minimum.AsBool()) return minimum;
      if (v.RawByte() > maximum.AsBool()) return maximum;
      return v;
    case kCorvelValueDouble:
      if (v.RawDouble() < minimum.AsDouble()) return minimum;
      if (std::isnan(v.RawDouble()) || v.RawDouble() > maximum.AsDouble()) return maximum;
      return v;
    default:
      return v;
  }
}

}  // namespace

// The two are shared by all views, not kept per view. One that tests false brings back the input
// dialog or, for the chooser, the answer -1.
void CCorvelEditorView::SetTemplateDialogs(TemplateNameAsker asker, TemplateChooser chooser) {
  NameAsker() = std::move(asker);
  Chooser() = std::move(chooser);
}

std::u16string CCorvelEditorView::SectionTitleText(int section) {
  if (section < 0) return CorvelString(TemplateTitleId());
  if (section >= static_cast<int>(sections_.size())) return {};
  const int id = sections_[static_cast<size_t>(section)]->titleId;
  return id ? CorvelString(id) : std::u16string();
}

// The title is also the key under which templates are saved and scanned, so SaveTemplate,
// UpdateTemplateMenu and ApplyTemplate must get it from here to find the same templates.
std::u16string CCorvelEditorView::TemplateKind(int section) { return SectionTitleText(section); }

// The name is made from the title, so sections with equal titles share a format and can exchange
// values, even between views. The number is stored in the section on first use; 0 means not
// registered yet, and is also returned for an index out of range.
int CCorvelEditorView::GetSectionClipboardFormat(int section) {
  if (section < 0 || section >= static_cast<int>(sections_.size())) return 0;
  EditorSection& s = *sections_[static_cast<size_t>(section)];
  if (s.clipboardFormat == 0)
    s.clipboardFormat = RegisterFormat(QString::fromStdU16String(SectionTitleText(section)) +
                                       QStringLiteral("::CCorvelEditorView::Value"));
  return s.clipboardFormat;
}

QString CCorvelEditorView::ClipboardFormatName(int format) {
  const int i = format - kFirstFormat;
  return i >= 0 && i < static_cast<int>(FormatNames().size()) ? FormatNames()[static_cast<size_t>(i)] : QString();
}

// Writes one record per binding, in the order of CollectSectionControls. No parameter number goes
// into the block, so OnPaste can match values by position alone.
void CCorvelEditorView::OnCopy() {
  if (currentSection_ < 0) return;
  const QString format = ClipboardFormatName(GetSectionClipboardFormat(currentSection_));
  QByteArray block;
  for (const SectionBinding& e : CollectSectionControls(currentSection_)) {
    const ControlValue v = ParameterValue(e.control, e.index);
    char record[kRecordBytes] = {};
    qToLittleEndian<int32_t>(v.kind, record);
    std::memcpy(record + 8, v.payload, 8);
    block.append(record, kRecordBytes);
  }
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return;
  // Formats already on the clipboard stay beside the section's.
  auto* data = new QMimeData;
  // The old formats are copied before setMimeData, which takes ownership of the new object and
  // replaces the old one. The section's own format is left out, as its new block follows.
  if (const QMimeData* old = clipboard->mimeData())
    for (const QString& f : old->formats())
      if (f != format) data->setData(f, old->data(f));
  data->setData(format, block);
  clipboard->setMimeData(data);
}

bool CCorvelEditorView::CanPaste() {
  if (currentSection_ < 0) return false;
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
  return data && data->hasFormat(ClipboardFormatName(GetSectionClipboardFormat(currentSection_)));
}

void CCorvelEditorView::OnPaste() {
  if (!CanPaste()) return;
  const QByteArray block =
      QGuiApplication::clipboard()->mimeData()->data(ClipboardFormatName(GetSectionClipboardFormat(currentSection_)));
  const std::vector<SectionBinding> entries = CollectSectionControls(currentSection_);
  const size_t n = entries.size();
  // Three bindings need 48 bytes: a block of 40 holds two whole records and is refused before
  // anything changes. Records beyond the last binding are ignored.
  if (n == 0 || static_cast<size_t>(block.size()) / kRecordBytes < n) return;
  std::vector<uint64_t> ids(n);
  std::vector<ControlValue> values(n);
  for (size_t i = 0; i < n; ++i) {
    const char* record = block.constData() + i * kRecordBytes;
    ControlValue v;
    v.kind = qFromLittleEndian<int32_t>(record);
    std::memcpy(v.payload, record + 8, 8);
    const SectionBinding& e = entries[i];
    // A binding whose index its control lacks still fills its place, with kUnboundId and the value
    // unclamped, so that ids and values stay parallel. The control is not asked for an id or
    // limits at such an index.
    const bool inRange = e.index >= 0 && e.index < e.control->Count();
    ids[i] = inRange ? e.control->Id(e.index) : kUnboundId;
    values[i] = inRange ? ClampRecord(v, e.control->Minimum(e.index), e.control->Maximum(e.index)) : v;
  }
  ChangeParameters(ids.data(), values.data(), static_cast<int>(n), kNotifyClicked, nullptr);
  AfterSectionApplied(currentSection_);
}

const std::vector<std::u16string>& CCorvelEditorView::SharedTemplateList() { return TemplateList(); }

void CCorvelEditorView::UpdateTemplatePopupEntry(QAction* entry, int section, bool enable) {
  if (!entry) return;
  if (section != -1)
    entry->setText(enable && !SectionTitleText(section).empty() ? Format1(kIdsKindTemplates, SectionTitleText(section))
                                                                : QString::fromStdU16String(CorvelString(kIdsTemplates)));
  entry->setEnabled(enable);
}

// Rebuilds the block of template entries at the top of a menu and the shared list behind them.
// Entry i gets the id first + i, and OnTemplateCommand turns it back into position i, so entries
// and list must be built in the same pass.
void CCorvelEditorView::UpdateTemplateMenu(QMenu* menu, int first, int section, bool enable) {
  if (!menu) return;
  // actions() returns a list of its own, so removing and deleting entries does not disturb the
  // loop.
  for (QAction* a : menu->actions()) {
    const int id = a->data().isValid() ? a->data().toInt() : -1;
    if (id >= first && id < first + kTemplateMenuLength) {
      menu->removeAction(a);
      delete a;
    }
  }
  // Cleared even when the list is disabled: ApplyTemplate then finds no position in range and does
  // nothing.
  TemplateList().clear();
  if (enable) {
    ConvertTemplatesToV2();
    ScanTemplateFolder(TemplateKind(section), TemplateList());
  }
  const int shown = static_cast<int>(std::min<size_t>(TemplateList().size(), kTemplateMenuLength));
  const QList<QAction*> rest = menu->actions();
  QAction* before = rest.isEmpty() ? nullptr : rest.front();
  for (int i = 0; i < shown; ++i) {
    // A template's name is shown as it is, without a mnemonic.
    QString text = QString::fromStdU16String(TemplateList()[static_cast<size_t>(i)]);
    auto* a = new QAction(text.replace(QLatin1Char('&'), QStringLiteral("&&")), menu);
    a->setData(first + i);
    a->setEnabled(enable);
    menu->insertAction(before, a);
  }
  if (shown == 0) {
    auto* a = new QAction(QString::fromStdU16String(CorvelString(kIdsNoTemplates)), menu);
    // The disabled placeholder carries the id first, so OnInitMenuPopup still recognizes the menu
    // as a template list the next time it opens.
    a->setData(first);
    a->setEnabled(false);
    menu->insertAction(before, a);
  }
  // A list that does not fill the menu is shown whole, and the More entry has nothing to add. A
  // list of exactly kTemplateMenuLength names keeps it.
  if (shown < kTemplateMenuLength) {
    const int more = first == kCmdViewTemplateFirst ? kCmdMoreViewTemplates : kCmdMoreTemplates;
    for (QAction* a : menu->actions())
      if (a->data().isValid() && a->data().toInt() == more) {
        menu->removeAction(a);
        delete a;
      }
  }
}

// Runs for the outer menu and for the template submenu alike. For the outer one it sets the text
// and state of the entry that opens the section's list; for a submenu it fills the list itself.
void CCorvelEditorView::OnInitMenuPopup(QMenu* menu) {
  if (!menu) return;
  const int current = currentSection_;
  const bool titled = current >= 0 && sections_[static_cast<size_t>(current)]->titleId != 0;
  // A menu is known by the command ids in its entries, not by a pointer, so a list must hold at
  // least one entry in its range before it is first opened. 0 means it is no template list.
  auto listOf = [](QMenu* m) -> int {
    for (QAction* a : m->actions()) {
      const int id = a->data().isValid() ? a->data().toInt() : -1;
      if (id >= kCmdSectionTemplateFirst && id < kCmdSectionTemplateFirst + kTemplateMenuLength)
        return kCmdSectionTemplateFirst;
      if (id >= kCmdViewTemplateFirst && id < kCmdViewTemplateFirst + kTemplateMenuLength) return kCmdViewTemplateFirst;
    }
    return 0;
  };
  for (QAction* a : menu->actions())
    if (a->menu() && listOf(a->menu()) == kCmdSectionTemplateFirst) UpdateTemplatePopupEntry(a, current, titled);
  if (const int first = listOf(menu))
    UpdateTemplateMenu(menu, first, first == kCmdSectionTemplateFirst ? current : -1,
                       first == kCmdSectionTemplateFirst ? titled : true);
}

// The position counts in the shared list that the last filled menu left. Labels are applied first,
// then values, then AfterSectionApplied, then the repaint. Section -1 applies to the whole view.
void CCorvelEditorView::ApplyTemplate(int section, int position) {
  BusyCursor busy(kBusyDelayMs);
  if (position < 0 || position >= static_cast<int>(TemplateList().size())) return;
  TemplateEntry entry;
  entry.name = TemplateList()[static_cast<size_t>(position)];
  entry.module = TemplateKind(section);
  entry.sectionTitle = TemplateSectionTitle(section);
  LoadTemplateFile(entry);
  if (!entry.labels.empty()) ApplyTemplateStrings(section, entry.labels);
  const std::vector<SectionBinding> entries = CollectSectionControls(section);
  // A section that binds nothing has no object to address.
  if (!entries.empty() && !entry.values.empty()) {
    uint64_t lowest = entries.front().id;
    for (const SectionBinding& e : entries) lowest = std::min(lowest, e.id);
    // A template stores parameter numbers without an object, so the object comes from the lowest
    // bound identifier. 0x0000FFFF00020018 with its low 16 bits cleared is 0x0000FFFF00020000, and
    // number 25 then gives 0x0000FFFF00020019.
    const uint64_t object = lowest & ~uint64_t{0xFFFF};
    std::vector<uint64_t> ids;
    std::vector<ControlValue> values;
    for (const auto& [number, value] : entry.values) {
      ids.push_back(object | static_cast<uint16_t>(number));
      values.push_back(value);
    }
    ChangeParameters(ids.data(), values.data(), static_cast<int>(ids.size()), kNotifyClicked, nullptr);
  }
  AfterSectionApplied(section);
  // The section's rect is in document coordinates, so the scroll position is taken off to get
  // client coordinates, in which child geometry is also given.
  const QRect area = section >= 0 && section < static_cast<int>(sections_.size())
                         ? sections_[static_cast<size_t>(section)]->rect.translated(-scroll_)
                         : rect();
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child->geometry().intersects(area)) child->update();
  update(area);
}

void CCorvelEditorView::SaveTemplate(int section) {
  const std::u16string kind = TemplateKind(section);
  std::u16string name;
  if (!AskTemplateName(this, kind, &name)) return;
  // repaint() paints at once, so the area the dialog covered is redrawn before the values are
  // collected and the file is written.
  if (QWidget* main = window()) main->repaint();
  TemplateEntry entry;
  entry.name = name;
  entry.module = kind;
  entry.sectionTitle = TemplateSectionTitle(section);
  for (const SectionBinding& e : CollectSectionControls(section)) {
    const bool inRange = e.index >= 0 && e.index < e.control->Count();
    const int number = inRange ? EditorParamNumber(e.control->Id(e.index)) : 0xFFFF;
    entry.SetValue(number, ParameterValue(e.control, e.index));
  }
  CollectTemplateStrings(section, &entry.labels);
  SaveTemplateFile(entry);
}

// Returns true for a command that belongs here even when it does nothing, such as a section
// command with no current section; false leaves the id to the caller.
bool CCorvelEditorView::OnTemplateCommand(int id) {
  const int current = currentSection_;
  if (id >= kCmdViewTemplateFirst && id < kCmdViewTemplateFirst + kTemplateMenuLength) {
    ApplyTemplate(-1, id - kCmdViewTemplateFirst);
    return true;
  }
  if (id >= kCmdSectionTemplateFirst && id < kCmdSectionTemplateFirst + kTemplateMenuLength) {
    if (current >= 0) ApplyTemplate(current, id - kCmdSectionTemplateFirst);
    return true;
  }
  switch (id) {
    case kCmdCopy: OnCopy(); return true;
    case kCmdPaste: OnPaste(); return true;
    case kCmdSaveSectionTemplate:
      if (current >= 0) SaveTemplate(current);
      return true;
    case kCmdSaveViewTemplate: SaveTemplate(-1); return true;
    case kCmdMoreTemplates:
    case kCmdMoreViewTemplates: {
      const int section = id == kCmdMoreTemplates ? current : -1;
      if (id == kCmdMoreTemplates && current < 0) return true;
      const int position = ChooseTemplate(this, TemplateKind(section), 1);
      if (position >= 0) {
        if (QWidget* main = window()) main->repaint();
        ApplyTemplate(section, position);
      }
      return true;
    }
    case kCmdOrganizeTemplates:
      if (current >= 0) ChooseTemplate(this, TemplateKind(current), 0);
      return true;
    case kCmdOrganizeViewTemplates: ChooseTemplate(this, TemplateKind(-1), 0); return true;
    default: return false;
  }
}

// Sets the state for the ids it knows and returns true for them. The view-wide Save, More and
// Organize commands reach the default and leave u untouched.
bool CCorvelEditorView::OnUpdateTemplateCommand(CorvelCommandUpdate* u) {
  const int id = u->id;
  const bool sectionCurrent = currentSection_ >= 0;
  if (id >= kCmdViewTemplateFirst && id < kCmdViewTemplateFirst + kTemplateMenuLength) {
    u->enabled = true;
    return true;
  }
  if (id >= kCmdSectionTemplateFirst && id < kCmdSectionTemplateFirst + kTemplateMenuLength) {
    u->enabled = sectionCurrent && sections_[static_cast<size_t>(currentSection_)]->titleId != 0;
    return true;
  }
  switch (id) {
    case kCmdCopy: u->enabled = sectionCurrent; return true;
    case kCmdPaste: u->enabled = CanPaste(); return true;
    case kCmdSaveSectionTemplate:
      u->enabled = sectionCurrent;
      // A section without a title of its own names no kind: the plain text, not "Save  Template...".
      u->text = sectionCurrent && !SectionTitleText(currentSection_).empty()
                    ? Format1(kIdsSaveKindTemplate, SectionTitleText(currentSection_))
                    : QString::fromStdU16String(CorvelString(kIdsSaveTemplate));
      return true;
    case kCmdMoreTemplates:
    case kCmdOrganizeTemplates: u->enabled = sectionCurrent; return true;
    default: return false;
  }
}
