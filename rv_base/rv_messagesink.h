// Where the libraries below the scripting host report what a caller got wrong ("Class:Method - out
// of range"): the function the scripting host installs (its console), standard error until then.
// Holds one borrowed function pointer; the installed function may be called from any thread.
#pragma once

using RV_MessageSink = void (*)(const char* text);

// Installs the sink (null: back to standard error); the scripting library does so when it loads.
void RV_SetErrorSink(RV_MessageSink sink);
// Reports one line through the installed sink.
void RV_ReportError(const char* text);
