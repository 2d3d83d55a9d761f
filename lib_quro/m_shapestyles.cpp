/*
 * Makes effects from ids or menu codes and keeps their settings as an ordered token list.
 * DefaultSettings builds that list, LoadSetting overwrites it in place and SaveSetting writes it
 * back in the same order, so a setting's index ties together the stored tokens, the typed setters
 * and the crayon accessors. Each Create function for an effect tries the constructor table behind
 * gMakers first and falls back to a stored effect that only carries values. That table pointer is
 * the one piece of changeable state shared between calls, so it has to be installed before effects
 * are made, or the fallbacks are used.
 */
#include "lib_quro/m_shapestyles.h"

#include "lib_quro/quro_apptext.h"
#include "lib_quro/quro_readerror.h"
#include "lib_quro/quro_seed.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_iostream.h"
#include "rv_base/rv_math.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace {

using Setting = SS_StoredEffect::Setting;

// Streams up to this version stored the older effects' animated settings as plain values.
constexpr int kPlainSettingsUpTo = 15;
// Follows a channel block where other settings are followed by one space.
constexpr const char* kAfterBlock = "\t\t";

// Makes a channel whose frame-0 value is the default. With plainUpTo left at INT_MIN no ordinary
// stream version counts as plain, so the setting is then read as a channel block.
Setting NumberChannel(float value, int plainUpTo = INT_MIN)
{
    Setting s;
    s.kind = Setting::kNumberChannel;
    s.number.reset(new AnimVal());
    s.number->SetValue(0, value);
    s.plainUpTo = plainUpTo;
    s.separator = kAfterBlock;
    return s;
}

// The separator is a parameter because the drop shadow's colour is followed by a single space
// instead of the usual two tabs.
Setting ColorChannel(rgb_color value, int plainUpTo = INT_MIN, const char* separator = kAfterBlock)
{
    Setting s;
    s.kind = Setting::kColorChannel;
    s.color.reset(new AnimColor());
    s.color->SetValue(0, value);
    s.plainUpTo = plainUpTo;
    s.separator = separator;
    return s;
}

// Streams older than minVersion hold no such token; the value given here then survives loading.
Setting Flag(bool value, int minVersion = INT_MIN)
{
    Setting s;
    s.kind = Setting::kBool;
    s.flag = value;
    s.minVersion = minVersion;
    return s;
}

Setting Integer(int value, int minVersion = INT_MIN)
{
    Setting s;
    s.kind = Setting::kInt;
    s.integer = value;
    s.minVersion = minVersion;
    return s;
}

Setting Real(float value)
{
    Setting s;
    s.kind = Setting::kFloat;
    s.real = value;
    return s;
}

Setting Color(rgb_color value)
{
    Setting s;
    s.kind = Setting::kColor;
    s.rgb = value;
    return s;
}

Setting Path()
{
    Setting s;
    s.kind = Setting::kPath;
    return s;
}

// Both channels exist before the pair is appended, so a stop never holds a null pointer.
// SaveSetting and Duration dereference both without a check.
void AddStop(Setting& s, float position, rgb_color color)
{
    std::unique_ptr<AnimVal> p(new AnimVal());
    p->SetValue(0, position);
    std::unique_ptr<AnimColor> c(new AnimColor());
    c->SetValue(0, color);
    s.stops.emplace_back(std::move(p), std::move(c));
}

