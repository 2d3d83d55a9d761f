// The application-wide settings as one table: key, type, setting and default. Defaults, reading at
// start-up and writing at quit all walk it in the same order.
#include "src/quro.h"

#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_filestream.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_platform/rv_message.h"
#include "src/quro_credentials.h"
#include "src/stylewnd.h"

#include <vector>

namespace {

// The kind settles two things for a row: which type the untyped value pointer is cast back to, and
// which default member counts. A new kind needs its own case in the switches of
// SetDefaultSettings, ReadSettings and WriteSettings, since none of them has a default branch.
// Credential holds the same type as Text but is kept apart so that the preference message never
// carries it.
enum class Kind { Colour, Int, Bool, Float, Text, Credential };

// One row of the table. It owns nothing: value points at a setting that lives elsewhere, and kind
// is the sole record of its type, so a row whose two disagree would write through the wrong type.
// The helpers below fill the members by position; reordering the members means changing each
// helper.
struct Setting {
    const char* key;  // preference key, or the credential store's item name
    Kind kind;
    void* value;       // the setting (rgb_color, int32_t, bool, float or RV_String)
    rgb_color colour;  // the default of the setting's kind
    int32_t integer;
    bool flag;
    float real;
    // Borrowed, not copied: the table passes string literals, which last as long as the program.
    // Null for the kinds that have no text default.
    const char* text;
};

// The typed pointer is the check that kind and setting agree, because the type is lost once the
// row holds it as void*. Passing a bool* here, for example, does not compile.
Setting Colour(const char* key, rgb_color* value, rgb_color initial)
{
    return {key, Kind::Colour, value, initial, 0, false, 0.0f, nullptr};
}
Setting Int(const char* key, int32_t* value, int32_t initial)
{
    return {key, Kind::Int, value, {}, initial, false, 0.0f, nullptr};
}
Setting Bool(const char* key, bool* value, bool initial)
{
    return {key, Kind::Bool, value, {}, 0, initial, 0.0f, nullptr};
}
Setting Float(const char* key, float* value, float initial)
{
    return {key, Kind::Float, value, {}, 0, false, initial, nullptr};
}
// The row keeps the pointer itself, so the initial text has to outlive the table.
Setting Text(const char* key, RV_String* value, const char* initial)
{
    return {key, Kind::Text, value, {}, 0, false, 0.0f, initial};
}
// Takes no default: the empty text makes SetDefaultSettings blank the credential.
Setting Credential(const char* item, RV_String* value)
{
    return {item, Kind::Credential, value, {}, 0, false, 0.0f, ""};
}

using G = QuroGlobals;

// Read and written in this order. "PreferredFormat" takes its default from the image registry.
const std::vector<Setting>& Settings()
{
    // Built once, at the first call. A row added here gets its default, its reading and its
    // writing with no other change. The key ties a row to what earlier runs stored: under a
    // renamed key the old value is no longer found, and the setting stays at its default.
    static const std::vector<Setting> table = {
        Colour("QuroColBack", &G::BackCol, {241, 242, 228, 255}),
        Colour("QuroColObj", &G::ElemCol, {51, 102, 102, 255}),
        Colour("QuroColSel", &G::SelCol, {255, 0, 0, 255}),
        Colour("QuroColInac", &G::InacCol, {203, 152, 152, 255}),
        Colour("QuroColFill", &G::FillCol, {255, 255, 255, 255}),
        Colour("QuroColLine", &G::LineCol, {0, 0, 0, 255}),
        Int("QualityFlags", &G::QualityFlags, QuroLayer::QUALITY_EDITING_START),
        Int("PreferredFormat", &G::PreferredFormat, 0),
        Bool("AutoLockKeys", &G::AutoLockKeys, true),
        Bool("ScaleCompensation", &G::ScaleCompensation, true),
        Bool("GapFilling", &G::GapFilling, false),
        Int("CurveInterpretation", &G::CurveInterpretation, 1),
        Int("ImageSamplingMode", &G::ImageSamplingMode, 1),
        Bool("ConstructionCurves", &G::ConstructionCurvesOn, false),
        Bool("AutoNaming", &G::AutoNaming, false),
        Bool("InlineLayerNaming", &G::InlineLayerNaming, true),
        Bool("ZoomBox", &G::ZoomBox, false),
        Bool("MasterAnimChannel", &G::UseMasterAnimChannel, false),
        Bool("MarkZero", &G::MarkZero, false),
        Bool("DisableDrawingToolsNonZero", &G::DisableDrawingToolsNonZero, true),
        Bool("DisableAudioFeedback", &G::DisableAudioFeedback, false),
        Bool("SMPTE", &G::UseSMPTE, false),
        Bool("DegreesInTimeline", &G::UseDegreesInTimeline, false),
        Bool("DisableCursors", &RV_App::gDisableCursors, false),
        Int("InsertTextFont", &G::InsertText_Font, 0),
        Text("InsertTextText", &G::InsertText_Text, "Text"),
        Bool("InsertTextFill", &G::InsertText_Fill, true),
        Bool("InsertTextStroke", &G::InsertText_Stroke, false),
        Bool("InsertTextOneFill", &G::InsertText_OneFill, true),
        Bool("InsertText_CenterH", &G::InsertText_CenterH, true),
        Int("DefaultInterp", &G::DefaultInterp, 1),
        Text("StartupFile", &G::StartupFile, "Startup"),
        Bool("AutoSave", &G::AutoSave, true),
        Int("ProjWidth", &G::ProjWidth, 872),
        Int("ProjHeight", &G::ProjHeight, 486),
        Float("ProjFPS", &G::ProjFPS, 24.0f),
        Int("ProjStart", &G::ProjStart, 1),
        Int("ProjEnd", &G::ProjEnd, 240),
        Colour("ProjBackCol", &G::ProjBackCol, {234, 234, 234, 255}),
        Bool("ProjDofEnabled", &G::ProjDofEnabled, false),
        Float("ProjDofDistance", &G::ProjDofDistance, 2.0f),
        Float("ProjDofRange", &G::ProjDofRange, 1.0f),
        Float("ProjDofBlur", &G::ProjDofBlur, 0.05f),
        Bool("ProjEnable3D", &G::ProjEnable3D, true),
        Bool("ProjDepthSort", &G::ProjDepthSort, false),
        Bool("ProjDistanceSort", &G::ProjDistanceSort, false),
        Int("ProjNoise", &G::ProjNoise, 0),
        Int("ProjRenderStyleFill", &G::ProjRenderStyleFill, 0),
        Int("ProjRenderStyleLine", &G::ProjRenderStyleLine, 0),
        Int("ProjRenderStyleLayer", &G::ProjRenderStyleLayer, 0),
        Float("CharWizLineWidth", &G::CharWizLineWidth, 1.0f),
        Bool("TopStatusBar", &G::TopStatusBar, true),
        Bool("BeginnerMode", &G::BeginnerMode, false),
        Bool("UseKorvuLibrary", &G::UseKorvuLibrary, true),
        Bool("AdvancedStyle", &gAdvancedStyleWnd, false),
        Text("KorvuAppDir", &G::KorvuAppDir, ""),  // empty: our own shared 3D folder
        // Texts naming editions of the figure product the engine cannot drive (empty: none).
        Text("KorvuUnsupportedEdition1", &G::KorvuUnsupportedEditions[0], ""),
        Text("KorvuUnsupportedEdition2", &G::KorvuUnsupportedEditions[1], ""),
        Text("PreviousExportedMovie", &G::PreviousExportedMovie, ""),
        Credential("YTU", &G::YouTubeUsername),
        Credential("YTP", &G::YouTubePassword),
        Bool("YouTubePrivateUploads", &G::YouTubePrivateUploads, false),
        Bool("WelcomeScreen", &G::WelcomeScreen, true),
    };
    return table;
}

// The credential store's field of a credential setting.
const char* CredentialField(const char* key)
{
    // Wrapping the key compares the characters; two plain pointers would compare addresses. Every
    // key but "YTU" gives "password", so a third credential row needs a branch of its own or it
    // would share the password's entry.
    return RV_String(key) == "YTU" ? "username" : "password";
}

// Tests by really opening the file, then closes it again; Open reports success as 0.
bool CanOpenForReading(const char* path)
{
    RV_FileStream file;
    if (file.Open(path, true) != 0)
        return false;
    file.Close();
    return true;
}

}  // namespace

