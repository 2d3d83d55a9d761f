/*
 * Manages the lifetime of a cache buffer's work arrays. Alloc creates the array objects on first
 * use and afterwards only changes their counts, so one buffer can serve many draws. Two ways of
 * letting go are kept apart: DestroyArrays deletes the arrays, while Release merely forgets them.
 * CopyCache relies on that difference, because after it two buffers name the same arrays and one
 * side has to Release.
 */
#include "PlatformBasics/PB_3d/PB_CacheBuffer.h"

#include <new>

namespace {

// An array that already exists is kept with its contents, so repeated Alloc calls reuse it. The
// zero-fill flag is set before the first SetCount.
template <class T>
bool MakeArray(CPB_Array<T>*& a)
{
    if (!a) {
        a = new (std::nothrow) CPB_Array<T>();
        if (a)
            a->SetFlags(CPB_Array<T>::kZeroFill);
    }
    return a != nullptr;
}

// Takes the pointer by reference and nulls it, so a second call deletes nothing.
template <class T>
void DeleteArray(CPB_Array<T>*& a)
{
    delete a;  // its destructor releases the owned storage
    a = nullptr;
}

// Dereferences without a test; Compress checks the pointers first.
template <class T>
bool Trim(CPB_Array<T>* a)
{
    return a->SetSpace(a->Count(), 0);
}

}  // namespace

CPB_CacheBuffer::CPB_CacheBuffer()
{
    mTexture.Clear();
}

CPB_CacheBuffer::~CPB_CacheBuffer()
{
    // The arrays go first, since Release nulls the pointers needed to delete them.
    DestroyArrays();
    Release();
}

bool CPB_CacheBuffer::Alloc(unsigned int v, unsigned int n, unsigned int t)
{
    // The single & evaluates all six calls, so one failure does not skip the others.
    const bool made =
        MakeArray(mX1) & MakeArray(mX2) & MakeArray(mX3) & MakeArray(mY1) & MakeArray(mY2) & MakeArray(mZ);
    if (!made)
        return false;
    // These arrays need room for the larger of the two counts: v = 8 and n = 24 give m = 24.
    const unsigned m = v > n ? v : n;
    return mX1->SetCount(int(v)) && mX2->SetCount(int(v)) && mY2->SetCount(int(m)) && mX3->SetCount(int(m)) &&
           mY1->SetCount(int(t)) && mZ->SetCount(int(m));
}

bool CPB_CacheBuffer::Compress()
{
    // Never called before Alloc; a buffer without arrays has nothing to trim.
    if (!mX1 || !mX2 || !mX3 || !mY1 || !mZ || !mY2)
        return false;
    return Trim(mX1) && Trim(mX2) && Trim(mX3) && Trim(mY1) && Trim(mZ) && Trim(mY2);
}

void CPB_CacheBuffer::DestroyArrays()
{
    DeleteArray(mX1);
    DeleteArray(mX2);
    DeleteArray(mX3);
    DeleteArray(mX4);
    DeleteArray(mY1);
    DeleteArray(mZ);
    DeleteArray(mY2);
}

void CPB_CacheBuffer::Free()
{
    DestroyArrays();
    Release();
}

void CPB_CacheBuffer::Release()
{
    // Strides, texture state, view direction and modes keep their values.
    mVertexCount = mNormalCount = mColorCount = mTextureCount = 0;
    mVertices = mNormals = mColors = nullptr;
    mTextureCoords = nullptr;
    mX1 = mX2 = mX3 = mX4 = nullptr;
    mY1 = mY2 = nullptr;
    mZ = nullptr;
}

CPB_CacheBuffer* CPB_CacheBuffer::NewCache()
{
    return new (std::nothrow) CPB_CacheBuffer();
}

void CPB_CacheBuffer::CopyCache(CPB_CacheBuffer* s)
{
    if (!s || s == this)
        return;
    mVertexCount = s->mVertexCount;
    mNormalCount = s->mNormalCount;
    mColorCount = s->mColorCount;
    mTextureCount = s->mTextureCount;
    mVertices = s->mVertices;
    mNormals = s->mNormals;
    mColors = s->mColors;
    mTextureCoords = s->mTextureCoords;
    mTexture = s->mTexture;
    mTextureValid = s->mTextureValid;
    mViewDirection = s->mViewDirection;
    mProjectOffset = s->mProjectOffset;
    mZClipped = s->mZClipped;
    mRenderMode = s->mRenderMode;
    mVertexStride = s->mVertexStride;
    mNormalStride = s->mNormalStride;
    mColorStride = s->mColorStride;
    mTextureStride = s->mTextureStride;
    mTextureScale = s->mTextureScale;
    mTextureTranslate = s->mTextureTranslate;
    // The pointers held here are overwritten, not deleted, so arrays this buffer still owns must
    // be freed or handed on before the copy.
    mX1 = s->mX1;
    mX2 = s->mX2;
    mX3 = s->mX3;
    mX4 = s->mX4;
    mY1 = s->mY1;
    mY2 = s->mY2;
    mZ = s->mZ;
}
