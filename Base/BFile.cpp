/*
 * Turns a byte stream into words, numbers and lines by pulling single characters through the
 * virtual getc. BFile refills the shared buffer with fread and BZFile with gzread, so the parsing
 * code is written once and serves both. A character is taken from the push-back slot first, then
 * from the buffer, then from the stream; position calls correct for the bytes read ahead but not
 * yet taken. Writes bypass that buffer, and their first failure is kept until the next open, so
 * Close can report a write that failed long before it.
 */
#include "Base/BFile.h"

#include "Base/BEvalSpecialFunctions.h"
#include "Base/BKorvuPath.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <locale.h>
#include <mutex>
#include <stdlib.h>
#include <vector>

namespace {

const char kBFileSrc[] = "Base/BFile";
const int kNumberLimit = 2047;  // characters mNumberBuffer holds before its terminator

// Created once, even when several threads ask together, and kept for the life of the process. Null
// if newlocale fails; callers then fall back to the current locale.
locale_t CLocale()
{
    static locale_t c = nullptr;
    static std::once_flag once;
    std::call_once(once, [] { c = newlocale(LC_ALL_MASK, "C", nullptr); });
    return c;
}

// Switches the calling thread to the "C" locale for its lifetime.
class CLocaleScope {
public:
    // uselocale changes only the calling thread, so formatting here does not disturb number output
    // on other threads. A null mPrevious means that nothing was switched and nothing is restored.
    CLocaleScope() : mPrevious(CLocale() ? uselocale(CLocale()) : nullptr) {}
    ~CLocaleScope()
    {
        if (mPrevious)
            uselocale(mPrevious);
    }

private:
    locale_t mPrevious;
};

// A fixed ASCII set, independent of the locale. The -1 that getc gives at the end is not in it, so
// loops that skip white space stop there.
bool IsSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(int c)
{
    return c >= '0' && c <= '9';
}

// The mode text for the open flags: "rb", "ab" or "wb", "t" for text mode.
void ModeFor(BFile::BFileOpenFlags flags, char mode[4])
{
    mode[0] = 'r';
    mode[1] = 'b';
    mode[2] = '\0';
    // Write alone gives "ab" and write with create gives "wb"; the second test must follow the
    // first because it overrides the 'a'.
    if (flags & BFile::kBFileWrite)
        mode[0] = 'a';
    if ((flags & BFile::kBFileWrite) && (flags & BFile::kBFileCreate))
        mode[0] = 'w';
    if (flags & BFile::kBFileText)
        mode[1] = 't';
}

}  // namespace

bool BFile::msUseCompression = false;

// ==== opening and closing =======================================================================

BFile::BFile()
    : mIsOpen(false),
      mLastWasCR(false),
      mDeliverLastLine(false),
      mPushBack(-1),
      mBufferPos(-1),
      mBufferCount(0),
      mFile(nullptr),
      mWriteError(0),
      mEncoding(0)
{
    mNumberBuffer[0] = '\0';
    mName[0] = '\0';
    mMode[0] = '\0';
}

BFile::BFile(const char* path, const char* mode) : BFile()
{
    if (!path || !mode)
        return;
    mFile = std::fopen(path, mode);
    if (mFile)
        SetOpened(path, mode);
}

// For a BZFile the derived destructor has already closed the stream and cleared mIsOpen, so this
// Close returns early and does not touch the null mFile.
BFile::~BFile()
{
    BFile::Close();
}

void BFile::SetOpened(const char* path, const char* mode)
{
    mIsOpen = true;
    // strncpy leaves no terminator when the text fills its limit, hence the explicit NUL; a longer
    // path is cut in mName only, the stream is already open.
    std::strncpy(mName, path, sizeof mName - 1);
    mName[sizeof mName - 1] = '\0';
    std::strncpy(mMode, mode, sizeof mMode - 1);
    mMode[sizeof mMode - 1] = '\0';
    EmptyBuffer();
    mPushBack = -1;
    // An error kept from the previous file ends here; until this point Close goes on reporting it.
    mWriteError = 0;
    mWriteErrorCall = "write";
}

