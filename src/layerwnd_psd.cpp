// The Layers palette's Photoshop import: the question "individually or as a composite", and the
// layer-by-layer import that rebuilds the file's stack as image, group and switch layers in a bone
// layer.
#include "src/layerwnd.h"

#include "lib_quro/grouplayer.h"
#include "lib_quro/imagelayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "lib_quro/switchlayer.h"
#include "rv_base/rv_path.h"
#include "rv_base/rv_rect.h"
#include "rv_base/rv_string.h"
#include "rv_imageio/rv_psdreader.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_alert.h"
#include "src/quro_messagecodes.h"
#include "src/scripting/rv_pkg_quro.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Section-divider kinds of a file layer.
constexpr int kPixelLayer = 0;
constexpr int kGroupStart = 3;
constexpr int kClosedGroupEnd = 2;
// Flags bit of a hidden file layer.
constexpr int kHiddenFlag = 2;

struct BlendKey {
    const char key[5];
    int mode;
};

// Keys the layer blending modes know; any other key keeps the new layer's mode.
constexpr BlendKey kBlendKeys[] = {
    {"norm", 0}, {"mul ", 1}, {"scrn", 2}, {"over", 3}, {"lddg", 4},
    {"diff", 5}, {"hue ", 6}, {"sat ", 7}, {"colr", 8}, {"lum ", 9},
};

int BlendModeOf(const char* key, int fallback)
{
    if (!key)
        return fallback;
    for (const BlendKey& entry : kBlendKeys) {
        if (std::strncmp(key, entry.key, 4) == 0)
            return entry.mode;
    }
    return fallback;
}

bool IsHidden(int flags)
{
    return (flags & kHiddenFlag) != 0;
}

void TakeOut(QuroDoc* doc, QuroLayer* layer)
{
    if (auto* parent = static_cast<GroupLayer*>(layer->Parent()))
        parent->RemoveLayer(layer, true);
    else
        doc->RemoveLayer(layer, true);
}

// One import's state: the container, the open groups and the name the switch being built shows.
struct PsdImport {
    explicit PsdImport(QuroDoc* document) : doc(document) {}

    QuroDoc* doc;                     // borrows
    GroupLayer* container = nullptr;  // borrows: the bone layer made first
    bool first = true;
    std::vector<GroupLayer*> groups;  // borrows: open groups, innermost last
    std::string switchValue;

    GroupLayer* Current() const { return groups.empty() ? nullptr : groups.back(); }
    bool InSwitch() const { return Current() && Current()->LayerType() == QuroLayer::LT_SWITCH; }

    // The palette has just put x above the selected layer; the first layer goes into the container,
    // any later one into the open group when it landed elsewhere.
    void Place(QuroLayer* x)
    {
        if (first) {
            TakeOut(doc, x);
            container->AddLayer(x, true);
            first = false;
        }
        GroupLayer* group = Current();
        if (group && x->Parent() != group) {
            TakeOut(doc, x);
            group->AddLayer(x, true);
        }
    }
};

}  // namespace

void LayerWnd::NewImageLayer(const char* path)
{
    const char* file = path ? path : "";
    if (fDoc && RV_Path(file).Type() == "image/x-photoshop") {
        const int answer =
            RV_Alert(Window(), 2,
                     QuroAppString("/Windows/Layers/ImportLayersIndividually=Import layers individually?"),
                     QuroAppString("/Windows/Layers/OrAsAComposite=Or as a composite?"), nullptr,
                     QuroAppString("/Windows/Layers/Individually=Individually"),
                     QuroAppString("/Windows/Layers/Composite=Composite"), nullptr);
        if (answer == 0) {
            ImportPsdLayers(file);
            return;
        }
    }
    RV_Message message(kNewImageLayerMsg);
    message.Set("path", file);
    SendMessage(&message);
}

bool LayerWnd::ImportPsdLayers(const char* path)
{
    if (!fDoc || !path)
        return false;
    fOrient = false;
    RV_PsdReader reader;
    if (reader.Open(path) != 0) {
        fOrient = true;
        return false;
    }
    fAnnounce = false;
    QuroDoc* doc = fDoc;
    const int frame = doc->CurFrame();
    PsdImport import(doc);
    import.container = static_cast<GroupLayer*>(LayerNew(kNewBoneLayerMsg, nullptr));
    const int count = import.container ? reader.NumLayers() : 0;
    for (int i = 0; i < count; ++i) {
        RV_String name(reader.LayerName(i) ? reader.LayerName(i) : "");
        name.MakeASCIISafe();
        const bool hidden = IsHidden(reader.LayerFlags(i));
        const int kind = reader.LayerSectionDividerFlag(i);
        if (hidden && kind == kPixelLayer && !import.InSwitch())
            continue;

        if (kind == kGroupStart) {
            int members = 0;
            int visible = 0;
            for (int j = i + 1; j < count && reader.LayerSectionDividerFlag(j) == kPixelLayer; ++j) {
                ++members;
                if (!IsHidden(reader.LayerFlags(j)))
                    ++visible;
            }
            const bool asSwitch = visible == 1 && members > 1;
            if (asSwitch)
                import.switchValue.clear();
            auto* group = static_cast<GroupLayer*>(
                LayerNew(asSwitch ? kNewSwitchLayerMsg : kNewGroupLayerMsg, nullptr));
            if (!group)
                continue;
            import.Place(group);
            import.groups.push_back(group);
        } else if (kind != kPixelLayer) {
            GroupLayer* group = import.Current();
            if (!group)
                continue;
            group->Expand(kind != kClosedGroupEnd);
            group->SetName(name);
            doc->SetSelLayer(group);
            if (group->LayerType() == QuroLayer::LT_SWITCH) {
                auto* sw = static_cast<SwitchLayer*>(group);
                // Members made away from frame 0 keyed their own names there; frame 0 alone counts.
                const int keyed = sw->LayerTime(frame);
                if (frame != 0 && sw->SwitchValues()->HasKey(keyed))
                    sw->SwitchValues()->DeleteKey(keyed);
                sw->SetValue(0, import.switchValue.c_str());
                import.switchValue.clear();
            }
            import.groups.pop_back();
            if (hidden) {
                ScriptInterface si(doc, nullptr);
                si.DeleteLayer(group);
            }
        } else {
            // Empty layers are reported one pixel wide or high (the rectangle is inclusive).
            const RV_Rect bounds = reader.LayerBounds(i);
            if (bounds.Width() <= 1 || bounds.Height() <= 1)
                continue;
            const std::string source = std::string(path) + "*" + std::to_string(i) + "*";
            QuroLayer* layer = LayerNew(kNewImageLayerMsg, source.c_str());
            if (!layer)
                continue;
            layer->SetName(name);
            import.Place(layer);
            if (import.InSwitch() && !hidden)
                import.switchValue = static_cast<const char*>(name);
            layer->SetBlendingMode(BlendModeOf(reader.LayerBlendMode(i), layer->BlendingMode()));
        }
    }
    if (import.container)
        import.container->SetName(RV_Path(path).Name());
    fAnnounce = true;
    Tell(kSelectedLayerChangedMsg);
    Tell(kRedrawViewsMsg);
    Tell(kRedrawPalettesMsg);
    fOrient = true;
    return import.container != nullptr;
}
