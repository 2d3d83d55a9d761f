#include "lib_quro/swf/swf_bits.h"

void SWFi_Bits::U8(uint32_t v)
{
    Align();
    fData.push_back(static_cast<uint8_t>(v));
}

void SWFi_Bits::U16(uint32_t v)
{
    U8(v & 0xFFu);
    U8((v >> 8) & 0xFFu);
}

void SWFi_Bits::U32(uint32_t v)
{
    U16(v & 0xFFFFu);
    U16(v >> 16);
}

void SWFi_Bits::Bytes(const void* data, size_t n)
{
    Align();
    const auto* p = static_cast<const uint8_t*>(data);
    fData.insert(fData.end(), p, p + n);
}

void SWFi_Bits::Append(const SWFi_Bits& other)
{
    Bytes(other.fData.data(), other.fData.size());
}

void SWFi_Bits::UBits(uint32_t v, int n)
{
    for (int i = n - 1; i >= 0; i--) {
        if (fBitCount == 0)
            fData.push_back(0);
        if ((v >> i) & 1u)
            fData.back() |= static_cast<uint8_t>(0x80u >> fBitCount);
        fBitCount = (fBitCount + 1) & 7;
    }
}

void SWFi_Bits::SBits(int32_t v, int n)
{
    UBits(static_cast<uint32_t>(v) & (n >= 32 ? 0xFFFFFFFFu : ((1u << n) - 1u)), n);
}

void SWFi_Bits::Align()
{
    fBitCount = 0;
}

int SWFi_Bits::UBitsFor(uint32_t v)
{
    int n = 0;
    while (v) {
        n++;
        v >>= 1;
    }
    return n;
}

int SWFi_Bits::SBitsFor(int32_t v)
{
    const uint32_t magnitude = v < 0 ? ~static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    return UBitsFor(magnitude) + 1;
}

void SWFi_Bits::Rect(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax)
{
    // The 5-bit size field allows at most 31-bit signed values; larger ones are pulled in.
    constexpr int32_t kLimit = (1 << 30) - 1;
    const auto fit = [](int32_t v) { return v > kLimit ? kLimit : (v < -kLimit ? -kLimit : v); };
    xMin = fit(xMin);
    xMax = fit(xMax);
    yMin = fit(yMin);
    yMax = fit(yMax);
    int n = 1;
    for (int32_t v : {xMin, xMax, yMin, yMax}) {
        const int need = SBitsFor(v);
        if (need > n)
            n = need;
    }
    Align();
    UBits(static_cast<uint32_t>(n), 5);
    SBits(xMin, n);
    SBits(xMax, n);
    SBits(yMin, n);
    SBits(yMax, n);
    Align();
}

void SWFi_Bits::TagHeader(int code, size_t length, bool forceLong)
{
    if (length < 63 && !forceLong) {
        U16((static_cast<uint32_t>(code) << 6) | static_cast<uint32_t>(length));
    } else {
        U16((static_cast<uint32_t>(code) << 6) | 0x3Fu);
        U32(static_cast<uint32_t>(length));
    }
}

void SWFi_Bits::Tag(int code, const SWFi_Bits& body, bool forceLong)
{
    TagHeader(code, body.Size(), forceLong);
    Append(body);
}
