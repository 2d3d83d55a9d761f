/*
 * Shows one child layer at a time, picked by matching its name against a keyed text channel,
 * fSwitchValues. Keys come from SetValue, from a text data file or from the document's own
 * section. SetCurFrame evaluates the channel, and drawing and rendering then pick the child from
 * that current value, so both set the frame first. With interpolation on, SetCurFrame also blends
 * the mesh of one keyed child towards the next. Separate helpers map phoneme letters to the mouth
 * names that children may carry.
 */
#include "lib_quro/switchlayer.h"

#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/quro_sectionlines.h"
#include "lib_quro/qurolayerchannel.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_filestream.h"

#include <cstring>
#include <string>

namespace {

const char kSwitchlayerCodeFile[] = "lib_quro/switchlayer";
constexpr size_t kMaxLine = 127;  // longest first line and value line of a data file

// PhonemeToViseme returns names from this list, so a layer that passes ContainsVisemes has a child
// for each of its results.
const char* const kVisemes[] = {"rest", "etc", "FV", "L", "MBP", "O", "E", "AI", "U", "WQ"};

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The switch keys of a data file's text; false when its first line is not the format's name.
bool ParseSwitchData(const std::string& text, AnimString& keys)
{
    size_t i = 0;
    while (i < text.size() && !IsLineEnd(text[i]))
        i++;
    // The first line has to match exactly; even a trailing blank makes the whole file fail.
    if (i > kMaxLine || text.compare(0, i, "QuroSwitch1") != 0 || i != std::strlen("QuroSwitch1"))
        return false;
    const size_t n = text.size();
    while (i < n) {
        while (i < n && std::isspace(static_cast<unsigned char>(text[i])))
            i++;
        if (i >= n)
            break;
        size_t digits = i;
        if (text[digits] == '-' || text[digits] == '+')
            digits++;
        size_t end = digits;
        while (end < n && std::isdigit(static_cast<unsigned char>(text[end])))
            end++;
        // A line that does not start with a number is skipped whole, so it can serve as a remark.
        if (end == digits) {
            while (i < n && !IsLineEnd(text[i]))
                i++;
            continue;
        }
        // Frames beyond the int range are clamped rather than wrapped.
        long long frame = 0;
        // Stopping at 2^31 keeps the product far inside long long however many digits follow:
        // 99999999999 stops at 9999999999 and is then clamped to 2147483647.
        for (size_t k = digits; k < end && frame < (1LL << 31); k++)
            frame = frame * 10 + (text[k] - '0');
        if (text[i] == '-')
            frame = -frame;
        frame = std::max<long long>(INT32_MIN, std::min<long long>(INT32_MAX, frame));
        size_t lineEnd = end;
        while (lineEnd < n && !IsLineEnd(text[lineEnd]))
            lineEnd++;
        // The name is the rest of the line with its outer blanks cut and inner ones kept: "12
        // wide open " sets frame 12 to "wide open". The length limit applies before the cut, and a
        // longer rest adds no key.
        size_t a = end, b = lineEnd;
        if (b - a <= kMaxLine) {
            while (a < b && IsBlank(text[a]))
                a++;
            while (b > a && IsBlank(text[b - 1]))
                b--;
            // The frame is stored as read, so the file counts in the layer's own time, whereas
            // SwitchLayer::SetValue converts its frame with LayerTime. A number without a name
            // sets nothing.
            if (b > a)
                keys.SetValue(static_cast<int>(frame), text.substr(a, b - a).c_str());
        }
        i = lineEnd;
    }
    return true;
}

}  // namespace

SwitchLayer::SwitchLayer() : fInterpMode(false) {}

SwitchLayer::~SwitchLayer() {}

const char* SwitchLayer::GetValue(int frame)
{
    return fSwitchValues.GetValue(LayerTime(frame));
}

void SwitchLayer::SetValue(int frame, const char* name)
{
    fSwitchValues.SetValue(LayerTime(frame), name ? name : "");
    // Sets the same frame again so that the channel's current value, and with it KeyedChild,
    // follows the new key at once.
    SetCurFrame(CurFrame() - TotalTimingOffset());
}

