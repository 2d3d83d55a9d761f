// The fault messages of the model's section readers, recorded on the stream being read (the
// stream keeps the first message only), and their keyword walk. The messages return false so a
// reader can end with them.
#pragma once

class RV_IoStream;
class RV_String;

// The next keyword of a section's text block in *word, "[" and comment lines ("# ...") passed over;
// false at the block's closing "]", at the end of the text or when nothing more can be read.
bool QuroNextSectionWord(RV_IoStream* stream, RV_String* word);

// "Unknown keyword: <word> at line <n>".
bool QuroUnknownKeyword(RV_IoStream* stream, const char* word);
// "Read error at line <n>. In code file <file>, line <line>." for the reading source's own place.
bool QuroReadError(RV_IoStream* stream, const char* file, int line);
// The same without a line of the reading source ("..., line ."): for a failure a more specific
// message normally precedes (a failed layer), which then stays.
bool QuroReadErrorWithoutCheck(RV_IoStream* stream, const char* file);

// Whether message is one of the two forms above, which place the fault by the line of the text read
// (meaningless for a text the program made itself); every other message names its own reason.
bool QuroIsPlacedReadError(const char* message);

// The reason a user reads for a reader's message about the document at documentPath: the
// document's line, what the reader was taking from it and the line's first characters as the file
// has them, never the reading code's own place (which stays in the message, for standard error).
// "Line 12 could not be read as part of a shape: \"edges 3 x\""; a message that names its own reason
// comes back as it is.
RV_String QuroReadErrorForUser(const char* message, const char* documentPath);

// The reading code's own file and line (lib_quro compiles with paths relative to the repository).
#define QURO_READ_ERROR(stream) QuroReadError((stream), __FILE__, __LINE__)
