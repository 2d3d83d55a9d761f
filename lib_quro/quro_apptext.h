// The application's localised texts and resource images as the model asks for them. Without an
// application object (tools, tests, render workers before start-up) a text is its English default
// and there are no resource images. Borrows everything it returns.
#pragma once

#include <string>

struct RV_image;

// The text for a "key=English default" request ("/Layers/QuroLayer/Images=Images"); valid for the
// next 32 requests on this thread.
const char* QuroAppString(const char* keyAndDefault);

// The application resource image of that name (cached by the application), or null.
const RV_image* QuroResourceImage(const char* name);

// "The document ends at frame N.": what a frame field says when it refuses a frame past the end.
std::string QuroDocumentEndsText(int lastFrame);