namespace {

// The first child of that name, else the last child; null without children.
QuroLayer* ChildNamed(const RV_ArrayList& children, const RV_String& name)
{
    const int n = children.Count();
    if (n == 0)
        return nullptr;
    for (int i = 0; i < n; i++) {
        auto* child = static_cast<QuroLayer*>(children[i]);
        if (name == child->Name())
            return child;
    }
    return static_cast<QuroLayer*>(children[n - 1]);
}

}  // namespace

QuroLayer* SwitchLayer::ActiveChild(int frame)
{
    // Evaluates the channel at the given frame, while KeyedChild relies on the value left by the
    // last SetCurFrame.
    return ChildNamed(fLayers, RV_String(GetValue(frame)));
}

QuroLayer* SwitchLayer::KeyedChild() const
{
    return ChildNamed(fLayers, fSwitchValues.value);
}

// ---------------------------------------------------------------------------------------------------
// Mouth names
// ---------------------------------------------------------------------------------------------------

bool SwitchLayer::ContainsVisemes()
{
    for (const char* viseme : kVisemes) {
        if (!LayerByName(viseme))
            return false;
    }
    return true;
}

const char* SwitchLayer::PhonemeToViseme(char phoneme)
{
    struct Row {
        const char* letters;
        const char* viseme;
    };
    static const Row kRows[] = {
        {"ACHI^acei", "AI"}, {"Ey", "E"}, {"RWru", "O"},  {"OUo", "U"}, {"!GJNSZdjknstz", "etc"},
        {"DTl", "L"},        {"w", "WQ"}, {"bmp", "MBP"}, {"Fv", "FV"},
    };
    // strchr also finds a string's terminating zero, so without this test a zero phoneme would
    // match the first row and give "AI".
    if (phoneme != '\0') {
        // Case matters: 'e' gives "AI" but 'E' gives "E". A letter in no row, such as 'h', falls
        // through to "rest".
        for (const Row& row : kRows) {
            if (std::strchr(row.letters, phoneme))
                return row.viseme;
        }
    }
    return "rest";
}

int SwitchLayer::RankViseme(const char* viseme)
{
    struct Row {
        const char* name;
        int rank;
    };
    static const Row kRanks[] = {{"rest", 10}, {"U", 9},  {"L", 8},  {"MBP", 7},
                                 {"O", 6},     {"FV", 5}, {"etc", 4}};
    if (viseme) {
        for (const Row& row : kRanks) {
            if (std::strcmp(row.name, viseme) == 0)
                return row.rank;
        }
    }
    // Null and names outside the table rank lowest, and so do "AI", "E" and "WQ", which have no
    // row.
    return 0;
}

void SwitchLayer::SetSourceFile(const char* path)
{
    fSourceFile = path ? path : "";
    LoadSwitchData();
}