// Runs before ReadSettings, which has no defaults of its own, and before LoadCredentials, whose
// values it would blank.
void Quro::SetDefaultSettings()
{
    for (const Setting& s : Settings()) {
        switch (s.kind) {
            case Kind::Colour:
                *static_cast<rgb_color*>(s.value) = s.colour;
                break;
            case Kind::Int:
                *static_cast<int32_t*>(s.value) = s.integer;
                break;
            case Kind::Bool:
                *static_cast<bool*>(s.value) = s.flag;
                break;
            case Kind::Float:
                *static_cast<float*>(s.value) = s.real;
                break;
            case Kind::Text:
            // Both kinds hold an RV_String, and a credential's text is "", so one assignment
            // serves both.
            case Kind::Credential:
                *static_cast<RV_String*>(s.value) = s.text;
                break;
        }
    }
    // Has to follow the loop, which has just stored the table's placeholder 0. The count is asked
    // for at each call instead of being fixed in the table: with 5 writable formats the default is
    // 6.
    G::PreferredFormat = RV_ImageIo::CountWriteFormats() + 1;

    // From here on the settings have no row in the table, so they are neither read nor written and
    // go back to these values whenever the defaults are set.
    G::NTSCSafe = false;
    G::HideOffscreen = false;
    G::GridOn = false;
    G::GridSnapping = true;
    G::GridSize = 20;
    G::FrameSkipping = true;
    G::MuteSoundtrack = false;
    G::RescaleSoundtrack = false;
    G::HideControlledBones = false;
    G::NewShapeProperties = nullptr;
}