bool BFile::Close()
{
    mLastWasCR = false;
    EmptyBuffer();
    if (!mIsOpen)
        return ClosedResult();
    mIsOpen = false;
    // The last buffered bytes are written before the close, so a failed close is told as one. A
    // write whose buffer failed to reach the file (this flush's too) may leave only the stream's
    // error flag: the close after it may well succeed.
    if (mMode[0] != 'r') {
        const bool flushed = std::fflush(mFile) == 0;
        if (!flushed || std::ferror(mFile))
            NoteWriteError(errno);
    }
    if (std::fclose(mFile) != 0)
        NoteWriteError(errno, "close");
    mFile = nullptr;
    return ClosedResult();
}

BFile* BFile::OpenFile(const char* path, BFileOpenFlags flags, bool compress)
{
    if (!path)
        return nullptr;
    BKorvuPath kp(path, BPath::kPosixPath);
    char mode[4];
    ModeFor(flags, mode);
    bool writing = (flags & (kBFileWrite | kBFileCreate)) != 0;
    BFile* file;
    if (!compress && writing) {
        file = new BFile(kp.GetResolvedPath().c_str(), mode);
    } else {
        file = new BZFile(kp.GetResolvedPath().c_str(), mode);
    }
    // A constructor cannot return a failure, so the open state is asked afterwards. On success the
    // caller owns the object and must delete it.
    if (!file->IsOpen()) {
        delete file;
        return nullptr;
    }
    return file;
}

// ==== characters ================================================================================

int BFile::TakeBuffered()
{
    // -2 stands apart from the byte values 0..255 and from the -1 of the end of the file.
    if (mBufferPos < 0)
        return -2;
    int c = mBuffer[mBufferPos++];
    // Marking the buffer empty as soon as its last byte is handed out keeps one rule: mBufferPos
    // is either -1 or the index of a valid unread byte.
    if (mBufferPos >= mBufferCount)
        EmptyBuffer();
    return c;
}

int BFile::getc()
{
    if (mPushBack != -1) {
        int c = mPushBack;
        mPushBack = -1;
        return c;
    }
    if (!mIsOpen)
        return -1;
    int c = TakeBuffered();
    if (c != -2)
        return c;
    size_t n = std::fread(mBuffer, 1, sizeof mBuffer, mFile);
    // A read error and the end of the file look the same to callers: both give -1.
    if (n == 0)
        return -1;
    mBufferCount = static_cast<int>(n);
    mBufferPos = 0;
    return TakeBuffered();
}

bool BFile::ungetc(int c)
{
    // Refusing -1 lets the parsers hand back whatever getc gave them without first testing for the
    // end of the file.
    if (c == -1 || !IsOpen())
        return false;
    if (mPushBack != -1) {
        PB_CallAssert_(kBFileSrc, __LINE__);
        return false;
    }
    mPushBack = c & 0xFF;
    return true;
}

bool BFile::getspaces()
{
    if (!IsOpen())
        return false;
    int c = getc();
    while (IsSpace(c))
        c = getc();
    ungetc(c);
    return true;
}

// ==== tokens ====================================================================================

bool BFile::getword(char* buf, int len)
{
    if (!buf || !IsOpen()) {
        PB_ASSERT(buf != nullptr, kBFileSrc);
        if (buf && len > 0)
            buf[0] = '\0';
        return false;
    }
    getspaces();
    if (len <= 1) {
        if (len == 1)
            buf[0] = '\0';
        return false;
    }
    int n = 0;
    bool quoted = false;
    while (n < len - 1) {
        int c = getc();
        if (c == -1)
            break;
        if (n == 0 && c == '"') {
            // The quotes are stored along with the text and removed at the end. While quoted is
            // set, white space belongs to the word; the closing quote only makes white space a
            // separator again.
            quoted = true;
        } else if (quoted && c == '"') {
            quoted = false;
        } else if (!quoted && IsSpace(c)) {
            ungetc(c);
            break;
        }
        buf[n++] = static_cast<char>(c);
    }
    buf[n] = '\0';
    // For "a b" with its quotes n is 5: three characters move down and the terminator goes to
    // index 3. A lone quote, n = 1, is left as it is.
    if (buf[0] == '"' && n > 1) {
        std::memmove(buf, buf + 1, static_cast<size_t>(n - 2));
        buf[n - 2] = '\0';
    }
    return n > 0;
}

