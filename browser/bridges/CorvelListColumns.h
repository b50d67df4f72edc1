#pragma once
// What the bridges' lists share: report columns from the string table, a
// cell's text, a folder's "name (n items)" and the order of two values.
#include <Qt>
#include <initializer_list>
#include <string>

class CorvelNode;
class QTreeWidget;
class QTreeWidgetItem;

struct CorvelListColumn {
  int text;  // string id of the header
  int width;
  Qt::Alignment align = Qt::AlignLeft;
};
// Sets the list's columns; their count.
int CorvelSetListColumns(QTreeWidget* list, std::initializer_list<CorvelListColumn> columns);
void CorvelSetListCell(QTreeWidgetItem* item, int column, const std::u16string& text,
                       Qt::Alignment align = Qt::AlignLeft);
// The node's name and the number of its children.
std::u16string CorvelItemsText(const CorvelNode* node);

// -1, 0 or 1 as a sorts before, with or after b; turned round for descending.
template <class Value>
int CorvelCompareOrdered(Value a, Value b, bool ascending) {
  const int r = a < b ? -1 : b < a ? 1 : 0;
  return ascending ? r : -r;
}
