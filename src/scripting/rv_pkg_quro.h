// The objects every script call receives: ScriptInterface (the document, layer, frame and view of
// the call and the operations scripts need beyond the document model), ScriptPrefs (typed access to
// the user preferences) and the editing view's MouseEvent and KeyEvent; and the module functions.
// ScriptInterface borrows document, layer and view and owns its folder listing; ScriptPrefs borrows
// its record; a KeyEvent owns its key buffer.
#pragma once

#include "rv_base/rv_arraylist.h"
#include "rv_base/rv_point.h"
#include "rv_base/rv_string.h"
#include "rv_base/rv_vector.h"
#include "src/quro_messagecodes.h"

class AudioLayer;
class BoneLayer;
class GroupLayer;
class ImageLayer;
class M_Mesh;
class M_Mesh3D;
class M_Shape;
class M_Skeleton;
class Mesh3DLayer;
class MeshLayer;
class NoteLayer;
class ParticleLayer;
class QuroDoc;
class QuroLayer;
class QuroView;
class RV_FileLister;
class RV_Message;
class RV_SoundExtractor;
class RV_SoundMixer;
class RV_TextList;
class RV_Wnd;
class SwitchLayer;

// Codes the script interface sends (synchronously, user-interface thread only) to the main window,
// or where noted to its main layer or to the Layers palette (src/quro_messagecodes.h names the
// others it sends: kRedrawViewsMsg, kRedrawPalettesMsg, the File menu's and the import codes,
// kCopyMsg, kPasteMsg, kInsertTextMsg, kKorvuPaletteMsg).
enum QuroScriptMessage {
    kUnknownFileMsg = 0,        // a file of no known kind ["path"]; nobody handles it
    kFirstKeyframeMsg = 10000,  // 10000 ... 10103: the timeline's key commands
    kLastKeyframeMsg = 10103
};

// What the document window answers scripts about itself, each given the window NotifiedWindow()
// returns. The window installs its hooks when it opens and takes them back when it goes; without
// them (the command-line render) Click is silent, IsCopyable and IsPasteable answer false and
// UpdateSelectedChannels does nothing.
struct ScriptDocumentHooks {
    RV_SoundMixer* (*playbackMixer)(RV_Wnd* wnd);  // the main layer's mixer, or null
    bool (*isCopyable)(RV_Wnd* wnd);               // the main layer's answers
    bool (*isPasteable)(RV_Wnd* wnd);
    void (*updateSelectedChannels)(RV_Wnd* wnd);  // the timeline rebuilds the selected layer's rows
    bool (*korvuPaletteOpen)(RV_Wnd* wnd);        // the 3D figure parameter palette is shown
};

// The click sound of Click, loaded on first use and kept for the run (null until then); owned.
extern RV_SoundExtractor* gClickSample;

// Positions are in document space: two units over the document height, origin at the centre, y up
// (one pixel is 2 / height). Lengths of DocToPixel, PixelToDoc and line widths are in units of the
// height (one pixel is 1 / height).
//
// Built on the caller's stack for one script call. Scripts may assign the bound fields, nil
// included: with no document every operation that needs it does nothing and answers 0, null or
// -1; with no layer the layer operations answer as for a layer of no kind.
//
// A layer script runs on a render thread too: the texts of AppDir and GetNextFile live in the object,
// and the operations that notify the main window do nothing off the user-interface thread.
class ScriptInterface {
public:
    ScriptInterface(QuroDoc* doc, QuroView* view);
    ~ScriptInterface();
    ScriptInterface(const ScriptInterface&) = delete;
    ScriptInterface& operator=(const ScriptInterface&) = delete;

    // ---- Layer casts: the same layer typed, or null when it is not of that kind (or null) ----

    static MeshLayer* LayerAsVector(QuroLayer* layer);
    static ImageLayer* LayerAsImage(QuroLayer* layer);
    static GroupLayer* LayerAsGroup(QuroLayer* layer);  // group, bone, switch, particle
    static BoneLayer* LayerAsBone(QuroLayer* layer);    // bone, switch
    static SwitchLayer* LayerAsSwitch(QuroLayer* layer);
    static ParticleLayer* LayerAsParticle(QuroLayer* layer);
    static Mesh3DLayer* LayerAs3D(QuroLayer* layer);
    static AudioLayer* LayerAsAudio(QuroLayer* layer);  // audio, or image with a soundtrack
    static NoteLayer* LayerAsNote(QuroLayer* layer);

