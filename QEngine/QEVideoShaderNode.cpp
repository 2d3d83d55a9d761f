/*
 * Turns a movie file into a texture colour for the renderer. On the scene side,
 * UpdateKorvuMaterial gives a node a counted hold on a movie. On the render side, ShaderNode goes
 * from the path to FindMovie and from there to the movie's own ShaderNode, which picks the frame,
 * maps the surface coordinates into the picture and samples it. Both sides meet in smMovieTable,
 * guarded by smMovieTableLock, with smLastMovie as a lock-free shortcut in front of it. A new
 * movie has a count of 0, so whoever opens one must enter and count it before letting others rely
 * on it.
 */
#include "QEngine/QEVideoShaderNode.h"

#include "Base/BKorvuPath.h"
#include "Base/BStringUtils.h"
#include "CXML_Tree/XMLStringRes.h"
#include "QEngine/QEVideoShaderFFmpegMovie.h"
#include "raytrace/QR_Builtins.h"
#include "raytrace/QR_VideoNodeStandIn.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Evaluate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

pb::StringHashMap QEVideoShaderNode::smMovieTable;
std::shared_mutex QEVideoShaderNode::smMovieTableLock;
std::atomic<QEVideoShaderMovie*> QEVideoShaderNode::smLastMovie{nullptr};

