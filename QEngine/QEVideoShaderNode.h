// The movie texture node: QEVideoShaderNode holds a movie file's path in "Video_Source" and one
// counted reference to the shared QEVideoShaderMovie of that path; the renderer evaluates it by
// finding the movie through a process-wide table keyed by the exact path text and sampling the
// frame of the current render frame. A movie is one open file (its decoding is a source's:
// QEVideoShaderFFmpegMovie) whose lock serialises frame changes, look-ups and count changes.
#pragma once

#include "Base/BMutex.h"
#include "Base/BString.h"
#include "PlatformBasics/PB_Core/PB_HashMap.h"
#include "QEngine/QEQuenfelShaderNode.h"
#include "raytrace/QR_PixMap.h"

#include <atomic>
#include <cstdint>
#include <shared_mutex>

class QEVideoShaderMovie;
class XMLStringRes;

class QEVideoShaderNode : public QEQuenfelShaderNode {
public:
    // The fifteen inputs of kind "movie"; no movie until UpdateKorvuMaterial.
    explicit QEVideoShaderNode(XMLStringRes* stringTable);
    // Gives back the held movie's reference.
    ~QEVideoShaderNode() override;
    static QEQuenfelShaderNode* Create(XMLStringRes* stringTable);
    QEQuenfelShaderNode* Clone() override;
    QEQuenfelInput* ImageSourceInput() override;
    // Binds the node to the movie of its "Video_Source": an empty path releases the held movie, a
    // path equal to the held movie's name ignoring case keeps it, another one opens or finds it.
    void UpdateKorvuMaterial() override;

    // The renderer evaluator: black without a movie for the node's path, else the movie's look-up.
    static QR_rgbColor ShaderNode(QR_World* world, SMP_node* node, int output);
    // Opens and enters the movie of a renderer node before a render.
    static void Touch(SMP_node* node);

    QEVideoShaderMovie* Movie() const { return mMovie; }

    // The movie of an exact path: the latest one found, then the table, else opened, entered and
    // given one reference that is never released. Null for an empty path or no file.
    static QEVideoShaderMovie* FindMovie(const char* path);
    // Table access for the movies themselves and for tests; each takes the table lock.
    static QEVideoShaderMovie* TableLookup(const char* path);
    static void TableRemove(const char* path, QEVideoShaderMovie* movie);
    static int TableCount();

    // Keys are the movies' file names (copied by the map); the map holds no reference.
    static pb::StringHashMap smMovieTable;
    static std::shared_mutex smMovieTableLock;
    static std::atomic<QEVideoShaderMovie*> smLastMovie;

private:
    // Enters `movie` under its own file name, or gives the movie another thread entered first for
    // the same key (then `movie` is destroyed); the movie used without an entry when the table cannot
    // grow.
    static QEVideoShaderMovie* Enter(QEVideoShaderMovie* movie, bool useExisting);

    QEVideoShaderMovie* mMovie;  // one counted reference while set
};

class QEVideoShaderMovie {
public:
    // Opens the movie file at `path` with the FFmpeg source; null when no file is there. The
    // movie may be invalid; its count is 0 and it is in no table.
    static QEVideoShaderMovie* Create(const char* path);

    QEVideoShaderMovie(const QEVideoShaderMovie&) = delete;
    QEVideoShaderMovie& operator=(const QEVideoShaderMovie&) = delete;
    virtual ~QEVideoShaderMovie();

    // The texture look-up for one shading point, under the movie's lock.
    virtual QR_rgbColor ShaderNode(QR_World* world, SMP_node* node, int output);
    virtual const char* FileName() const { return mFileName.c_str(); }
    virtual bool Valid() const { return mValid != 0; }
    // The pixmap of width x height: over `pixels` (the source's memory, filled with byte 128) or,
    // for null, over memory the renderer allocates. False without memory.
    virtual bool CreateQuenfelPixmap(void* pixels);
    // Releases (or, for a source's memory, detaches) the pixel memory; the record stays.
    virtual bool DestroyQuenfelPixmap();
    // Brings the pixmap to `frame` (counted from 1; past the end wraps with `loop`): true when it
    // holds that frame now. Called with the lock held.
    virtual bool CheckFrame(int frame, bool loop);
    // Puts picture n, at (n - 1) / frame rate seconds, into the pixmap; the lock is held.
    virtual bool GotoFrame(int n) = 0;

    void Increment();
    // At 0 or below the movie leaves the table and destroys itself.
    void Decrement();

    int RefCount() const { return mRefCount; }
    int FrameCount() const { return mFrameCount; }
    int FrameRate() const { return mFrameRate; }
    int CurrentFrame() const { return mCurrentFrame; }
    uint32_t Width() const { return mWidth; }
    uint32_t Height() const { return mHeight; }
    QR_pixMap* Pixmap() const { return mPixmap; }

protected:
    explicit QEVideoShaderMovie(const char* path);

    QR_pixMap* mPixmap;  // owns the record; the pixels unless mExternalBuffer
    uint32_t mWidth;
    uint32_t mHeight;
    uint8_t mExternalBuffer;
    int32_t mFrameCount;
    uint8_t mValid;
    int32_t mRefCount;
    int32_t mFrameRate;  // frames per second turning frame numbers into movie time
    BMutex* mLock;       // owns
    BString mFileName;
    int32_t mCurrentFrame;
};