    // ---- The current layer's parts (null when it is of another kind or missing) ----

    M_Mesh* Mesh() const;
    M_Mesh3D* Mesh3D() const;
    M_Skeleton* Skeleton() const;
    // The skeleton of the current layer's parent when that is of a bone kind.
    M_Skeleton* ParentSkeleton() const;

    // ---- Counts: each made at most once per interface; a selected count recounts on refresh ----

    int CountPoints();
    int CountSelectedPoints(bool refresh);
    int CountCurves();
    int CountSelectedCurves(bool refresh);  // curves whose points are all selected
    int CountEdges();                       // curve segments
    int CountSelectedEdges(bool refresh);   // segments with both ends selected
    int CountShapes();
    int CountSelectedShapes(bool refresh);
    int CountBones();
    int CountSelectedBones(bool refresh);

    // The mesh's points selected exactly when bound to the parent skeleton's first selected bone;
    // none selected when no bone is. Nothing without both mesh and parent skeleton.
    void UpdateBonePointSelection();

    // ---- Sound layers ----

    // Gathers the document's sound layers when the list is empty, then counts them.
    int CountAudioLayers();
    // Never gathers: null before CountAudioLayers and out of range.
    AudioLayer* GetAudioLayer(int index) const;

    // ---- Frame, coordinates, styles ----

    // Moves the document to frame and re-reads the selected layer; the count caches stay.
    void SetCurFrame(int frame);
    // Each coordinate to the nearest multiple of fGridSize, halves away from zero, whatever fGridOn;
    // a spacing that is not positive leaves the vector alone.
    void SnapToGrid(RV_Vector2& v) const;
    float DocToPixel(float length) const;
    float PixelToDoc(float length) const;
    static RV_Vector3 NoiseVector(const RV_Vector3& p, float amplitude, float frequency);
    // The shape whose style new shapes copy (QuroGlobals::NewShapeProperties), or null.
    static M_Shape* NewShapeProperties();
    // The line width new shapes get, in units of the height: the properties shape's own width, or
    // the width of an inherited style when its own style defines none; one pixel without one.
    float NewShapeLineWidth() const;
    // Drawing tools work on frame 0 only while the setting asks so.
    bool DisableDrawingTools() const;

    // ---- Files and fonts ----

    // The application folder; valid until the next call on this object.
    const char* AppDir();
    // Lists folder (ending a listing under way), sorted as RV_FileLister::kSorted sorts.
    void BeginFileListing(const char* folder);
    // The next entry's name, valid until the next call on this object; null at the end and after it.
    const char* GetNextFile();
    // Adds the text builder's usable font names, each in alphabetical place.
    void FillInFontList(RV_TextList* list) const;

    // ---- Notifications to the main window (nothing without one or off its thread) ----

    // The main window scripts notify: null without one and off the user-interface thread (layer
    // scripts also run on render workers, which never touch windows).
    static RV_Wnd* NotifiedWindow();
    // Installs the document window's hooks (borrowed, they must outlive their use); null takes
    // them away.
    static void SetDocumentHooks(const ScriptDocumentHooks* hooks);
    // The installed hooks, or null.
    static const ScriptDocumentHooks* DocumentHooks();
    static void UpdateUI();
    static void UpdateSelectedChannels();
    static bool IsCopyable();
    static bool IsPasteable();
    // Codes 10000 to 10103 only.
    static void NewKeyframe(int command);

    // ---- File commands (rv_pkg_quro_commands.cpp): each sends one message to the main window ----

    static void FileNew();
    // Document files only (by their MIME type); any other path sends nothing.
    void FileOpen(const char* path);
    static void FileSave();
    void FileSaveAs(const char* path);
    void FileRender(const char* path);
    // The import code of the path's kind (MIME type first, then the lower-case extension), 0 for
    // an unknown kind, which is sent too.
    void FileImport(const char* path);
    static int FileImportCode(const char* path);
    // Asks the main window to open the 3D figure parameter palette.
    static void OpenKorvuPalette();

    // ---- Documents read for scripts ----

