/*
 * Builds message texts and shows them in the message box. A text is loaded by its id, Substitute
 * puts the arguments in, and the result goes to ShowMessageBox. Whether a text is rich text
 * decides how arguments are escaped and where a further paragraph can go, so the text is tested
 * before anything is added.
 */
#include "browser/bridges/CorvelBridgeMessages.h"

#include <QString>
#include <cerrno>
#include <cstring>

#include "app/CorvelRtfText.h"
#include "commands/K7LoadMergeCommands.h"
#include "resources/CorvelResources.h"

namespace {
// Takes the arguments in order, whatever the letter of the placeholder: "%3d%%" with "12" gives
// "12%". Arguments go straight to the output and are not scanned again, so a percent sign in a
// file name does no harm.
std::u16string Substitute(std::u16string text, const std::vector<std::u16string>& args, bool rtf) {
  std::u16string out;
  size_t next = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'%' || i + 1 >= text.size()) {
      out.push_back(text[i]);
      continue;
    }
    size_t j = i + 1;
    // Width, precision and size flags; the argument comes formatted already.
    while (j < text.size() && (text[j] == u'l' || text[j] == u'*' || text[j] == u'.' || (text[j] >= u'0' && text[j] <= u'9')))
      ++j;
    if (j < text.size() && (text[j] == u's' || text[j] == u'd' || text[j] == u'f')) {
      // A placeholder without an argument left is dropped from the text.
      if (next < args.size()) out += rtf ? K7EscapeRichText(args[next]) : args[next];
      ++next;
      i = j;
    } else if (text[i + 1] == u'%') {
      out.push_back(u'%');
      ++i;
    } else {
      // Not a known placeholder: the percent sign stays, and the characters after it are copied by
      // the next rounds.
      out.push_back(text[i]);
    }
  }
  return out;
}
}  // namespace

std::u16string CorvelFormatMessage(int messageId, const std::vector<std::u16string>& args) {
  std::u16string text;
  // An id without a text gives an empty string.
  if (!LoadMessageText(&text, messageId)) return {};
  return Substitute(text, args, CorvelIsRtf(text));
}

std::u16string CorvelFormatString(int stringId, const std::vector<std::u16string>& args) {
  return Substitute(CorvelString(stringId), args, false);
}

int CorvelShowMessage(int messageId, CorvelSystemIcon icon, const std::vector<uint32_t>& buttons,
                      const std::vector<std::u16string>& args) {
  return ShowMessageBox(CorvelFormatMessage(messageId, args), 0, icon, buttons);
}

void CorvelShowError(int messageId, const std::vector<std::u16string>& args) {
  CorvelShowMessage(messageId, CorvelSystemIcon::kWarning, {kIdsOk | kMsgBoxCancel}, args);
}

std::u16string CorvelWriteErrorText(int error) {
  switch (error) {
    case 0: return {};
    case ENOSPC:
    case EDQUOT: return u"There is not enough room on the disk.";
    case EACCES:
    case EPERM: return u"You do not have permission to write to this folder.";
    case EROFS: return u"The disk is read-only.";
    default: return u"The system reported: " + QString::fromLocal8Bit(std::strerror(error)).toStdU16String() + u".";
  }
}

void CorvelShowWriteError(int messageId, int error, const std::vector<std::u16string>& args) {
  std::u16string text = CorvelFormatMessage(messageId, args);
  // The cause is added after the substitution, so it takes no part in the placeholders and has to
  // be escaped separately below.
  const std::u16string cause = CorvelWriteErrorText(error);
  if (!cause.empty()) {
    const bool rtf = CorvelIsRtf(text);
    // The last brace closes the rich text document; a paragraph put after it would lie outside, so
    // the cause goes in just before it.
    const size_t end = rtf ? text.rfind(u'}') : std::u16string::npos;
    if (end == std::u16string::npos)
      text += u"\n\n" + cause;
    else
      text.insert(end, u"\\par\n" + K7EscapeRichText(cause) + u"\\par\n");
  }
  ShowMessageBox(text, 0, CorvelSystemIcon::kWarning, {kIdsOk | kMsgBoxCancel});
}

void CorvelShowLoadMessage(int messageId, const std::vector<std::u16string>& escapedArgs) {
  std::u16string text;
  if (!LoadMessageText(&text, messageId)) return;
  // The arguments come escaped, so false is passed even for rich text; escaping again would show
  // the escapes themselves.
  ShowMessageBox(Substitute(text, escapedArgs, false), 0, CorvelSystemIcon::kWarning, {kIdsOk | kMsgBoxCancel});
}