bool BFile::getlong(long* out)
{
    if (!IsOpen())
        return false;
    getspaces();
    int n = 0;
    while (n < kNumberLimit) {
        int c = getc();
        if ((c == '-' && n == 0) || IsDigit(c)) {
            mNumberBuffer[n++] = static_cast<char>(c);
        } else {
            ungetc(c);
            break;
        }
    }
    mNumberBuffer[n] = '\0';
    if (n == 0)
        return false;
    // strtol saturates at the limits of long, so a run of too many digits gives the largest or
    // smallest value and still counts as read.
    long v = std::strtol(mNumberBuffer, nullptr, 10);
    if (out)
        *out = v;
    return true;
}

bool BFile::getint(int* out)
{
    long v;
    if (!getlong(&v))
        return false;
    // Where long is wider than int, 3000000000 becomes 2147483647 instead of wrapping to a
    // negative number.
    if (v > INT_MAX)
        v = INT_MAX;
    if (v < INT_MIN)
        v = INT_MIN;
    if (out)
        *out = static_cast<int>(v);
    return true;
}

bool BFile::getdouble(double* out)
{
    if (!IsOpen())
        return false;
    getspaces();
    int n = 0;
    bool point = false, exponent = false;
    while (n < kNumberLimit) {
        int c = getc();
        if (IsDigit(c)) {
            mNumberBuffer[n++] = static_cast<char>(c);
        } else if (c == '.' && !point) {
            // Only one point is accepted: "1.2.3" yields 1.2 and leaves ".3" for the next read.
            point = true;
            mNumberBuffer[n++] = '.';
        } else if (c == '-' && n == 0) {
            mNumberBuffer[n++] = '-';
        } else if ((c == 'e' || c == 'E') && !exponent) {
            exponent = true;
            mNumberBuffer[n++] = static_cast<char>(c);
            // The sign of the exponent is taken here because the loop accepts '-' only as the
            // first character. In "1.5e-3" the '-' is stored at once; in "1e5" the '5' is pushed
            // back and read again as a digit.
            int sign = getc();
            if ((sign == '+' || sign == '-') && n < kNumberLimit) {
                mNumberBuffer[n++] = static_cast<char>(sign);
            } else {
                ungetc(sign);
            }
        } else {
            ungetc(c);
            break;
        }
    }
    mNumberBuffer[n] = '\0';
    if (n == 0)
        return false;
    double v = CLocale() ? strtod_l(mNumberBuffer, nullptr, CLocale()) : std::strtod(mNumberBuffer, nullptr);
    if (out)
        *out = v;
    return true;
}

bool BFile::getfloat(float* out)
{
    double v;
    if (!getdouble(&v))
        return false;
    if (out)
        *out = static_cast<float>(v);
    return true;
}

// ==== lines =====================================================================================

int BFile::gets(char* buf, int len)
{
    if (!buf || len < 2 || !IsOpen()) {
        PB_ASSERT(buf != nullptr, kBFileSrc);
        if (buf && len > 0)
            buf[0] = '\0';
        return 0;
    }
    int n = 0;
    while (n < len - 1) {
        int c = getc();
        if (c == -1)
            break;
        buf[n++] = static_cast<char>(c);
        // A NUL is stored and counted before it ends the line, so the returned count can be one
        // more than strlen of the buffer.
        if (c == '\0' || c == '\n')
            break;
        if (c == '\r') {
            int next = getc();
            if (next == '\n') {
                // Without room for the LF it is taken all the same: the line end is complete.
                if (n < len - 1)
                    buf[n++] = '\n';
            } else {
                // A CR alone has ended the line, so the character after it belongs to the next
                // one.
                ungetc(next);
            }
            break;
        }
    }
    buf[n] = '\0';
    return n;
}