// The settings of each effect in token order, with its defaults. Distances are fractions of the
// document height, angles radians.
std::vector<Setting> DefaultSettings(int id)
{
    const rgb_color white = {255, 255, 255, 255};
    const rgb_color black = {0, 0, 0, 255};
    std::vector<Setting> s;
    // The order of the pushes is a contract twice over: it is the token order of the text form,
    // and callers address settings by index. Inserting a setting ahead of others shifts what
    // SetChannelValue, SetColorValue and the crayon accessors reach. An unknown id falls to the
    // default case and gets an empty list.
    switch (id) {
        case 0:  // shaded
            // Angle, offset, blur and colour sit at indices 0 to 3, where CreateShadedStyle sets
            // them, and the shadow-only flag follows. The default angle is three quarters of pi,
            // or 135 degrees.
            s.push_back(NumberChannel(2.3561945f, kPlainSettingsUpTo));
            s.push_back(NumberChannel(0.033333335f, kPlainSettingsUpTo));
            s.push_back(NumberChannel(0.033333335f, kPlainSettingsUpTo));
            s.push_back(ColorChannel(rgb_color{0, 0, 0, 128}, kPlainSettingsUpTo));
            s.push_back(Flag(false));
            break;
        case 1:  // splotchy: magnitude in colour levels, blotch size, monochrome
            s.push_back(Integer(24));
            s.push_back(Real(0.13333334f));
            s.push_back(Flag(true));
            break;
        case 2:  // soft edge
            s.push_back(NumberChannel(0.016666668f, kPlainSettingsUpTo));
            break;
        case 3:  // spots: length, width, length spacing, width spacing, angle, colour
            s.push_back(Real(0.06666667f));
            s.push_back(Real(0.016666668f));
            s.push_back(Real(0.13333334f));
            s.push_back(Real(0.033333335f));
            s.push_back(Real(RV_Math::kPi / 4.0f));
            s.push_back(Color(rgb_color{255, 0, 0, 255}));
            break;
        case 4:  // halo: inset, blur, colour, halo only
            s.push_back(NumberChannel(0.016666668f, kPlainSettingsUpTo));
            s.push_back(NumberChannel(0.033333335f, kPlainSettingsUpTo));
            s.push_back(ColorChannel(rgb_color{255, 255, 0, 255}, kPlainSettingsUpTo));
            s.push_back(Flag(false));
            break;
        case 5:  // gradient: angle, colour 1, colour 2, radial
            s.push_back(NumberChannel(1.5f * RV_Math::kPi));
            s.push_back(ColorChannel(white));
            s.push_back(ColorChannel(black));
            s.push_back(Flag(false));
            break;
        case 6:   // texture: path, fill mode
        case 10:  // image texture: path, fill mode
            s.push_back(Path());
            s.push_back(Integer(0));
            break;
        case 7:  // sketchy: radius
            s.push_back(Real(0.004166667f));
            break;
        case 8:  // angled pen: radius, angle
            s.push_back(Real(0.016666668f));
            s.push_back(Real(RV_Math::kPi / 4.0f));
            break;
        case 9: {  // gradient with stops: type, allow transparency, stops
            s.push_back(Integer(0));
            // In a version 27 stream the type is followed directly by the stops, and transparency
            // stays off.
            s.push_back(Flag(false, 28));
            Setting stops;
            stops.kind = Setting::kStops;
            AddStop(stops, 0.0f, white);
            AddStop(stops, 1.0f, black);
            // A Setting owns its channels through unique pointers and cannot be copied, so it has
            // to be moved into the list.
            s.push_back(std::move(stops));
            break;
        }
        case 11:  // drop shadow: angle, offset, blur, colour
            // Unlike the shaded effect, no plain form applies here: these settings are read as
            // channel blocks from streams of every ordinary version.
            s.push_back(NumberChannel(2.3561945f));
            s.push_back(NumberChannel(0.008230452f));
            s.push_back(NumberChannel(0.002057613f));
            s.push_back(ColorChannel(rgb_color{0, 0, 0, 96}, INT_MIN, " "));
            break;
        case 12:  // crayon: line width, density, erase, minimise randomness, seed
            s.push_back(NumberChannel(0.020576132f));
            s.push_back(NumberChannel(0.9f));
            s.push_back(Flag(false));
            s.push_back(Flag(false, 29));
            // A new seed is requested for each crayon built, and it stays when the stream predates
            // version 31. A version 30 stream therefore supplies the flag above but not the seed.
            s.push_back(Integer(NewStoredSeed(), 31));
            break;
        default:
            break;
    }
    return s;
}