namespace {

// These values index a renderer node's inputs and the rows of kInputs. The constructor adds the
// inputs in row order, so a value inserted in the middle needs its row at the same place, or every
// later input is read from its neighbour.
enum Input {
    kVideoSource,
    kAutoFit,
    kUScale,
    kVScale,
    kUOffset,
    kVOffset,
    kTextureCoords,
    kImageMapped,
    kBackground,
    kGlobalCoordinates,
    kMirrorU,
    kMirrorV,
    kTextureStrength,
    kFrameNumber,
    kLoopMovie,
    kInputCount
};

struct QEVideoShaderNodeInputRow {
    const char* name;
    int major, minor;  // display string
    // Taken as it stands into mType; the floats below go into mValues[0] to mValues[2].
    SMP_InputType type;
    float a, b, c;
    // An entryCount of 0 means no menu. Texture_Coords, with 512 and 6, takes strings 512 to 517.
    int firstEntry, entryCount;  // menu strings (82, firstEntry ...)
};

constexpr QEVideoShaderNodeInputRow kInputs[kInputCount] = {
    {"Video_Source", 82, 506, kSMPString, -1, 0, 0, 0, 0},
    {"Auto_Fit", 87, 1, kSMPBoolean, 0, 0, 0, 0, 0},
    {"U_Scale", 82, 507, kSMPValue, 1, 0, 1, 0, 0},
    {"V_Scale", 82, 508, kSMPValue, 1, 0, 1, 0, 0},
    {"U_Offset", 82, 509, kSMPValue, 0, 0, 1, 0, 0},
    {"V_Offset", 82, 510, kSMPValue, 0, 0, 1, 0, 0},
    {"Texture_Coords", 82, 511, kSMPMenu, 1, 0, 0, 512, 6},
    {"Image_Mapped", 82, 518, kSMPMenu, 4, 0, 0, 519, 4},
    {"Background", 82, 523, kSMPColor, 1, 1, 1, 0, 0},
    {"Global_Coordinates", 82, 524, kSMPBoolean, 0, 0, 1, 0, 0},
    {"Mirror_U", 82, 525, kSMPBoolean, 0, 0, 0, 0, 0},
    {"Mirror_V", 82, 526, kSMPBoolean, 0, 0, 0, 0, 0},
    {"Texture_Strength", 82, 527, kSMPValue, 1, 0, 1, 0, 0},
    {"Frame_Number", 82, 528, kSMPInteger, 1, 1, 1, 0, 0},
    {"Loop_Movie", 82, 529, kSMPBoolean, 1, 0, 0, 0, 0},
};

BString Text(XMLStringRes* table, int major, int minor)
{
    // A missing table or a failed look-up gives an empty text, so a node can be built without
    // string resources.
    BString text;
    if (table != nullptr && !table->GetStringResNoAssert(major, minor, text, false, false))
        text = "";
    return text;
}

// An input's first stored value (a link on it is not followed); `absent` without the input.
float Constant(const SMP_node* node, int i, float absent)
{
    const SMP_input* in = SMP_inputOf(node, i);
    return in != nullptr ? in->theColor.r : absent;
}

// Truncated toward zero; `absent` for a value outside the int range or not a number.
int Whole(double value, int absent)
{
    // Converting a NaN or an out-of-range double to int is undefined in C++. The limit of 2.0e9
    // lies just inside the 32-bit range, so the cast is reached only with values that fit; 2.7
    // gives 2 and -2.7 gives -2.
    return std::isfinite(value) && std::fabs(value) < 2.0e9 ? static_cast<int>(value) : absent;
}

const char* PathOf(const SMP_node* node)
{
    const SMP_input* in = node != nullptr ? SMP_inputOf(node, kVideoSource) : nullptr;
    return in != nullptr ? in->theString : nullptr;
}

// The frame to show: the world's frame while "Frame_Number" is unlinked (index -1), else its value.
int FrameOf(QR_World* world, SMP_node* node)
{
    const SMP_input* in = SMP_inputOf(node, kFrameNumber);
    if (in == nullptr || in->nodeIndex == -1)
        return world->frameNumber;
    // A link that does not stay inside this node's array must not be used as an index below, so
    // the stored number serves instead.
    if (!SMP_linksInside(node, *in))
        return Whole(in->theColor.r, 0);
    QR_rgbColor c = SMP_linkedColor(world, &node->nodes[in->nodeIndex], *in);
    // Except for vector inputs, the input's own stored colour acts as a multiplier on what the
    // link delivers.
    if (in->inputType != SMP_INPUT_VECTOR)
        c = {c.r * in->theColor.r, c.g * in->theColor.g, c.b * in->theColor.b};
    // Component 1 selects green and 2 blue; any other selector reads red.
    const int selector = in->nodeOutputComponentIndex;
    return Whole(selector == 1 ? c.g : selector == 2 ? c.b : c.r, 0);
}

// Tiling: the fraction of u, mirrored on odd positive and even negative tiles when asked.
double Tile(double u, bool mirror)
{
    // The tile number has to be taken before u is reduced to its fraction, because the mirroring
    // below depends on it. With mirroring, u = 1.25 lies in tile 1, is reduced to 0.25 and comes
    // out as 0.75.
    const double tile = std::trunc(u);
    if (u < 0) {
        u = std::fmod(u, 1.0);
        // fmod keeps the sign of its first operand, so -0.25 stays -0.25 and needs the added 1 to
        // become 0.75.
        if (u < 0)
            u += 1;
    } else if (u > 1) {
        // A u of exactly 1 does not come here, so the far edge of the picture is not wrapped round
        // to 0.
        u = std::fmod(u, 1.0);
    }
    // An infinite u has already become NaN through fmod; ShaderNode's range test then sends it to
    // the background.
    if (mirror && std::isfinite(tile)) {
        const bool odd = std::fmod(tile, 2.0) != 0;
        if ((tile >= 1 && odd) || (tile < 0 && !odd))
            u = 1 - u;
    }
    return u;
}

// Holds the movie's lock for a scope.
class Hold {
public:
    explicit Hold(BMutex* lock) : mLock(lock) { mLock->Lock(); }
    ~Hold() { mLock->Unlock(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    BMutex* mLock;
};

void InstallToucher()
{
    // Runs once per process, with the first node built, however many threads build nodes. It is
    // how the renderer learns of Touch.
    static std::once_flag once;
    std::call_once(once, [] { QR_SetVideoNodeToucher(&QEVideoShaderNode::Touch); });
}

}  // namespace

// ---- QEVideoShaderNode ------------------------------------------------------------------------

QEVideoShaderNode::QEVideoShaderNode(XMLStringRes* stringTable) : mMovie(nullptr)
{
    InstallToucher();
    mStringTable = stringTable;
    SetComponentName("movie");
    SetInternalName("Movie");
    SetExternalName(Text(stringTable, 82, 505).c_str());
    mShadeFunction = &QEVideoShaderNode::ShaderNode;
    // The order of AddInput calls fixes the input indices, which must agree with the Input enum.
    for (const QEVideoShaderNodeInputRow& row : kInputs) {
        auto input = std::make_unique<QEQuenfelInput>();
        input->SetInternalName(row.name);
        input->SetName(Text(stringTable, row.major, row.minor).c_str());
        input->mType = row.type;
        input->mValues[0] = row.a;
        input->mValues[1] = row.b;
        input->mValues[2] = row.c;
        for (int e = 0; e < row.entryCount; ++e)
            input->mMenuEntries.Append(Text(stringTable, 82, row.firstEntry + e));
        AddInput(input.get());
        // The unique_ptr lets go only after AddInput has returned, so an exception before that
        // still frees the input.
        input.release();
    }
}

QEVideoShaderNode::~QEVideoShaderNode()
{
    if (mMovie != nullptr) {
        QEVideoShaderMovie* movie = mMovie;
        // The member is cleared first because Decrement may destroy the movie.
        mMovie = nullptr;
        movie->Decrement();
    }
}

QEQuenfelShaderNode* QEVideoShaderNode::Create(XMLStringRes* stringTable)
{
    return new QEVideoShaderNode(stringTable);
}

QEQuenfelShaderNode* QEVideoShaderNode::Clone()
{
    // The constructor leaves the copy without a movie, so this node's reference is not shared. The
    // unique_ptr frees the copy if the rewiring throws.
    std::unique_ptr<QEVideoShaderNode> copy(new QEVideoShaderNode(mStringTable));
    RewireNewNodeForClone(copy.get());
    return copy.release();
}

QEQuenfelInput* QEVideoShaderNode::ImageSourceInput()
{
    return InputByInternalName("Video_Source");
}

void QEVideoShaderNode::UpdateKorvuMaterial()
{
    QEQuenfelInput* source = ImageSourceInput();
    const char* path = source != nullptr ? source->GetTheString() : "";
    if (path == nullptr || *path == '\0') {
        if (mMovie != nullptr) {
            QEVideoShaderMovie* movie = mMovie;
            mMovie = nullptr;
            movie->Decrement();
        }
        return;
    }
    if (mMovie == nullptr) {
        // A node without a movie joins the one already open for the path, which saves opening the
        // file twice. The table itself holds no reference, hence the Increment.
        if (QEVideoShaderMovie* found = TableLookup(path)) {
            mMovie = found;
            found->Increment();
            return;
        }
    } else {
        if (bsStricmp(path, mMovie->FileName()) == 0)
            return;
        QEVideoShaderMovie* movie = mMovie;
        mMovie = nullptr;
        movie->Decrement();
    }
    QEVideoShaderMovie* opened = QEVideoShaderMovie::Create(path);
    // On failure mMovie stays null, so the next update tries the path again.
    if (opened == nullptr)
        return;
    // With useExisting false, Enter hands back the movie it was given and overwrites an entry of
    // the same path. A movie replaced this way lives on through its own references.
    mMovie = Enter(opened, false);
    mMovie->Increment();
}

QEVideoShaderMovie* QEVideoShaderNode::Enter(QEVideoShaderMovie* movie, bool useExisting)
{
    std::unique_lock<std::shared_mutex> hold(smMovieTableLock);
    void* existing = nullptr;
    if (useExisting && smMovieTable.Lookup(movie->FileName(), &existing) && existing != nullptr &&
        existing != movie) {
        // Another render thread opened the same path meanwhile: one movie per entry.
        hold.unlock();
        // The rejected movie was neither entered nor counted, so it is deleted directly instead of
        // through Decrement. Unlocking first keeps other threads' look-ups from waiting while it
        // is torn down.
        delete movie;
        return static_cast<QEVideoShaderMovie*>(existing);
    }
    smMovieTable.SetAt(movie->FileName(), movie);  // without memory: used without an entry
    return movie;
}

QEVideoShaderMovie* QEVideoShaderNode::TableLookup(const char* path)
{
    if (path == nullptr)
        return nullptr;
    // A shared lock lets several render threads look up at once. The pointer returned is not
    // counted; a caller that keeps it must call Increment.
    std::shared_lock<std::shared_mutex> hold(smMovieTableLock);
    void* value = nullptr;
    return smMovieTable.Lookup(path, &value) ? static_cast<QEVideoShaderMovie*>(value) : nullptr;
}

void QEVideoShaderNode::TableRemove(const char* path, QEVideoShaderMovie* movie)
{
    std::unique_lock<std::shared_mutex> hold(smMovieTableLock);
    void* value = nullptr;
    // Only this movie's own entry: a replaced entry names a movie still in use.
    if (path != nullptr && smMovieTable.Lookup(path, &value) && value == movie)
        smMovieTable.RemoveKey(path);
}

int QEVideoShaderNode::TableCount()
{
    std::shared_lock<std::shared_mutex> hold(smMovieTableLock);
    return smMovieTable.GetCount();
}

QEVideoShaderMovie* QEVideoShaderNode::FindMovie(const char* path)
{
    if (path == nullptr || *path == '\0')
        return nullptr;
    // Shading asks for the same movie over and over, so the last answer is tried before the table
    // and its lock. The acquire here pairs with the release stores below, so a thread that sees
    // the pointer also sees the movie's finished construction.
    QEVideoShaderMovie* last = smLastMovie.load(std::memory_order_acquire);
    if (last != nullptr && std::strcmp(last->FileName(), path) == 0)
        return last;
    if (QEVideoShaderMovie* found = TableLookup(path)) {
        smLastMovie.store(found, std::memory_order_release);
        return found;
    }
    QEVideoShaderMovie* opened = QEVideoShaderMovie::Create(path);
    if (opened == nullptr)
        return nullptr;
    QEVideoShaderMovie* movie = Enter(opened, true);
    if (movie == opened)
        movie->Increment();  // the render's reference, kept for the process's life
    smLastMovie.store(movie, std::memory_order_release);
    return movie;
}

QR_rgbColor QEVideoShaderNode::ShaderNode(QR_World* world, SMP_node* node, int output)
{
    // Two failures look different in a render: no movie at all gives black here, while a movie
    // that cannot supply its frame gives white in its own ShaderNode.
    QEVideoShaderMovie* movie = FindMovie(PathOf(node));
    if (movie == nullptr)
        return {0, 0, 0};
    return movie->ShaderNode(world, node, output);
}

void QEVideoShaderNode::Touch(SMP_node* node)
{
    // The result is dropped on purpose; the gain is that the file is already open when shading
    // starts. A null node yields a null path, for which FindMovie does nothing.
    FindMovie(PathOf(node));
}

// ---- QEVideoShaderMovie -----------------------------------------------------------------------

QEVideoShaderMovie::QEVideoShaderMovie(const char* path)
    : mPixmap(nullptr),
      mWidth(256),
      mHeight(256),
      mExternalBuffer(0),
      mFrameCount(0),
      mValid(0),
      mRefCount(0),
      mFrameRate(30),
      mLock(new BMutex),
      mFileName(path != nullptr ? path : ""),
      mCurrentFrame(-1)
{
    // The lock must be ready before the first Hold on it. The initial mCurrentFrame of -1 matches
    // no request, because CheckFrame turns negative frames away before comparing.
    mLock->Init();
}

QEVideoShaderMovie::~QEVideoShaderMovie()
{
    // In a destructor this virtual call reaches this class's version, the derived part being gone
    // already. For a source's memory it only drops the pointer and does not touch the pixels.
    DestroyQuenfelPixmap();
    delete mPixmap;
    mPixmap = nullptr;
    QEVideoShaderMovie* self = this;
    // Clears the shortcut only if it still names this movie. A failed exchange writes the current
    // value into its first argument, which is why a local copy is passed.
    QEVideoShaderNode::smLastMovie.compare_exchange_strong(self, nullptr);
    mValid = 0;
    delete mLock;
}

QEVideoShaderMovie* QEVideoShaderMovie::Create(const char* path)
{
    if (path == nullptr || *path == '\0')
        return nullptr;
    BKorvuPath file(path, BPath::kPosixPath);
    if (!file.FileExists())
        return nullptr;
    // Made on first use; no two sources are ever built at once.
    static BMutex* creationMutex = new BMutex;
    Hold hold(creationMutex);
    // Both the resolved path and the caller's text are handed over. Table keys come from FileName
    // and look-ups use the caller's text, so the two have to agree for a later look-up to succeed.
    return new QEVideoShaderFFmpegMovie(file.GetFullPath().c_str(), path);
}

void QEVideoShaderMovie::Increment()
{
    Hold hold(mLock);
    ++mRefCount;
}

void QEVideoShaderMovie::Decrement()
{
    // The count is copied out and the lock released before the deletion; otherwise Hold would
    // unlock a mutex that had been deleted with the movie.
    int left;
    {
        Hold hold(mLock);
        left = --mRefCount;
    }
    if (left > 0)
        return;
    QEVideoShaderNode::TableRemove(FileName(), this);
    delete this;
}

bool QEVideoShaderMovie::CreateQuenfelPixmap(void* pixels)
{
    // The record is kept between calls, so a second call reuses it and only sets up the pixels
    // anew.
    if (mPixmap == nullptr) {
        mPixmap = new (std::nothrow) QR_pixMap{};
        if (mPixmap == nullptr)
            return false;
    }
    mPixmap->bounds = QR_Rect{0, 0, static_cast<float>(mWidth), static_cast<float>(mHeight)};
    mPixmap->flags = QR_PIXMAP_COLOR;
    if (pixels == nullptr) {
        mExternalBuffer = 0;
        return QR_pixMap_createPixMap(nullptr, mPixmap, 0) == 0 && mPixmap->pixelData != nullptr;
    }
    // A source's memory is described as four one-byte components per pixel without row padding: a
    // width of 256 gives 1024 bytes per row. The source must supply at least rowBytes times
    // height, since the fill below writes all of it.
    mPixmap->compCount = 4;
    mPixmap->compSize = 1;
    mPixmap->chunkSize = 4;
    mPixmap->rowBytes = static_cast<int32_t>(mWidth * 4);
    mPixmap->sourceGamma = 1.0f;
    mPixmap->pixelData = pixels;
    // The size_t comes first so that the product is not computed in 32 bits where size_t is wider.
    std::memset(pixels, 128, size_t(mWidth) * 4 * mHeight);
    mExternalBuffer = 1;
    return true;
}

bool QEVideoShaderMovie::DestroyQuenfelPixmap()
{
    if (mPixmap == nullptr)
        return true;
    // mExternalBuffer records who allocated the pixels; freeing a source's memory here would
    // release something the renderer did not allocate.
    if (mExternalBuffer != 0)
        mPixmap->pixelData = nullptr;
    else if (mPixmap->pixelData != nullptr)
        QR_pixMap_destroyPixMap(mPixmap);
    mPixmap->pixelData = nullptr;
    return true;
}

bool QEVideoShaderMovie::CheckFrame(int frame, bool loop)
{
    if (frame < 0)
        return false;
    // Every shading point of a render frame asks for the same frame, so only the first one pays
    // for the decoding.
    if (frame == mCurrentFrame)
        return true;
    int target = frame;
    if (frame >= mFrameCount) {
        if (!loop || mFrameCount <= 0)
            return false;
        // The result lies in 1 .. mFrameCount: with 100 frames, frame 250 becomes 250 % 100 + 1 =
        // 51.
        target = frame % mFrameCount + 1;
    }
    if (!GotoFrame(target))
        return false;
    // The requested number is stored, not the wrapped one, so that the comparison above succeeds
    // on the next point. After a failed GotoFrame the old number stays.
    mCurrentFrame = frame;
    return true;
}

QR_rgbColor QEVideoShaderMovie::ShaderNode(QR_World* world, SMP_node* node, int)
{
    const QR_rgbColor white{1, 1, 1};
    // Held through the sampling as well, because another thread asking for a different frame would
    // overwrite the pixels being read.
    Hold hold(mLock);
    if (mValid == 0 || mPixmap == nullptr || mPixmap->pixelData == nullptr)
        return white;
    if (world->host.movieFPS != nullptr) {
        // No current scene answers 0: a rate below 1 counts as the opening rate.
        const float fps = world->host.movieFPS();
        // Must be set before CheckFrame, since frame numbers are turned into movie time with this
        // rate. Fractions are cut off: 23.976 counts as 23.
        mFrameRate = std::isfinite(fps) && fps >= 1 && fps < 1.0e6f ? static_cast<int>(fps) : 30;
    }
    const float loopValue = Constant(node, kLoopMovie, 1);
    const bool loop = std::isnan(loopValue) || loopValue != 0;
    if (!CheckFrame(FrameOf(world, node), loop))
        return white;

    double sU, sV, oU, oV;
    if (Constant(node, kAutoFit, 0) > 0 && mWidth >= 2 && mHeight >= 2) {
        const QR_Rect& out = world->rasterBounds;
        const double h = static_cast<double>(out.ymax) - out.ymin;
        const double A = h != 0 ? (static_cast<double>(out.xmax) - out.xmin) / h : 1;
        // A is the output's aspect ratio and M the movie's. With a square output (A = 1) and a 2:1
        // movie (M = 2), sU = 1, sV = 0.5 and oV = -0.25, so v = (t - 0.25) / 0.5 runs from 0 to 1
        // between t = 0.25 and 0.75: the movie fills the middle half.
        const double M = static_cast<double>(mWidth) / mHeight;
        if (A <= M) {
            sU = A > 1 ? A : 1;
            sV = A > 1 ? A / M : 1 / M;
        } else {
            sU = A > 1 ? M : M / A;
            sV = A > 1 ? 1 : 1 / A;
        }
        oU = (sU - 1) / 2;
        oV = (sV - 1) / 2;
    } else {
        sU = SMP_floatInput(world, node, kUScale);
        sV = SMP_floatInput(world, node, kVScale);
        // Negated so that a positive offset moves the picture toward larger s: at scale 1 an
        // offset of 0.25 puts u = 0 at s = 0.25.
        oU = -static_cast<double>(SMP_floatInput(world, node, kUOffset));
        oV = -static_cast<double>(SMP_floatInput(world, node, kVOffset));
    }
    // Written as a negated comparison so that NaN is caught along with zero, negative and tiny
    // scales, all of which would spoil the divisions below.
    if (!(sU >= 0.001))
        sU = 1;
    if (!(sV >= 0.001))
        sV = 1;

    const QR_ShadingGlobals& g = world->privateGlobals.globals;
    double u, v;
    // Menu value 2 swaps the axes and reverses both: at scale 1 without offsets, s = 0.2 and t =
    // 0.7 give u = 0.3 and v = 0.8. Each scale and offset stays with its surface axis.
    if (Whole(Constant(node, kTextureCoords, 1), 1) == 2) {
        u = (1 - g.t + oV) / sV;
        v = (1 - g.s + oU) / sU;
    } else {
        u = (g.s + oU) / sU;
        v = (g.t + oV) / sV;
    }
    // Value 3 stretches the edge pixels outward and 4 repeats the picture. Other values leave u
    // and v alone, so points outside the picture get the background.
    const float mapped = Constant(node, kImageMapped, 4);
    if (mapped == 3) {
        u = std::clamp(u, 0.0, 1.0);
        v = std::clamp(v, 0.0, 1.0);
    } else if (mapped == 4) {
        u = Tile(u, Whole(Constant(node, kMirrorU, 0), 0) != 0);
        v = Tile(v, Whole(Constant(node, kMirrorV, 0), 0) != 0);
    }
    QR_rgbColor colour;
    // The negated form also sends NaN coordinates to the background.
    if (!(u >= 0 && u <= 1 && v >= 0 && v <= 1)) {
        colour = SMP_colorInput(world, node, kBackground);
    } else {
        const double fs = world->privateGlobals.imageScale[0], ft = world->privateGlobals.imageScale[1];
        const double W = static_cast<double>(mPixmap->bounds.xmax),
                     H = static_cast<double>(mPixmap->bounds.ymax);
        // The sample region starts half a footprint before the point, held inside the picture.
        const double s0 = std::clamp(u - g.ds / 2, 0.0, 1.0);
        const double t0 = std::clamp(v - g.dt / 2, 0.0, 1.0);
        // The footprint in pixels, at least 1: with W = 257, ds = 1/64, fs = 1 and sU = 1 it is
        // 256 / 64 = 4.
        const double wU = std::max(1.0, fs * std::fabs((W - 1) * g.ds) / sU);
        const double wV = std::max(1.0, ft * std::fabs((H - 1) * g.dt) / sV);
        float alpha = 1;
        colour = {0, 0, 0};
        QR_pixMap_sampleRegion(
            &colour, &alpha, static_cast<float>(s0), static_cast<float>(t0), static_cast<float>(wU),
            static_cast<float>(wV), static_cast<float>(sU), static_cast<float>(sV), 1, 1, mPixmap,
            QR_point2{static_cast<float>(fs), static_cast<float>(ft)}, 1, world->textureCache);
        const double gamma = world->exposure.gamma;
        if (gamma != 1)  // c^1 is c
            colour = {static_cast<float>(QR_pixMap_gammaPower(colour.r, gamma)),
                      static_cast<float>(QR_pixMap_gammaPower(colour.g, gamma)),
                      static_cast<float>(QR_pixMap_gammaPower(colour.b, gamma))};
        if (alpha < 0.99f && mapped == 2)  // uncovered parts show the background
            colour = mixColor(SMP_colorInput(world, node, kBackground), colour, alpha);
    }
    // Texture_Strength is read as a stored constant, so a link on it has no effect here. The early
    // returns above skip this mix.
    return mixColor(white, colour, Constant(node, kTextureStrength, 1));
}