int BFile::readUntilEOL(char* buf, int len, bool stripQuotes)
{
    if (!buf || len <= 0 || !IsOpen()) {
        PB_ASSERT(buf != nullptr && len > 0, kBFileSrc);
        if (buf && len > 0)
            buf[0] = '\0';
        return 0;
    }
    int c = getc();
    // Line ends are not skipped here: on a blank line the loop stops at its CR or LF, and the call
    // returns 0 without swallowing the following line.
    while (c != '\r' && c != '\n' && IsSpace(c))
        c = getc();
    ungetc(c);
    int n = gets(buf, len);
    while (n > 0 && (buf[n - 1] == '\t' || buf[n - 1] == '\n' || buf[n - 1] == '\r' || buf[n - 1] == ' ')) {
        --n;
    }
    buf[n] = '\0';
    // Trailing blanks are gone before this test, so a closing quote is the last character, while
    // blanks inside the quotes survive. The move takes n characters after the closing quote is
    // dropped, which includes the terminator.
    if (stripQuotes && n > 0 && buf[0] == '"') {
        if (n > 1 && buf[n - 1] == '"')
            buf[--n] = '\0';
        std::memmove(buf, buf + 1, static_cast<size_t>(n));
        --n;
    }
    if (n == 0)
        return 0;
    EvalSpecialFunctions(buf, len);
    // The evaluator may change the length of the text, so n no longer holds and the length is
    // measured again.
    return static_cast<int>(std::strlen(buf));
}

bool BFile::bfgets(char* buf, int len)
{
    if (!buf || len <= 0) {
        PB_ASSERT(buf != nullptr && len > 0, kBFileSrc);
        return false;
    }
    buf[0] = '\0';
    if (!IsOpen())
        return false;
    int n = 0;
    for (;;) {
        // A line too long for the buffer is returned in pieces: this piece has no newline, and the
        // next call goes on with the rest.
        if (n >= len - 1) {
            buf[len - 1] = '\0';
            return true;
        }
        // Buffered bytes are taken directly; getc (virtual) refills the buffer.
        int c = mPushBack == -1 && mBufferPos >= 0 ? TakeBuffered() : getc();
        if (c == -1) {
            buf[n] = '\0';
            return mDeliverLastLine && n > 0;
        }
        // A CR ends its line at once, without looking ahead; the LF of a CR LF pair is dropped
        // here, often in the following call, which is why the flag is a member.
        if (c == '\n' && mLastWasCR) {
            mLastWasCR = false;
            continue;
        }
        if (c == '\r' || c == '\n') {
            mLastWasCR = c == '\r';
            // With "a", a backslash, CR LF, "b" and LF, the CR turns the text into "a" and two
            // spaces, the LF is skipped through mLastWasCR, and "b" completes the joined line.
            if (n > 0 && buf[n - 1] == '\\') {
                // A continued line: the backslash and the line end become two spaces; the joined line
                // ends at its own line end.
                buf[n - 1] = ' ';
                buf[n++] = ' ';
                continue;
            }
            buf[n++] = '\n';
            buf[n] = '\0';
            return true;
        }
        mLastWasCR = false;
        buf[n++] = static_cast<char>(c);
    }
}

// ==== writing and position ======================================================================

bool BFile::printf(const char* format, ...)
{
    if (!IsOpen() || !format)
        return false;
    CLocaleScope c;
    va_list args;
    va_start(args, format);
    const int n = std::vfprintf(mFile, format, args);
    // errno is saved straight after the write, before later calls can change it.
    const int error = errno;
    va_end(args);
    // A flush inside the call that failed sets the error flag, yet the call may count its
    // characters as written.
    if (n < 0 || std::ferror(mFile))
        NoteWriteError(error);
    // The test covers earlier writes too: after one failure each later call returns false, even if
    // its own text was written.
    return mWriteError == 0;
}

long BFile::tell()
{
    if (!IsOpen())
        return -1;
    // The stream stands at the end of the read-ahead. With a 100-byte file in the buffer and 10
    // bytes taken, 100 - 90 gives 10.
    long pos = std::ftell(mFile);
    return pos < 0 ? pos : pos - UnreadCount();
}

long BFile::size()
{
    if (!IsOpen())
        return -1;
    long pos = std::ftell(mFile);
    if (pos < 0 || std::fseek(mFile, 0, SEEK_END) != 0)
        return -1;
    long end = std::ftell(mFile);
    // Going back to the old position keeps the buffer valid, since its bytes end exactly there.
    std::fseek(mFile, pos, SEEK_SET);
    return end;
}

long BFile::seek(long offset, int whence)
{
    if (!IsOpen())
        return -1;
    // A relative seek counts from the next unread character, not from the read-ahead.
    if (whence == SEEK_CUR)
        offset -= UnreadCount();
    // Dropped only after UnreadCount was used above. With 10 of 100 buffered bytes taken, a
    // relative seek of 5 becomes -85 from 100 and lands on 15.
    EmptyBuffer();
    return std::fseek(mFile, offset, whence) == 0 ? 0 : -1;
}