    // A document read from the file, not shown anywhere and owned by the caller; null when the
    // file cannot be opened or reads as corrupt (nothing is reported then).
    static QuroDoc* LoadDocument(const char* path);
    // Destroys a document from LoadDocument, cutting its script objects loose first. Null and the
    // interface's own document are refused.
    void DestroyDocument(QuroDoc* doc);

    // ---- Layer commands: they record no undo step; layers outside fDoc are refused ----

    // A new layer of the type code (unknown: vector) directly above the selected one, "Layer n"
    // after the n layers of that level, selected; clears the undo history.
    QuroLayer* CreateNewLayer(int type);
    // A copy through the layer's own text directly above it with the next number in its name,
    // selected; marks the document changed and redraws. Null for null.
    QuroLayer* DuplicateLayer(QuroLayer* layer);
    // Removes and destroys the layer (never the last top-level one) and selects a neighbour, or
    // the parent group when it was the only child; clears the undo history and redraws.
    void DeleteLayer(QuroLayer* layer);
    // Moves the layer into the group, on top or at the bottom; refused for a group into itself or
    // its own descendant. Clears the undo history.
    void PlaceLayerInGroup(QuroLayer* layer, QuroLayer* group, bool atTop);
    // Moves the layer directly below the other one, or to the document's bottom for null.
    void PlaceLayerBehindAnother(QuroLayer* layer, QuroLayer* other);
    // fLayer = the layer, which the document selects (a null layer leaves the document's selection).
    void SetSelLayer(QuroLayer* layer);
    // Expands the layer's groups and asks the Layers palette to bring it into view.
    void ShowLayerInLayersPalette(QuroLayer* layer);
    // Imports Illustrator or EPS artwork as a new vector layer and makes it fLayer.
    void ImportEPS(const char* path);

    // ---- Clipboard and dialogs: messages to the main layer ----

    static void Copy(M_Mesh* mesh);  // null: the selected layer's mesh
    static void CopyAlternate(M_Mesh* mesh);
    static void Paste();  // abbreviated: the caller records the undo step
    static void PasteAlternate();
    static void CreateTextObject();

    // ---- Shapes, text, styles and keys (rv_pkg_quro_shapes.cpp) ----

    // A shape from the selected segments of Mesh() at frame (negative: the layer frame): its index,
    // or -1 when none is made. redraw first lets the current tool's preview check the outline.
    int CreateShape(bool fill, bool fillUnderOutlines, int frame, bool redraw);
    // The builder: a shape from the selected segments of mesh keyed at frame, the line one pixel of
    // height; before startFrame (the layer's time origin) it is transparent. An existing filled
    // shape with exactly these edges is reused. With fillUnderOutlines the fill goes below the
    // outlined shapes that hold its edges, without an outline of its own. The index, or -1.
    static int CreateShape(bool fill, MeshLayer* layer, M_Mesh* mesh, bool fillUnderOutlines, int frame,
                           int height, int startFrame);
    // Vector text into Mesh() at the layer frame through the text builder.
    void InsertText(const char* text, const char* fontName, bool fill, bool outline, bool oneShape,
                    bool centred, int line);
    // The shape takes the current style: the style palette's selected style, else the new-shape
    // properties. Pick goes the other way.
    static void PushStyleProperties(M_Shape* shape);
    static void PickStyleProperties(M_Shape* shape);
    // Drops the actions of the new-shape properties' effect and colour channels.
    static void ClearNewShapeActions();
    // Keys the selected points' positions at frame of the layer, bone deformation removed.
    void AddPointKeyframe(int frame);
    // M_Mesh::TranslatePoints(offset), then AddPointKeyframe(frame), in one walk over the points:
    // each selected point is moved from the start of the move while it is at hand for its key.
    void TranslateAndKeyPoints(const RV_Vector2& offset, int frame);
    // Plays the click sound and returns when it has finished; silent when audio feedback is off,
    // without "click.wav" or without the main layer's mixer.
    static void Click();
    // The click on a mixer (which is left without tracks), waiting for the sound's length.
    static void PlayClick(RV_SoundMixer* mixer, RV_SoundExtractor* sound);

    // ---- Bound fields (scripts read and assign them) ----

