// Small helpers of the content library replies: localised texts copied out of the application's
// rotating buffers (server threads call them), XML reply roots and children in order, and the
// library paths the replies name.
#pragma once

#include "rv_base/rv_path.h"

#include <string>
#include <wx/string.h>

class wxXmlDocument;
class wxXmlNode;

// The application's text for "key=default", or the default without an application object.
std::string ClText(const char* keyAndDefault);
// Appends child to parent after *last (the last child appended so far), in constant time.
void ClAppendChild(wxXmlNode* parent, wxXmlNode* child, wxXmlNode** last);
// Makes a UTF-8 document whose root element is name, with an "op" attribute when op is given.
wxXmlNode* ClReplyRoot(wxXmlDocument& document, const char* name, const char* op = nullptr);
// The UTF-8 text as a wx string; null reads as "".
wxString ClUtf8(const char* text);
// The application's library folder, empty without an application object.
RV_Path ClLibraryFolder();
// The path with its extension (from the last ".") replaced by ext; all of it when there is no ".".
RV_Path ClWithExtension(const RV_Path& path, const char* ext);
