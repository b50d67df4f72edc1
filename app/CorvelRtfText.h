#pragma once
// Draws the rich text of the program's messages: the subset of RTF those
// texts use (groups, bold and italic, font size, paragraphs and line breaks,
// indents, tabs, escaped characters and 8-bit character codes). Font,
// colour and style tables and other destinations are skipped; unknown
// control words are ignored, so any text gives a document and never fails.
#include <string_view>

class QTextDocument;

// True when the text starts with the five characters that mark RTF (case matters).
bool CorvelIsRtf(std::u16string_view text);
// Fills the document from the RTF text (8-bit characters in code page 1252).
void CorvelRenderRtf(std::string_view rtf, QTextDocument* document);