// Lays the stored values over the current ones. The corrections after the loop must stay there, or
// the stored values would replace them.
void Quro::ReadSettings(const RV_Message* prefs)
{
    for (const Setting& s : Settings()) {
        switch (s.kind) {
            case Kind::Colour:
                prefs->Get(s.key, static_cast<rgb_color*>(s.value));
                break;
            case Kind::Int: {
                // Get fills an int, which need not be the same type as int32_t, so the value
                // passes through a local. It starts as the current setting and is copied back only
                // when the key was found.
                int value = *static_cast<int32_t*>(s.value);
                if (prefs->Get(s.key, &value))
                    *static_cast<int32_t*>(s.value) = value;
                break;
            }
            case Kind::Bool:
                prefs->Get(s.key, static_cast<bool*>(s.value));
                break;
            case Kind::Float:
                prefs->Get(s.key, static_cast<float*>(s.value));
                break;
            case Kind::Text:
                prefs->Get(s.key, static_cast<RV_String*>(s.value));
                break;
            case Kind::Credential:
                break;  // LoadCredentials
        }
    }
    // Paths, fills, strokes, images and brushes on, anti-aliasing and the lowest bit off; the rest as
    // stored.
    G::QualityFlags = (G::QualityFlags & ~(0x001 | QuroLayer::QUALITY_ANTIALIASING)) |
                      QuroLayer::QUALITY_PATHS | QuroLayer::QUALITY_FILLS | QuroLayer::QUALITY_STROKES |
                      QuroLayer::QUALITY_IMAGES | QuroLayer::QUALITY_BRUSHES;
    // Whatever the loop read for this key, the setting is off after reading.
    G::GapFilling = false;
    // Forgets the last exported movie once its file can no longer be opened, for instance after it
    // was moved or deleted. An empty path is not tried at all.
    if (!G::PreviousExportedMovie.IsEmpty() && !CanOpenForReading(G::PreviousExportedMovie))
        G::PreviousExportedMovie = "";
}

// Writes a row even when it still equals its default. A default changed later in the table
// therefore does not reach a user whose preferences already hold the key.
void Quro::WriteSettings(RV_Message* prefs)
{
    for (const Setting& s : Settings()) {
        switch (s.kind) {
            case Kind::Colour:
                prefs->Set(s.key, *static_cast<rgb_color*>(s.value));
                break;
            case Kind::Int:
                // The cast picks the int form of Set whatever type int32_t stands for.
                prefs->Set(s.key, static_cast<int>(*static_cast<int32_t*>(s.value)));
                break;
            case Kind::Bool:
                prefs->Set(s.key, *static_cast<bool*>(s.value));
                break;
            case Kind::Float:
                prefs->Set(s.key, *static_cast<float*>(s.value));
                break;
            case Kind::Text:
                prefs->Set(s.key, static_cast<const char*>(*static_cast<RV_String*>(s.value)));
                break;
            case Kind::Credential:
                break;  // SaveCredentials
        }
    }
}

// Separate from ReadSettings, so reading preferences does not touch the keyring; these lookups
// block until it answers. Read assigns only when it finds a secret, so its result can be ignored:
// on failure the setting keeps what it had, which is empty after the defaults.
void Quro::LoadCredentials()
{
    for (const Setting& s : Settings()) {
        if (s.kind == Kind::Credential)
            QuroCredentials::Read(CredentialField(s.key), static_cast<RV_String*>(s.value));
    }
}

// An empty setting deletes its stored entry: with a username typed and the password blank, the
// first is stored and the second removed. Saving straight after SetDefaultSettings, with no
// LoadCredentials between, would thus clear both. A failed write is not reported, and the value
// then ends with the run.
void Quro::SaveCredentials()
{
    for (const Setting& s : Settings()) {
        if (s.kind == Kind::Credential)
            QuroCredentials::Write(CredentialField(s.key), *static_cast<RV_String*>(s.value));
    }
}
