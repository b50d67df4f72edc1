#pragma once
// The category filter dialog of the multisetup view, which the dialogs
// library puts in at start-up: the memory's categories and the current one
// in, the chosen one out (empty for all); false when cancelled.
#include <QWidget>
#include <functional>
#include <set>
#include <string>

using MultisetupCategoryChooser =
    std::function<bool(QWidget* owner, const std::set<std::u16string>& categories, std::u16string* choice)>;
void CorvelSetMultisetupCategoryChooser(MultisetupCategoryChooser chooser);