// Replaces the default stops with those in the stream. A failure part way leaves the stops read so
// far, not the defaults.
bool LoadStops(RV_IoStream* stream, Setting& s)
{
    s.stops.clear();
    // Every stop takes two channel blocks: at least one byte and a separator each.
    const int64_t left = std::max<int64_t>(0, static_cast<int64_t>(stream->FileSize()) - stream->FilePos());
    int count;
    // The count is tested before anything is allocated, so a damaged number cannot ask for more
    // stops than the rest of the file could hold. The product is taken in 64 bits so a large count
    // cannot overflow. With 9 bytes left, 5 stops pass (10 is not above 10) and 6 fail (12 is).
    if (!stream->ReadInt(&count) || count < 0 || static_cast<int64_t>(count) * 2 > left + 1)
        return QURO_READ_ERROR(stream);
    for (int k = 0; k < count; k++) {
        // The pair is appended first and loaded in place, so it is already owned by the setting if
        // either read fails.
        s.stops.emplace_back(std::unique_ptr<AnimVal>(new AnimVal()),
                             std::unique_ptr<AnimColor>(new AnimColor()));
        if (!s.stops.back().first->Load(stream, false) || !s.stops.back().second->Load(stream, false))
            return QURO_READ_ERROR(stream);
    }
    return true;
}

// Reads one setting over its present value. A setting newer than the stream succeeds without
// consuming a token, which keeps the following settings aligned.
bool LoadSetting(RV_IoStream* stream, Setting& s)
{
    const int version = stream->Version();
    if (version < s.minVersion)
        return true;
    // The limit is inclusive: with plainUpTo 15, a version 15 stream holds a bare value and a
    // version 16 stream a channel block.
    const bool plain = version <= s.plainUpTo;
    switch (s.kind) {
        case Setting::kNumberChannel:
            if (plain) {
                float v;
                if (!stream->ReadFloat(&v))
                    return QURO_READ_ERROR(stream);
                s.number->SetValue(0, v);
                return true;
            }
            return s.number->Load(stream, false) || QURO_READ_ERROR(stream);
        case Setting::kColorChannel:
            if (plain) {
                rgb_color c;
                if (!stream->ReadColor(&c))
                    return QURO_READ_ERROR(stream);
                s.color->SetValue(0, c);
                return true;
            }
            return s.color->Load(stream, false) || QURO_READ_ERROR(stream);
        case Setting::kBool:
            return stream->ReadBool(&s.flag) || QURO_READ_ERROR(stream);
        case Setting::kInt:
            return stream->ReadInt(&s.integer) || QURO_READ_ERROR(stream);
        case Setting::kFloat:
            return stream->ReadFloat(&s.real) || QURO_READ_ERROR(stream);
        case Setting::kColor:
            return stream->ReadColor(&s.rgb) || QURO_READ_ERROR(stream);
        case Setting::kPath:
            return stream->ReadPath(&s.path) || QURO_READ_ERROR(stream);
        case Setting::kStops:
            return LoadStops(stream, s);
    }
    // Reached only when the kind is none of the enumerators, since each case above returns.
    return QURO_READ_ERROR(stream);
}