int BFile::rewind()
{
    if (!IsOpen())
        return 0;
    return seek(0, SEEK_SET) == 0;
}

// ==== compressed files ==========================================================================

BZFile::BZFile() : mGzFile(nullptr) {}

BZFile::BZFile(const char* path, const char* mode) : BZFile()
{
    Open(path, mode);
}

BZFile::~BZFile()
{
    BZFile::Close();
}

bool BZFile::Open(const char* path, const char* mode)
{
    if (!path || !mode)
        return false;
    // Releases a stream that is still open before mGzFile is overwritten.
    Close();
    BKorvuPath kp(path, BPath::kPosixPath);
    mGzFile = gzopen(kp.GetResolvedPath().c_str(), mode);
    if (!mGzFile)
        return false;
    // zlib accepts a buffer size only before the first read or write on the stream.
    gzbuffer(mGzFile, 65536);
    SetOpened(path, mode);
    return true;
}

bool BZFile::Close()
{
    mLastWasCR = false;
    EmptyBuffer();
    if (!mIsOpen)
        return ClosedResult();
    mIsOpen = false;
    // A failed gzwrite is kept in the stream's state, which gzclose does not report.
    int state = Z_OK;
    // gzerror must come before gzclose, which frees the state it reads. Z_ERRNO means that errno
    // holds the cause; other zlib codes have no errno and are kept as EIO.
    if (mMode[0] != 'r')
        gzerror(mGzFile, &state);
    if (state != Z_OK)
        NoteWriteError(state == Z_ERRNO ? errno : EIO);
    const int closed = gzclose(mGzFile);
    if (closed != Z_OK)
        NoteWriteError(closed == Z_ERRNO ? errno : EIO, "close");
    mGzFile = nullptr;
    return ClosedResult();
}

// The inherited parsers reach the gzip data through this override; mFile stays null in a BZFile.
int BZFile::getc()
{
    if (mPushBack != -1) {
        int c = mPushBack;
        mPushBack = -1;
        return c;
    }
    if (!mIsOpen)
        return -1;
    int c = TakeBuffered();
    if (c != -2)
        return c;
    int n = gzread(mGzFile, mBuffer, sizeof mBuffer);
    if (n <= 0)
        return -1;
    mBufferCount = n;
    mBufferPos = 0;
    return TakeBuffered();
}

bool BZFile::bfgets(char* buf, int len)
{
    return BFile::bfgets(buf, len);
}

bool BZFile::printf(const char* format, ...)
{
    if (!IsOpen() || !format)
        return false;
    CLocaleScope c;
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    // The first pass only measures. It uses up its argument list, so it works on a copy and leaves
    // args for the second pass.
    int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (n < 0) {
        va_end(args);
        return false;
    }
    std::vector<char> text(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    // gzwrite returns 0 on failure, which differs from n because an empty text is not sent. The
    // terminator in the vector is not written.
    if (n != 0 && gzwrite(mGzFile, text.data(), static_cast<unsigned>(n)) != n)
        NoteWriteError(errno);
    return mWriteError == 0;
}

long BZFile::tell()
{
    if (!IsOpen())
        return 0;
    // gztell counts uncompressed bytes, the same unit as the read-ahead, so the two can be
    // subtracted.
    long pos = static_cast<long>(gztell(mGzFile));
    return pos < 0 ? pos : pos - UnreadCount();
}

long BZFile::size()
{
    // The result moves with the position: 1 before anything is read, 101 after 100 bytes.
    return tell() + 1;
}

long BZFile::seek(long offset, int whence)
{
    if (!IsOpen())
        return 0;
    if (whence == SEEK_CUR)
        offset -= UnreadCount();
    EmptyBuffer();
    // Success gives the new uncompressed offset, not the 0 of BFile::seek; -1 means failure in
    // both. zlib does not support SEEK_END here.
    return static_cast<long>(gzseek(mGzFile, static_cast<z_off_t>(offset), whence));
}

int BZFile::rewind()
{
    if (!IsOpen())
        return 0;
    // For offset 0 the new position is itself 0, so the same comparison as in BFile::rewind
    // detects success.
    return seek(0, SEEK_SET) == 0;
}
