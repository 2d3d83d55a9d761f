// The application's script manager as the document layers see it: installed by the application
// object, it gives layer scripts their interpreter host and the call that hands them a script
// interface. Borrows what is installed; the libraries never reach up into the application.
#pragma once

class QuroDoc;
class QuroLayer;
class RV_Lua;
class ScriptManager;

// Completes a layer script's prepared call with a script interface for doc, whose layer is layer
// and which has no view, as its only argument; the interface is destroyed after the call.
using QuroLayerScriptCall = void (*)(RV_Lua* host, QuroDoc* doc, QuroLayer* layer);

// The manager, its host and its layer-script call, or null (no application, as in the libraries'
// own tests, or after quit).
ScriptManager* QuroScriptManager();
RV_Lua* QuroScriptHost();
QuroLayerScriptCall QuroLayerScriptCaller();
// Installed at start-up, before any render thread runs, and removed (null) at quit; borrows.
void SetQuroScriptManager(ScriptManager* manager, RV_Lua* host = nullptr, QuroLayerScriptCall call = nullptr);
