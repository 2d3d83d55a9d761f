// Small helpers of the content library replies: localised texts copied out of the application's
// rotating buffers (server threads call them), and appending XML children in order.
#pragma once

#include <string>

class wxXmlNode;

// The application's text for "key=default", or the default without an application object.
std::string ClText(const char* keyAndDefault);
// Appends child to parent after *last (the last child appended so far), in constant time.
void ClAppendChild(wxXmlNode* parent, wxXmlNode* child, wxXmlNode** last);
