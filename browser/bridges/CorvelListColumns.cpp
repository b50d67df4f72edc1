/*
 * Fills Qt tree widgets used as report lists. Header labels and cell text start as UTF-16 strings
 * and become QStrings here; a null list or item leaves the call without effect.
 */
#include "browser/bridges/CorvelListColumns.h"

#include <QString>
#include <QStringList>
#include <QTreeWidget>

#include "browser/CorvelNode.h"
#include "browser/bridges/CorvelBridgeMessages.h"
#include "resources/CorvelResources.h"

namespace {
constexpr int kStrItems = 278;
}

int CorvelSetListColumns(QTreeWidget* list, std::initializer_list<CorvelListColumn> columns) {
  if (!list) return 0;
  list->setColumnCount(static_cast<int>(columns.size()));
  QStringList labels;
  for (const CorvelListColumn& c : columns) labels << QString::fromStdU16String(CorvelString(c.text));
  list->setHeaderLabels(labels);
  int i = 0;
  // The widths need a second pass because the column count and labels are set on the whole list
  // first; i ends as the number of columns.
  for (const CorvelListColumn& c : columns) {
    list->setColumnWidth(i, c.width);
    if (list->headerItem()) list->headerItem()->setTextAlignment(i, c.align | Qt::AlignVCenter);
    ++i;
  }
  return i;
}

void CorvelSetListCell(QTreeWidgetItem* item, int column, const std::u16string& text, Qt::Alignment align) {
  if (!item) return;
  item->setText(column, QString::fromStdU16String(text));
  item->setTextAlignment(column, align | Qt::AlignVCenter);
}

std::u16string CorvelItemsText(const CorvelNode* node) {
  if (!node) return {};
  // The count covers direct children, not deeper levels.
  return CorvelFormatString(kStrItems,
                            {node->Name(), QString::number(static_cast<qulonglong>(node->Children().size())).toStdU16String()});
}
