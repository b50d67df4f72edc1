#pragma once
// The messages of the bank commands: the text of a message id with its
// arguments put in place of its "%s" and "%d" in order (escaped when the text
// is rich text), shown in the program's message box.
#include <cstdint>
#include <string>
#include <vector>

#include "app/CorvelMessageBox.h"

// The text of the id with the arguments in place; an argument of a rich text
// has its backslashes, braces and characters outside 7 bits escaped.
std::u16string CorvelFormatMessage(int messageId, const std::vector<std::u16string>& args);
int CorvelShowMessage(int messageId, CorvelSystemIcon icon, const std::vector<uint32_t>& buttons,
                      const std::vector<std::u16string>& args = {});
// An error box: the warning icon and "OK" as the answer to Esc.
void CorvelShowError(int messageId, const std::vector<std::u16string>& args = {});
// Why a write failed, from its errno, as a sentence ("" for 0).
std::u16string CorvelWriteErrorText(int error);
// An error box with the cause of a failed write (errno; 0: none known) as a
// further paragraph of the message.
void CorvelShowWriteError(int messageId, int error, const std::vector<std::u16string>& args = {});
// An error box of a load's outcome, its arguments escaped already (the
// bank commands' message sink).
void CorvelShowLoadMessage(int messageId, const std::vector<std::u16string>& escapedArgs);
// A string-table entry with the arguments in place, unescaped.
std::u16string CorvelFormatString(int stringId, const std::vector<std::u16string>& args);

