/*
 * Builds 256-entry colour ramps for material colours and finds them again by the colour reduced to
 * eight bits a channel. FindMaterialTable walks one hash chain and appends a freshly generated
 * table when none matches. Tables live until Clear or the list's destructor deletes them, so a
 * returned pointer is valid only that long.
 */
#include "PlatformBasics/PB_3d/PB_MaterialTable.h"

#include <new>

namespace {

int32_t Quantise(float c)
{
    const float v = c * 255.0f;
    // The negated test also sends NaN to 0 instead of letting it reach the integer conversion.
    if (!(v > 0.0f))
        return 0;
    return v >= 255.0f ? 255 : int32_t(v);
}

uint16_t To555(uint32_t c)
{
    return uint16_t(((c >> 19) & 0x1F) << 10 | ((c >> 11) & 0x1F) << 5 | ((c >> 3) & 0x1F));
}

}  // namespace

CPB_MaterialTable::CPB_MaterialTable(int32_t red, int32_t green, int32_t blue)
    : mRed(red), mGreen(green), mBlue(blue), mKey(uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(blue))
{}

CPB_MaterialTable::~CPB_MaterialTable()
{
    delete mAttachment;
}

void CPB_MaterialTable::GenerateColorTable(unsigned int dark, unsigned int colour, unsigned int highlight)
{
    for (int i = 0; i < 256; ++i) {
        uint32_t shade = 0, high = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const int32_t d = int32_t((dark >> shift) & 0xFF), c = int32_t((colour >> shift) & 0xFF);
            const int32_t h = int32_t((highlight >> shift) & 0xFF);
            // Arithmetic shifts floor the steps of a ramp that falls towards the colour.
            const int32_t s = i == 0 ? d : i == 255 ? c : d + ((i * (c - d)) >> 8);
            int32_t hv = i < 2 ? c : c + (((i >> 1) * h) >> 8);
            // Without the cap a large sum would spill into the next channel when shifted and
            // merged: 200 + ((127 * 255) >> 8) is 326.
            hv = hv > 255 ? 255 : hv;
            shade |= uint32_t(s) << shift;
            high |= uint32_t(hv) << shift;
        }
        mShade[i] = shade;
        mHighlight[i] = high;
        mShade16[i] = To555(shade);
        mHighlight16[i] = To555(high);
    }
}

CPB_MaterialList::~CPB_MaterialList()
{
    Clear();
}

void CPB_MaterialList::Clear()
{
    for (CPB_MaterialTable*& head : mChains) {
        while (head) {
            CPB_MaterialTable* next = head->mNext;
            delete head;
            head = next;
        }
    }
    mCurrent = nullptr;
    mCurrentKey = -1.0f;
}

CPB_MaterialTable* CPB_MaterialList::FindMaterialTable(CPB_Point3d* colour, float key)
{
    if (!colour)
        return nullptr;
    const int32_t r = Quantise(colour->x), g = Quantise(colour->y), b = Quantise(colour->z);
    const uint32_t tableKey = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    CPB_MaterialTable** link = &mChains[unsigned(4 * r + 2 * g + b) % kChains];
    // Different colours can share a chain, as (1, 0, 0) and (0, 2, 0) both give 4, so the full key
    // is compared. The link ends at the match or at the null tail where a new table is attached.
    while (*link && (*link)->mKey != tableKey)
        link = &(*link)->mNext;
    if (!*link) {
        CPB_MaterialTable* t = new (std::nothrow) CPB_MaterialTable(r, g, b);
        if (!t)
            return nullptr;
        t->GenerateColorTable(0, tableKey, 0xFFFFFF);
        *link = t;
    }
    mCurrent = *link;
    mCurrentKey = key;
    return mCurrent;
}