// Writes the current layout whatever the setting was read from. It consults neither minVersion nor
// plainUpTo, so a value that came from a plain token goes out as a channel block, and settings
// absent from an older stream are written too.
void SaveSetting(RV_IoStream* stream, Setting& s)
{
    switch (s.kind) {
        case Setting::kNumberChannel:
            s.number->Save(stream, true);
            break;
        case Setting::kColorChannel:
            s.color->Save(stream, true);
            break;
        case Setting::kBool:
            stream->WriteBool(s.flag);
            break;
        case Setting::kInt:
            stream->WriteInt(s.integer);
            break;
        case Setting::kFloat:
            stream->WriteFloat(s.real);
            break;
        case Setting::kColor:
            stream->WriteColor(s.rgb);
            break;
        case Setting::kPath:
            stream->WritePath(s.path);
            break;
        case Setting::kStops:
            stream->WriteInt(static_cast<int>(s.stops.size()));
            stream->Newline();
            for (auto& stop : s.stops) {
                stop.first->Save(stream, true);
                stream->WriteString(kAfterBlock);
                stop.second->Save(stream, true);
                stream->WriteString(kAfterBlock);
            }
            // Each block above already has its own separator, so the common one below is left out.
            return;
    }
    stream->WriteString(s.separator);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// M_ShapeStyle
// ---------------------------------------------------------------------------------------------------

void M_ShapeStyle::Process(const RV_image*, RV_Rect, const RV_image*, QuroDoc*, float) {}

// An effect that only implements Process sees the target with its bounds at the origin and a work
// area of the target's size at the top-left corner of the scratch image.
void M_ShapeStyle::Process2(XGraphics*, const RV_image* image, RV_Rect bounds, RV_BBox,
                            const RV_image* scratch, QuroDoc* doc, MeshLayer*, float scale, M_Shape*, bool)
{
    // bounds is passed by value, so moving it to the origin leaves the caller's rectangle alone.
    bounds.OffsetTo(0, 0);
    RV_image work;
    if (scratch)
        work = *scratch;
    if (image) {
        // Only the local descriptor is narrowed; the caller's scratch keeps its own size. Without
        // an image, work keeps the size of scratch.
        work.width = image->width;
        work.height = image->height;
    }
    // A missing scratch is passed on as null, not as the empty local descriptor.
    Process(image, bounds, scratch ? &work : nullptr, doc, scale);
}

void M_ShapeStyle::Edit(rgb_color, rgb_color, float, RV_Wnd*, QuroDoc*) {}

// ---------------------------------------------------------------------------------------------------
// Factory and menus
// ---------------------------------------------------------------------------------------------------

namespace {
// The constructor table lib_quro_styles installs; null until then.
std::atomic<const M_ShapeStyleMakers*> gMakers{nullptr};
}  // namespace

// The range test comes first because the id derived from the code indexes byId, which has 13
// slots. Code 10212, for example, gives id 9, while the plain code 10202 lies just below the range
// and gives null.
M_ShapeStyle* CreateShapeStyleFromMenu(int code)
{
    if (code < kShapeStyleFirstCode || code > kShapeStyleLastCode)
        return nullptr;
    const int id = code - kShapeStyleFirstCode;
    // The acquire load pairs with the release store in SetShapeStyleMakers, so a thread that sees
    // the pointer also sees the filled table.
    const M_ShapeStyleMakers* makers = gMakers.load(std::memory_order_acquire);
    if (makers && makers->byId[id])
        return makers->byId[id]();
    // A plain SS_StoredEffect(12) would hold the same tokens but lack the M_CrayonSettings
    // interface.
    if (id == 12)
        return new SS_StoredCrayon();
    return new SS_StoredEffect(id);
}

// Replaces the whole table and merges nothing: an entry left null in the new table returns that
// effect to its stored form, even if the previous table had a constructor for it.
void SetShapeStyleMakers(const M_ShapeStyleMakers& makers)
{
    // Each table lives for the process: a reader may still hold the previous one.
    gMakers.store(new M_ShapeStyleMakers(makers), std::memory_order_release);
}

// The fallback fills indices 0 to 3 of the id 0 list and leaves index 4, the flag, at its default
// of false.
M_ShapeStyle* CreateShadedStyle(float angle, float offset, float blur, rgb_color color)
{
    const M_ShapeStyleMakers* makers = gMakers.load(std::memory_order_acquire);
    if (makers && makers->shaded)
        return makers->shaded(angle, offset, blur, color);
    auto* stored = new SS_StoredEffect(0);
    stored->SetChannelValue(0, angle);
    stored->SetChannelValue(1, offset);
    stored->SetChannelValue(2, blur);
    stored->SetColorValue(3, color);
    return stored;
}

// The fallback's only setting is the radius at index 0.
M_ShapeStyle* CreateSoftStyle(float radius)
{
    const M_ShapeStyleMakers* makers = gMakers.load(std::memory_order_acquire);
    if (makers && makers->soft)
        return makers->soft(radius);
    auto* stored = new SS_StoredEffect(2);
    stored->SetChannelValue(0, radius);
    return stored;
}

M_ShapeStyle* CreateShapeStyle(int id)
{
    // Checked here so that no id wraps into the menu range.
    if (id < 0 || id > kShapeStyleLastCode - kShapeStyleFirstCode)
        return nullptr;
    return CreateShapeStyleFromMenu(id + kShapeStyleFirstCode);
}

// A null label is stored as the empty text that marks a separator. New items start unchecked.
void M_ShapeStyleMenu::AddItem(const char* label, const char*, int code, int)
{
    M_ShapeStyleMenuItem item;
    item.label = label ? label : "";
    item.code = code;
    fItems.push_back(std::move(item));
}

// Items with other codes keep their state, so moving the check mark takes two calls: one to clear
// the old code and one to set the new.
void M_ShapeStyleMenu::SetChecked(int code, bool checked)
{
    for (M_ShapeStyleMenuItem& item : fItems) {
        if (item.code == code)
            item.checked = checked;
    }
}

// The pointer refers into the item vector, so a later AddItem can invalidate it.
const M_ShapeStyleMenuItem* M_ShapeStyleMenu::Item(int i) const
{
    return (i >= 0 && i < CountItems()) ? &fItems[static_cast<size_t>(i)] : nullptr;
}

namespace {

// label is the text handed to QuroAppString, or null for a separator.
struct MenuEntry {
    const char* label;
    int code;
};

// Labels are looked up on each build, while the entry tables hold the untranslated strings. The
// caller takes ownership of the menu.
M_ShapeStyleMenu* BuildStyleMenu(const char* title, const MenuEntry* entries, int count)
{
    auto* menu = new M_ShapeStyleMenu(title);
    for (int i = 0; i < count; i++) {
        const char* label = entries[i].label ? QuroAppString(entries[i].label) : "";
        menu->AddItem(label, nullptr, entries[i].code, 0);
    }
    // This must follow the loop, because SetChecked affects only items already added.
    menu->SetChecked(kShapeStylePlainCode, true);
    return menu;
}

}  // namespace

// Gradient stands for id 9, the one with stops, and Image Texture for id 10; ids 5 and 6 are not
// offered, though the factory still makes them.
M_ShapeStyleMenu* CreateLineStyleMenu()
{
    static const MenuEntry kEntries[] = {
        {"/Menus/LineStyle/Plain=<plain>", kShapeStylePlainCode},
        {nullptr, 0},
        {"/Menus/LineStyle/Shaded=Shaded", kShapeStyleFirstCode + 0},
        {"/Menus/LineStyle/SoftEdge=Soft Edge", kShapeStyleFirstCode + 2},
        {"/Menus/LineStyle/Halo=Halo", kShapeStyleFirstCode + 4},
        {"/Menus/LineStyle/Gradient=Gradient", kShapeStyleFirstCode + 9},
        {"/Menus/LineStyle/ImageTexture=Image Texture", kShapeStyleFirstCode + 10},
        {"/Menus/LineStyle/DropShadow=Drop Shadow", kShapeStyleFirstCode + 11},
    };
    return BuildStyleMenu("Line Style", kEntries, static_cast<int>(sizeof(kEntries) / sizeof(kEntries[0])));
}

// Crayon, code 10215, is offered for fills but not for lines.
M_ShapeStyleMenu* CreateFillStyleMenu()
{
    static const MenuEntry kEntries[] = {
        {"/Menus/FillStyle/Plain=<plain>", kShapeStylePlainCode},
        {nullptr, 0},
        {"/Menus/FillStyle/Shaded=Shaded", kShapeStyleFirstCode + 0},
        {"/Menus/FillStyle/SoftEdge=Soft Edge", kShapeStyleFirstCode + 2},
        {"/Menus/FillStyle/Halo=Halo", kShapeStyleFirstCode + 4},
        {"/Menus/FillStyle/Gradient=Gradient", kShapeStyleFirstCode + 9},
        {"/Menus/FillStyle/ImageTexture=Image Texture", kShapeStyleFirstCode + 10},
        {"/Menus/FillStyle/DropShadow=Drop Shadow", kShapeStyleFirstCode + 11},
        {"/Menus/FillStyle/Crayon=Crayon", kShapeStyleFirstCode + 12},
    };
    return BuildStyleMenu("Fill Style", kEntries, static_cast<int>(sizeof(kEntries) / sizeof(kEntries[0])));
}

// ---------------------------------------------------------------------------------------------------
// SS_StoredEffect
// ---------------------------------------------------------------------------------------------------

SS_StoredEffect::SS_StoredEffect(int id) : fID(id), fSettings(DefaultSettings(id)) {}

SS_StoredEffect::~SS_StoredEffect() {}

// The pointer refers into fSettings, which no method here resizes after construction, so it lasts
// as long as the effect.
const SS_StoredEffect::Setting* SS_StoredEffect::GetSetting(int i) const
{
    return (i >= 0 && i < CountSettings()) ? &fSettings[i] : nullptr;
}

// The tokens carry no names, so reading follows list order exactly. At the first failure the
// settings before it hold new values and the later ones keep what they had. Loading is best done
// on a new effect, because a setting the stream is too old for keeps its current value.
bool SS_StoredEffect::Load(RV_IoStream* stream)
{
    if (!stream)
        return false;
    for (Setting& s : fSettings) {
        if (!LoadSetting(stream, s))
            return false;
    }
    return true;
}

void SS_StoredEffect::Save(RV_IoStream* stream)
{
    if (!stream)
        return;
    for (Setting& s : fSettings)
        SaveSetting(stream, s);
}

int SS_StoredEffect::Duration()
{
    // Other effects report 0 even when their channels hold later keys.
    if (fID != 5 && fID != 9)
        return 0;
    int duration = 0;
    // number and color are null and stops is empty for the kinds that do not use them, so one loop
    // serves every kind. Channels lasting 10 and 24 frames give 24.
    for (const Setting& s : fSettings) {
        if (s.number)
            duration = std::max(duration, s.number->Duration());
        if (s.color)
            duration = std::max(duration, s.color->Duration());
        for (const auto& stop : s.stops) {
            duration = std::max(duration, stop.first->Duration());
            duration = std::max(duration, stop.second->Duration());
        }
    }
    return duration;
}

// ---------------------------------------------------------------------------------------------------
// The effects styles create by value
// ---------------------------------------------------------------------------------------------------

void SS_StoredEffect::SetChannelValue(int i, float value)
{
    // The pointer test doubles as the kind check, since only number channel settings own an
    // AnimVal here.
    if (i >= 0 && i < CountSettings() && fSettings[i].number)
        fSettings[i].number->SetValue(0, value);
}

void SS_StoredEffect::SetColorValue(int i, rgb_color value)
{
    if (i >= 0 && i < CountSettings() && fSettings[i].color)
        fSettings[i].color->SetValue(0, value);
}

// Indices 0 to 3 are the whole id 11 list, so the fallback leaves no setting at its default.
M_ShapeStyle* CreateShadowStyle(float angle, float offset, float blur, rgb_color color)
{
    const M_ShapeStyleMakers* makers = gMakers.load(std::memory_order_acquire);
    if (makers && makers->shadow)
        return makers->shadow(angle, offset, blur, color);
    auto* stored = new SS_StoredEffect(11);
    stored->SetChannelValue(0, angle);
    stored->SetChannelValue(1, offset);
    stored->SetChannelValue(2, blur);
    stored->SetColorValue(3, color);
    return stored;
}

// Id 12 yields the five settings that the accessors index without a range check; a change to that
// list must be matched there.
SS_StoredCrayon::SS_StoredCrayon() : SS_StoredEffect(12) {}

float SS_StoredCrayon::LineWidth()
{
    // Reads the value at frame 0, the same frame SetLineWidth writes, so animation at later frames
    // does not show here.
    return fSettings[0].number->GetValue(0);
}

float SS_StoredCrayon::Density()
{
    return fSettings[1].number->GetValue(0);
}