    int fFrame;         // document frame at construction or at SetCurFrame
    int fLayerFrame;    // fFrame in the current layer's time (its total timing offset added)
    QuroDoc* fDoc;      // borrows
    QuroLayer* fLayer;  // borrows; the document's selected layer; may be null
    QuroView* fView;    // borrows; may be null
    bool fGridOn;       // GridSnapping and GridOn both on
    float fGridSize;    // grid spacing, document units

    // Cached counts, -1 until counted.
    int fPointCount, fSelPointCount, fCurveCount, fSelCurveCount, fEdgeCount, fSelEdgeCount, fShapeCount,
        fSelShapeCount, fBoneCount, fSelBoneCount;
    RV_ArrayList fAudioLayers;   // borrows the document's AudioLayer objects
    RV_FileLister* fFileLister;  // owns; the listing under way, or null

private:
    // AddPointKeyframe; with `offset`, each selected point moved first (TranslateAndKeyPoints).
    void KeySelectedPoints(int frame, const RV_Vector2* offset);

    RV_String fAppDir;    // the text AppDir returned
    RV_String fNextFile;  // the text GetNextFile returned
};

// ---- Module functions ----

// The localised text of "/path/key=Default" ("/Windows/Main/Import=Import"): the translation, else
// the text after the first "="; valid for the next 32 requests on this thread.
const char* Localize(const char* keyAndDefault);
// The main window redraws its editing views.
void RedrawQuro();
// The main window hands codes 10000 to 10103 to the timeline; others are ignored.
void NewKeyframe(int command);

// Typed access to a preference record (the application's user preferences). A null record reads
// every default and stores nothing.
class ScriptPrefs {
public:
    explicit ScriptPrefs(RV_Message* message) : fMessage(message) {}

    // The stored text (valid until the record changes) or def.
    const char* GetString(const char* key, const char* def) const;
    // Stores value with every double quote removed.
    void SetString(const char* key, const char* value);
    // The stored text's leading number, or def when it has none or the key is absent.
    float GetFloat(const char* key, float def) const;
    void SetFloat(const char* key, float value);  // "%f", "C" number format
    int GetInt(const char* key, int def) const;
    void SetInt(const char* key, int value);  // "%d"
    // True for "true" in any case or "1", false for other stored text, def when absent.
    bool GetBool(const char* key, bool def) const;
    void SetBool(const char* key, bool value);  // "TRUE" or "FALSE"

    RV_Message* fMessage;  // borrows
};

// Modifier flags of the platform's input events.
enum QuroModifierFlag : unsigned { kShiftModifier = 1, kCommandModifier = 2, kOptionModifier = 4 };

// A mouse event of the editing view: pixels in the view, and the same points in the current layer's
// space at the current frame. The view owns one and fills it before each tool callback.
class MouseEvent {
public:
    MouseEvent() = default;

    // A press: the drag starts at pt and vec.
    void Press(RV_Point point, RV_Vector2 layerPoint, unsigned modifiers, float pressure);
    // A move or release of the drag: the start of the drag stays.
    void Move(RV_Point point, RV_Vector2 layerPoint, unsigned modifiers, float pressure);

    QuroView* view = nullptr;  // borrows
    RV_Point pt;
    RV_Point startPt;
    RV_Vector2 vec;
    RV_Vector2 startVec;
    bool shiftKey = false;
    bool ctrlKey = false;   // the command key (Ctrl)
    bool altKey = false;    // the option key (Alt)
    float penPressure = 0;  // 0 .. 1; 0 for events without a pen
};

// A key event for the current tool. key is a one-character string owned by the event (at least two
// bytes): the key code's low byte and a zero; copying an event copies the buffer.
class KeyEvent {
public:
    KeyEvent();
    ~KeyEvent();
    KeyEvent(const KeyEvent& other);
    KeyEvent& operator=(const KeyEvent& other);

    // Fills the event for a key code (character code, or the negative codes of special keys: Return
    // -1 ... F12 -31) and the modifier flags.
    void SetKey(QuroView* keyView, int code, unsigned modifiers);
    // key becomes an owned copy of text (null: the empty string); the old buffer is freed.
    void SetKeyText(const char* text);

    QuroView* view = nullptr;  // borrows
    char* key;                 // owns
    int keyCode = 0;
    bool shiftKey = false;
    bool ctrlKey = false;  // the command key (Ctrl)
    bool altKey = false;   // the option key (Alt)
};