void SwitchLayer::LoadSwitchData()
{
    // An empty path leaves the present keys alone, so clearing the source file does not clear the
    // switching.
    if (fSourceFile.IsEmpty())
        return;
    // Clearing comes before the open, so a file that cannot be opened or has the wrong first line
    // does not leave the previous file's keys in place.
    fSwitchValues.Clear(TotalTimingOffset());
    RV_FileStream file;
    if (file.Open(fSourceFile, true) != 0)
        return;
    std::string text;
    char buffer[4096];
    for (int got; (got = file.ReadBytes(buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    file.Close();
    ParseSwitchData(text, fSwitchValues);
    SetCurFrame(CurFrame() - TotalTimingOffset());
}

// ---------------------------------------------------------------------------------------------------
// Frame
// ---------------------------------------------------------------------------------------------------

QuroLayer* SwitchLayer::LastVectorChild(const RV_String& name) const
{
    // With duplicate names the last vector child wins, unlike ChildNamed, which takes the first.
    // The type test is what makes the casts to MeshLayer in InterpolateChildren valid.
    QuroLayer* found = nullptr;
    for (int i = 0; i < fLayers.Count(); i++) {
        auto* child = static_cast<QuroLayer*>(fLayers[i]);
        if (child->LayerType() == LT_VECTOR && name == child->Name())
            found = child;
    }
    return found;
}

void SwitchLayer::InterpolateChildren(int t)
{
    RV_String from, to;
    float f = 0.0f;
    // Yields the two key names around t and the fraction f of the way from the first to the
    // second.
    fSwitchValues.GetInterp(t, from, to, f);
    QuroLayer* a = LastVectorChild(from);
    QuroLayer* b = LastVectorChild(to);
    if (!a || !b)
        return;
    M_Mesh* meshA = static_cast<MeshLayer*>(a)->Mesh();
    M_Mesh* meshB = static_cast<MeshLayer*>(b)->Mesh();
    // Points are paired by index, so meshes with different point counts are not blended at all.
    if (meshA->GetNumPoints() != meshB->GetNumPoints())
        return;
    for (int i = 0; i < meshA->GetNumPoints(); i++) {
        M_Point* p = meshA->GetPoint(i);
        M_Point* q = meshB->GetPoint(i);
        // The result is written into the mesh of the "from" child; the other mesh is only read.
        // With x at 2 and 6 and f at 0.25, the point moves to 3. If both names pick the same
        // child, nothing changes.
        p->fPos = p->fPos + (q->fPos - p->fPos) * f;
        // The position is already blended here; a different number of curves only leaves this
        // point's curvature as it was.
        if (p->GetNumCurves() != q->GetNumCurves())
            continue;
        for (int c = 0; c < p->GetNumCurves(); c++) {
            // Curvature is kept per point of a curve, so GetCurve also reports where on the curve
            // this point lies.
            int posP = 0, posQ = 0;
            M_Curve* curveP = p->GetCurve(c, &posP);
            M_Curve* curveQ = q->GetCurve(c, &posQ);
            if (!curveP || !curveQ)
                continue;
            AnimVal* kP = curveP->GetCurvature(posP);
            AnimVal* kQ = curveQ->GetCurvature(posQ);
            if (kP && kQ)
                kP->value = kP->value + (kQ->value - kP->value) * f;
        }
    }
}

void SwitchLayer::SetCurFrame(int frame)
{
    const int t = LayerTime(frame);
    fSwitchValues.SetCurFrame(t);
    // The base class runs before the blend, which overwrites point positions in place and would
    // otherwise be applied to an already blended mesh or be overwritten itself. It takes the frame
    // as given, while the switch channel takes layer time.
    BoneLayer::SetCurFrame(frame);
    if (fInterpMode && t > 0)
        InterpolateChildren(t);
}

// ---------------------------------------------------------------------------------------------------
// Channels and file section
// ---------------------------------------------------------------------------------------------------

void SwitchLayer::GetChannelInfo(int index, QuroLayerChannel* info)
{
    if (!info)
        return;
    // The switch channel comes first and pushes the inherited ones up by one: index 3 here is
    // index 2 in BoneLayer. Channel has to use the same shift, or names and data would not match.
    if (index != 0) {
        BoneLayer::GetChannelInfo(index - 1, info);
        return;
    }
    InitChannelInfo(info);
    info->channelID = 10065;
    info->icon = QuroResourceImage("channel_switch");
    info->name = QuroAppString("/Animation/Channels/Switch=Switch Layer");
    info->separatorAfter = true;
    info->showsInGraph = false;
}

AnimChannel* SwitchLayer::Channel(int index, int sub, QuroDoc* doc)
{
    if (index != 0)
        return BoneLayer::Channel(index - 1, sub, doc);
    return sub == 0 ? &fSwitchValues : nullptr;
}

void SwitchLayer::Save(RV_IoStream* stream)
{
    SaveSection(stream, "### switch layer values", [&] {
        QuroValueLine(stream, "expanded", fExpanded);
        stream->Indent();
        // Written ahead of switch_keys, so that on loading the data file is read first and the
        // keys stored in the document come after it.
        stream->WriteString("switch_data ");
        stream->WritePath(fSourceFile);
        stream->Newline();
        QuroValueLine(stream, "switch_interpolation", fInterpMode);
        stream->Indent();
        stream->WriteString("switch_keys");
        stream->Newline();
        fSwitchValues.Save(stream, true);
        SaveSkeleton(stream);
        SaveSubLayers(stream);
    });
}

bool SwitchLayer::Load(RV_IoStream* stream)
{
    if (!stream)
        return false;
    // The callback returns 1 for a word it has read, -1 when reading its value fails and 0 for a
    // word it does not handle.
    return LoadBoneSection(stream, kSwitchlayerCodeFile, [&](RV_String& word) {
        if (word == "switch_data") {
            RV_String path;
            if (!stream->ReadPath(&path))
                return -1;
            fSourceFile = path;
            LoadSwitchData();
            return 1;
        }
        if (word == "switch_interpolation")
            return stream->ReadBool(&fInterpMode) ? 1 : -1;
        if (word == "switch_keys")
            return fSwitchValues.Load(stream, false) ? 1 : -1;
        return 0;
    });
}

// ---------------------------------------------------------------------------------------------------
// Drawing and rendering
// ---------------------------------------------------------------------------------------------------

void SwitchLayer::RenderMe(QuroDoc* doc, XGraphics* g, const RV_image* target, const RV_image* source, int,
                           QuroRenderOptions* options)
{
    if (!target || !options)
        return;
    SetCurFrameFromDoc(doc);
    // Rendering follows the keys alone; the child being edited has no influence here, unlike in
    // DrawMe.
    QuroLayer* child = KeyedChild();
    if (!child || !child->IsFullyVisible(doc, true, false, -1))
        return;
    RV_Matrix parentFromLayer;
    GetLayerTransform(CurFrame() - TotalTimingOffset(), &parentFromLayer, doc);
    RenderChildPass(doc, g, target, source, child, parentFromLayer, options);
}

void SwitchLayer::DrawMe(QuroDoc* doc, XGraphics* g, const RV_image* image, QuroLayerDrawMode* mode,
                         QuroLayer* currentLayer, QuroDrawStatus* status, QuroRenderOptions* options)
{
    if (!g || !mode)
        return;
    SetCurFrameFromDoc(doc);
    // The mode object belongs to the caller, so a type changed below has to be put back before
    // returning.
    const QuroDrawType incoming = mode->fType;
    if (mode->fType == kDrawOnionSkinSelected && currentLayer == this)
        mode->fType = kDrawOnionSkin;
    // The nested call passes this layer as the current one, which makes the test fail the second
    // time, so the recursion goes one level deep.
    if (mode->fType == kDrawOnionSkin && currentLayer != this && IsMyChild(currentLayer)) {
        // Onion skins show what the keys show, not the child being edited.
        DrawMe(doc, g, image, mode, this, status, options);
        mode->fType = incoming;
        return;
    }
    RefreshRestPose(doc);
    fSkeleton.UpdateBoneMatrix(-1);
    RunLayerScript();
    // Matched by the Pop at the end; a return added in between would leave the layer's matrix on
    // the stack.
    g->Push();
    RV_Matrix parentFromLayer;
    GetLayerTransform(CurFrame() - TotalTimingOffset(), &parentFromLayer, doc);
    g->ApplyMatrix(parentFromLayer);

    // The child that is being edited, or that contains the edited layer, takes precedence over the
    // keyed one, so it stays visible at frames where the keys select another.
    QuroLayer* shown = nullptr;
    for (int i = 0; i < fLayers.Count() && !shown; i++) {
        auto* child = static_cast<QuroLayer*>(fLayers[i]);
        if (child == currentLayer || child->IsMyChild(currentLayer))
            shown = child;
    }
    if (!shown)
        shown = KeyedChild();
    // Ordinary passes draw the shown child. The overlay pass draws this layer's own overlay when
    // it is current; otherwise it goes down into the shown child if that is current or a group,
    // since a group may hold the current layer deeper down.
    if (mode->fType != kDrawOverlay) {
        if (shown)
            DrawChildInView(shown, doc, g, image, mode, currentLayer, status, options);
    } else if (currentLayer == this) {
        DrawOwnOverlay(doc, g);
    } else if (shown && (shown == currentLayer || shown->IsGroupType())) {
        shown->DrawMe(doc, g, image, mode, currentLayer, status, options);
        if (shown == currentLayer)
            DrawChildOverlay(doc, g, shown);
    }

    g->Pop();
    if (mode->fType == kDrawOnionSkin)
        mode->fType = incoming;
}
