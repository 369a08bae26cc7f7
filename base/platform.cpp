// Buffered files, console, date text and full-disk test over POSIX stdio,
// and POSIX pread() for the files read through a window.
#include "base/platform.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace tavrek {

FILE* pconsole = stderr;
static constexpr size_t IOBUFSIZE = 1 << 16;
// The output's blocks: the whole buffer every file has, so that a write
// carries 64 KiB (each write of a file costs the system a fixed amount over
// its bytes, an update of the file's times among it). Once a file has had
// BIGFROM bytes, its buffer is made BIGBUFSIZE, so that the many writes of
// a large output carry four times as much (a run that writes 112 MB took a
// fifth less time); a small one is written as before.
static constexpr size_t OUTBUFSIZE = IOBUFSIZE, BIGBUFSIZE = 4 * IOBUFSIZE;
static constexpr long BIGFROM = 1L << 20;
static int lasterrno = 0;
// The reason the last open of a file for reading failed, when it is not
// the system's own error: something that is not a regular file.
static const char* notregular = nullptr;
static int closestream(pfile* f);

// The read position of a file read through its window.
static long ppos(const pfile* f) { return f->winpos + (f->rp - f->winbase); }

// An empty window at `pos`: the next read fills the window from the file,
// from `pos` on.
static void emptywindow(pfile* f, long pos) {
    f->winbase = f->rp = f->rend = (unsigned char*)f->iobuf;
    f->winpos = pos;
    f->fillfrom = pos;
    f->heldlen = 0;
}

// Where the window read after a seek out of the old one begins: on a 4 KB
// boundary, at or before `pos` and less than a buffer before it. A seek
// back to a place before the one the previous seek back went to is taken
// for a reader that goes backwards through the file and reads on from each
// place up to where it came from: the pages in the default order, the
// search for the postamble. When that place is less than a buffer before,
// the window ends there: it holds the stretch the reader still has to come
// to. When it is further, the window begins at the place, and no fill of
// the stretch reads beyond where the reader came from (`stopat`): hardly a
// byte is read twice either way. Any other seek reads on from its place, as
// a forward reader does.
static long windowstart(pfile* f, long pos) {
    const long size = (long)IOBUFSIZE;
    long upto = (f->lastseek + 4095) & ~4095L;
    if (f->lastseek > pos && upto - size <= pos) return upto - size > 0 ? upto - size : 0;
    if (f->lastseek > pos) f->stopat = upto;
    return pos & ~4095L;
}

// Moves the read position of a file read through its window, which stays
// as it is when the position lies within it. A seek back begins a stretch
// (lastseek); a seek forward, such as a reader passing over bytes, stays
// within the stretch it is in.
static void setpos(pfile* f, long pos) {
    if (f->mem) {
        // The window is the whole image; a position past its end gets an
        // empty window of its own there, where every read finds the end.
        bool inside = pos <= f->memlen;
        f->rend = f->mem + f->memlen;
        f->winbase = inside ? f->mem : f->rend;
        f->winpos = inside ? 0 : pos;
        f->rp = inside ? f->mem + pos : f->rend;
        return;
    }
    bool back = pos < ppos(f);
    long k = pos - f->winpos;
    if (k >= 0 && k <= f->rend - f->winbase) {
        f->rp = f->winbase + k;
    } else {
        if (back || pos >= f->stopat) f->stopat = -1;
        long from = windowstart(f, pos);
        long heldpos = f->winpos, heldlen = f->rend - f->winbase;
        emptywindow(f, pos);
        f->fillfrom = from;
        f->heldpos = heldpos;
        f->heldlen = heldlen;
    }
    if (back) f->lastseek = pos;
}

// Reads up to n bytes at file position `pos` with as many reads as it takes;
// the count read, short at the end of the file or on an error.
static long readat(pfile* f, void* buf, long n, long pos) {
    long got = 0;
    while (got < n) {
        ssize_t k = ::pread(f->fd, (char*)buf + got, (size_t)(n - got), (off_t)(pos + got));
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) break;
        got += k;
    }
    f->fetched += got;
    return got;
}

// Reads `want` bytes at `start` into the window's buffer; the count read.
// A window left by a seek back whose bytes follow `start` within the
// stretch is kept, moved up in the buffer, and only the bytes before it
// are read: the pages in the default order then read no byte twice.
static long fillat(pfile* f, long start, long want) {
    long gap = f->heldpos - start;
    if (f->heldlen > 0 && gap > 0 && gap < want) {
        long keep = f->heldlen < want - gap ? f->heldlen : want - gap;
        memmove(f->iobuf + gap, f->iobuf, (size_t)keep);
        f->heldlen = 0;
        if (readat(f, f->iobuf, gap, start) == gap) return gap + keep;
    }
    f->heldlen = 0;
    return readat(f, f->iobuf, want, start);
}

// Fills the window of a windowed file from the read position on; false at
// the end of the file. A window used up is followed by the next stretch of
// the file; after a seek out of the window the new one begins where the
// seek placed it (windowstart). At or past the end there is nothing to read.
static bool refill(pfile* f) {
    long pos = ppos(f);
    if (pos >= f->end) {
        emptywindow(f, pos);
        return false;
    }
    long start = f->rend == f->winbase ? f->fillfrom : pos;
    long want = f->end - start < (long)IOBUFSIZE ? f->end - start : (long)IOBUFSIZE;
    if (f->stopat > start && f->stopat - start < want)
        want = f->stopat - start;
    else if (f->stopat <= start)
        f->stopat = -1;
    long k = want > 0 ? fillat(f, start, want) : 0;
    if (start + k <= pos) {
        emptywindow(f, pos);
        return false;
    }
    f->winbase = (unsigned char*)f->iobuf;
    f->winpos = start;
    f->rend = f->winbase + k;
    f->rp = f->winbase + (pos - start);
    return true;
}

// A large output's bytes are sent on to the disk WRITEOUT bytes at a time
// as they are written, instead of all at once where the finished file
// replaces the old one (the file system then writes the whole new file out
// before the rename, so that the name never shows a file whose bytes are
// not on the disk): the same writing, begun early, while the pages are
// still fresh in the caches, and the rename waits for less. Only started,
// never waited for. A file that cannot do it (a pipe) is not asked again.
static constexpr long WRITEOUT = 8L << 20;
static void startwriteout(pfile* f) {
#ifdef SYNC_FILE_RANGE_WRITE
    if (f->writeout < 0 || f->wpos - f->writeout < WRITEOUT) return;
    if (sync_file_range(f->fd, f->writeout, f->wpos - f->writeout, SYNC_FILE_RANGE_WRITE) == 0)
        f->writeout = f->wpos;
    else
        f->writeout = -1;
#else
    (void)f;
#endif
}

// Hands the bytes gathered in a written file's buffer to the file, in one
// write; a failure is kept in the file's error state. The bytes count as
// written either way, so that positions stay those of a complete file.
static void drain(pfile* f) {
    size_t n = (size_t)(f->wp - (unsigned char*)f->iobuf);
    if (n == 0) return;
    if (fwrite(f->iobuf, 1, n, f->fp) != n) {
        lasterrno = errno;
        f->werror = true;
    }
    f->wpos += (long)n;
    if (f->wpos >= BIGFROM && (size_t)(f->wend - (unsigned char*)f->iobuf) < BIGBUFSIZE) {
        if (char* big = (char*)malloc(BIGBUFSIZE)) {
            free(f->iobuf);
            f->iobuf = big;
            f->wend = (unsigned char*)big + BIGBUFSIZE;
        }
    }
    f->wp = (unsigned char*)f->iobuf;
    startwriteout(f);
}

// A windowed file is only read: a write to it fails, as one to a stream
// opened for reading does.
static void writeread(pfile* f) {
    lasterrno = EBADF;
    f->werror = true;
}

void pputfull(int c, pfile* f) {
    if (!f->wend) {
        if (f->fp)
            putc_unlocked(c, f->fp);
        else
            writeread(f);
        return;
    }
    drain(f);
    *f->wp++ = (unsigned char)c;
}

long pahead(pfile* f, long n) {
    // A window left from a seek may end close after the position; the
    // second fill then begins at the position itself.
    for (int i = 0; i < 2 && f->rend - f->rp < n && f->windowed && !f->mem; ++i)
        if (!refill(f)) break;
    return f->rend - f->rp;
}

int pfill(pfile* f) {
    if (f->mem) return EOF;
    if (!f->windowed) return getc_unlocked(f->fp);
    return refill(f) ? *f->rp++ : EOF;
}

// The name with every backslash turned into '/', as DOS names are tried
// when they do not open as written.
static std::string slashed(const char* name) {
    std::string mapped(name);
    for (char& c : mapped)
        if (c == '\\') c = '/';
    return mapped;
}

// The name a file is created under. A name with backslashes, as DOS writes
// folders, goes into the folder they name when that folder exists, which is
// where the name's DVI file was found; otherwise it is taken as written.
static std::string createname(const char* name) {
    if (!strchr(name, '\\')) return name;
    std::string mapped = slashed(name);
    size_t slash = mapped.rfind('/');
    if (slash == std::string::npos) return name;
    std::string dir = slash == 0 ? "/" : mapped.substr(0, slash);
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? mapped : std::string(name);
}

// Opens a file for reading, if it is a regular file: its descriptor, with
// `st` its fstat; -1 when nothing opens under the name, -2 when something
// does that is not a regular file. The open itself does not wait (a pipe
// would wait for a writer that never comes); anything that is not a regular
// file is closed again at once. A regular file's reads never wait either
// way, so the flag stays on.
long preadopens = 0, preadopenfails = 0;

static int openregular(const char* name, struct stat& st) {
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ++preadopens;
    if (fd < 0) {
        ++preadopenfails;
        lasterrno = errno;
        notregular = nullptr;
        return -1;
    }
    if (fstat(fd, &st) != 0) {
        lasterrno = errno;
        notregular = nullptr;
        close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        errno = EISDIR;
        notregular = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
        return -2;
    }
    return fd;
}

// The file behind a descriptor, and the way it is read or written.
static pfile* newfile(FILE* fp, int fd) {
    pfile* f = new pfile;
    f->fp = fp;
    f->fd = fd;
    f->iobuf = (char*)malloc(IOBUFSIZE);
    return f;
}

// A regular file opened for reading (the DVI file, the fonts, the prolog,
// included files): it is read with random access in small pieces, through
// the window, whose reads go straight to the file by its descriptor, so no
// stdio stream is made for it. It is read up to the size the system gave
// when it was opened, which also ends a file of /proc that reports a size
// and then reads on without end. Only when there is no memory for the
// window is it read through stdio.
static pfile* readfile(int fd, const char* mode, const struct stat& st) {
    pfile* f = newfile(nullptr, fd);
    f->known = true;
    f->dev = (uint64_t)st.st_dev;
    f->ino = (uint64_t)st.st_ino;
    if (f->iobuf) {
        f->windowed = true;
        f->end = (long)st.st_size;
        emptywindow(f, 0);
        return f;
    }
    f->fp = fdopen(fd, mode);
    if (!f->fp) {
        close(fd);
        delete f;
        return nullptr;
    }
    return f;
}

// A file opened for writing: the files written get a large stdio buffer,
// the output its own buffer.
static pfile* writtenfile(FILE* fp, int fd, const char* mode) {
    pfile* f = newfile(fp, fd);
    if (f->iobuf && (strcmp(mode, "w") == 0 || strcmp(mode, "wb") == 0)) {
        setvbuf(fp, nullptr, _IONBF, 0);
        f->wp = (unsigned char*)f->iobuf;
        f->wend = f->wp + OUTBUFSIZE;
    } else if (f->iobuf) {
        setvbuf(fp, f->iobuf, _IOFBF, IOBUFSIZE);
    }
    return f;
}

pfile* pfopen(const char* name, const char* mode) {
    // Reading is "r" or "rb"; every other mode creates the file.
    if (strcmp(mode, "r") == 0 || strcmp(mode, "rb") == 0) {
        struct stat st;
        int fd = openregular(name, st);
        std::string opened = name;
        if (fd < 0 && strchr(name, '\\')) {
            int first = lasterrno;
            const char* firstwhy = notregular;
            opened = slashed(name);
            fd = openregular(opened.c_str(), st);
            // The name as written tells more, unless nothing is there.
            if (fd < 0 && !(first == ENOENT && !firstwhy)) lasterrno = first, notregular = firstwhy;
        }
        pfile* f = fd < 0 ? nullptr : readfile(fd, mode, st);
        if (f) f->opened = std::move(opened);
        return f;
    }
    FILE* fp = fopen(createname(name).c_str(), mode);
    if (!fp) {
        lasterrno = errno;
        notregular = nullptr;
        return nullptr;
    }
    return writtenfile(fp, fileno(fp), mode);
}

static bool stdoutclosed = false;  // descriptor 1 was closed at start (pstdfiles)

void pstdfiles() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == STDOUT_FILENO) stdoutclosed = true;
        int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

pfile* pfstdout() {
    if (stdoutclosed) {
        lasterrno = EBADF;
        notregular = nullptr;
        return nullptr;
    }
    fflush(stdout);
    int fd = dup(STDOUT_FILENO);
    FILE* fp = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (!fp) {
        lasterrno = errno;
        notregular = nullptr;
        if (fd >= 0) close(fd);
        return nullptr;
    }
    return writtenfile(fp, fd, "wb");
}

bool pnotregular(const char* name) {
    struct stat st;
    if (stat(name, &st) != 0 && stat(slashed(name).c_str(), &st) != 0) return false;
    return !S_ISREG(st.st_mode);
}

bool pisfolder(const char* name) {
    struct stat st;
    if (stat(name, &st) != 0 && stat(slashed(name).c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode);
}

static void stampfrom(const struct stat& st, filestamp& s) {
    s.dev = (uint64_t)st.st_dev;
    s.ino = (uint64_t)st.st_ino;
    s.size = (int64_t)st.st_size;
    s.mtime = (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
    s.ctime = (int64_t)st.st_ctim.tv_sec * 1000000000 + st.st_ctim.tv_nsec;
}

bool pfstamp(const char* name, filestamp& s) {
    struct stat st;
    // As pfopen: the name with '/' only when nothing is there as written.
    if (stat(name, &st) != 0) {
        if (!strchr(name, '\\') || stat(slashed(name).c_str(), &st) != 0) return false;
    }
    if (!S_ISREG(st.st_mode)) return false;
    stampfrom(st, s);
    return true;
}

bool pfstampof(pfile* f, filestamp& s) {
    struct stat st;
    if (f->fd < 0 || fstat(f->fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    stampfrom(st, s);
    return true;
}

pfile* pfmemory(const unsigned char* bytes, long len, const filestamp& s) {
    unsigned char* copy = (unsigned char*)malloc(len > 0 ? (size_t)len : 1);
    if (!copy) return nullptr;
    if (len > 0) memcpy(copy, bytes, (size_t)len);
    pfile* f = new pfile;
    f->known = true;
    f->dev = s.dev;
    f->ino = s.ino;
    f->windowed = true;
    f->end = len;
    f->mem = copy;
    f->memlen = len;
    setpos(f, 0);
    return f;
}

int pfclose(pfile* f) {
    if (!f) return 0;
    if (!f->temp.empty()) {
        pfdrop(f);
        return 0;
    }
    int r = closestream(f);
    free(f->iobuf);
    delete f;
    return r;
}

char* pgets(char* buf, int cap, pfile* f) {
    int n = 0;
    while (n + 1 < cap) {
        int c = pgetc(f);
        if (c == EOF) break;
        buf[n++] = (char)c;
        if (c == '\n') break;
    }
    if (n == 0 || cap <= 0) return nullptr;
    buf[n] = '\0';
    return buf;
}

// Fills in the device and inode of an open file, if they are not known yet;
// false when the system does not tell them.
static bool identify(pfile* f) {
    if (f->known) return true;
    struct stat st;
    if (fstat(f->fd, &st) != 0) return false;
    f->known = true;
    f->dev = (uint64_t)st.st_dev;
    f->ino = (uint64_t)st.st_ino;
    return true;
}

bool psame(pfile* a, pfile* b) {
    if (!a || !b || !identify(a) || !identify(b)) return false;
    return a->dev == b->dev && a->ino == b->ino;
}

bool psamefiles(const char* created, const char* read) {
    struct stat sa, sb;
    if (stat(createname(created).c_str(), &sa) != 0) return false;
    if (stat(read, &sb) != 0) {
        if (!strchr(read, '\\') || stat(slashed(read).c_str(), &sb) != 0) return false;
    }
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool psamename(pfile* f, const char* name) {
    struct stat sb;
    if (!f || !identify(f) || stat(createname(name).c_str(), &sb) != 0) return false;
    return f->dev == (uint64_t)sb.st_dev && f->ino == (uint64_t)sb.st_ino;
}

void pungetcfull(int c, pfile* f) {
    if (c == EOF) return;
    if (f->mem || f->windowed) {
        // The byte goes back into the window. Callers only ever push back
        // the byte they have just read; at the very start of a window (or
        // of the image) there is none before, and the position simply steps
        // back for a windowed file, as nothing does for the image.
        if (f->rp > f->winbase)
            *--f->rp = (unsigned char)c;
        else if (!f->mem && ppos(f) > 0)
            setpos(f, ppos(f) - 1);
        return;
    }
    ungetc(c, f->fp);
}

size_t preadbytes(void* buf, size_t n, pfile* f) {
    if (f->mem || f->windowed) {
        size_t got = 0;
        while (got < n) {
            if (f->rp >= f->rend && (f->mem || !refill(f))) break;
            size_t k = n - got < (size_t)(f->rend - f->rp) ? n - got : (size_t)(f->rend - f->rp);
            memcpy((char*)buf + got, f->rp, k);
            f->rp += k;
            got += k;
        }
        return got;
    }
    return fread(buf, 1, n, f->fp);
}

void pwritebytes(const void* buf, size_t n, pfile* f) {
    if (!f->wend) {
        if (!f->fp)
            writeread(f);
        else if (fwrite(buf, 1, n, f->fp) != n)
            lasterrno = errno;
        return;
    }
    const unsigned char* from = (const unsigned char*)buf;
    while (n > 0) {
        if (f->wp == f->wend) drain(f);
        size_t k = n < (size_t)(f->wend - f->wp) ? n : (size_t)(f->wend - f->wp);
        memcpy(f->wp, from, k);
        f->wp += k;
        from += k;
        n -= k;
    }
}

void pputs(const char* s, pfile* f) { pwritebytes(s, strlen(s), f); }

int pseek(pfile* f, long off, int whence) {
    if (f->mem || f->windowed) {
        long end = whence != SEEK_END ? 0 : f->mem ? f->memlen : pfilesize(f);
        if (end < 0) return -1;
        long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? ppos(f) : end;
        long pos = base + off;
        if (pos < 0) return -1;
        setpos(f, pos);
        return 0;
    }
    if (f->wend) {
        drain(f);
        if (fseek(f->fp, off, whence) != 0) return -1;
        f->wpos = ftell(f->fp);
        return 0;
    }
    return fseek(f->fp, off, whence);
}

long ptell(pfile* f) {
    if (f->wend) return f->wpos + (f->wp - (unsigned char*)f->iobuf);
    return f->mem || f->windowed ? ppos(f) : ftell(f->fp);
}

int pflush(pfile* f) {
    bool failed = f->werror;
    if (f->wend) drain(f);
    int r = f->fp ? fflush(f->fp) : 0;
    if (r != 0) lasterrno = errno;
    return f->werror && !failed ? EOF : r;
}

bool pfailed(pfile* f) {
    if (f->werror) return true;
    if (f->fp && ferror_unlocked(f->fp)) {
        if (!lasterrno) lasterrno = errno;
        return true;
    }
    return false;
}

void pclearerr(pfile* f) {
    f->werror = false;
    if (f->fp) clearerr(f->fp);
    lasterrno = 0;
}

long pfilesize(pfile* f) {
    if (f->windowed) return f->end;
    struct stat st;
    if (fstat(f->fd, &st) != 0) return -1;
    return (long)st.st_size;
}

int pfileno(pfile* f) { return f->fd; }

bool pbufferwhole(pfile* f, long len) {
    if (f->mem || len < 0) return false;
    unsigned char* buf = (unsigned char*)calloc(len > 0 ? (size_t)len : 1, 1);
    if (!buf) return false;
    // Either way the file is then read from its start.
    bool whole = f->windowed ? readat(f, buf, len, 0) == len
                             : fseek(f->fp, 0, SEEK_SET) == 0 && fread(buf, 1, (size_t)len, f->fp) == (size_t)len;
    if (!whole) {
        if (f->windowed)
            setpos(f, 0);
        else
            fseek(f->fp, 0, SEEK_SET);
        free(buf);
        return false;
    }
    f->mem = buf;
    f->memlen = len;
    setpos(f, 0);
    return true;
}

void preleasewhole(pfile* f) {
    if (!f->mem) return;
    long pos = ppos(f);
    free(f->mem);
    f->mem = nullptr;
    // The window pointed into the image; the file goes on from the same place.
    emptywindow(f, pos);
    if (!f->windowed) {
        f->winbase = f->rp = f->rend = nullptr;
        fseek(f->fp, pos, SEEK_SET);
    }
}

// A full device, a full disk quota and the largest file the system lets
// this process write all mean that the output cannot grow.
static bool nospace(int e) { return e == ENOSPC || e == EDQUOT || e == EFBIG; }

bool pdiskfull() { return nospace(lasterrno) || nospace(errno); }

const char* penv(const char* name) { return getenv(name); }

std::string pprogdir() {
    std::string path(PATHCAP + 1, '\0');
    ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || n > PATHCAP) return "";
    path.resize((size_t)n);
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The files of pfnew not yet in their place, for the signal handler: the
// name each is written under and the note to show when it is removed. An
// entry is filled before it is marked used, and unmarked only after its
// file is gone or in its place, so that the handler sees whole entries.
namespace {
struct pendingfile {
    volatile sig_atomic_t used;
    char temp[PATHCAP + 64];
    char note[2 * PATHCAP + 256];
};
pendingfile pending[4];
}  // namespace

// The console's buffer (pconsolebuffer): its bytes, how many of them wait,
// and how many of those the write under way has written out, which the
// signal handler reads to write the rest. The buffer holds what one write
// puts into a pipe whole or not at all (PIPE_BUF, 4 KiB on Linux), so that
// conout always tells what a signal leaves to be written, and the console
// is never more than that behind the run (a run stopped where its console
// shows it is, stops there). The stream that is standard error after
// pconsolebuffer, and when conpace or conflush last wrote out.
namespace {
#ifdef PIPE_BUF
constexpr size_t CONBUFSIZE = PIPE_BUF;
#else
constexpr size_t CONBUFSIZE = 512;  // the least a system gives
#endif
char conbuf[CONBUFSIZE];
volatile size_t conlen = 0, conout = 0;
FILE* constream = nullptr;
struct timespec conwritten;
}  // namespace

// The waiting bytes, out to descriptor 2. A console that cannot be written
// (gone away, SIGPIPE ignored) drops them, as before.
static void conwriteout() {
    while (conout < conlen) {
        ssize_t k = write(STDERR_FILENO, conbuf + conout, conlen - conout);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) break;
        conout = conout + (size_t)k;
    }
    conlen = 0;
    conout = 0;
}

// Adds bytes to the buffer, writing it out whenever it is full.
static void conadd(const char* s, size_t n) {
    while (n > 0) {
        if (conlen == sizeof conbuf) conwriteout();
        size_t k = sizeof conbuf - conlen;
        if (k > n) k = n;
        memcpy(conbuf + conlen, s, k);
        std::atomic_signal_fence(std::memory_order_seq_cst);  // the bytes are there before the count says so
        conlen = conlen + k;
        s += k;
        n -= k;
    }
}

#ifdef __GLIBC__
static ssize_t constreamwrite(void*, const char* buf, size_t n) {
    conadd(buf, n);
    return (ssize_t)n;
}
#endif

static void conatexit() { conflush(); }

void pconsolebuffer() {
    clock_gettime(CLOCK_MONOTONIC, &conwritten);
#ifdef __GLIBC__
    if (constream) return;
    cookie_io_functions_t io = {nullptr, constreamwrite, nullptr, nullptr};
    FILE* f = fopencookie(nullptr, "w", io);
    if (!f) return;
    // The stream keeps nothing of its own: each write lands in the buffer
    // at once, in its order among conputs's.
    setvbuf(f, nullptr, _IONBF, 0);
    fflush(stderr);
    if (pconsole == stderr) pconsole = f;
    constream = f;
    stderr = f;
    atexit(conatexit);
#endif
}

void conflush() {
    if (pconsole == constream)
        conwriteout();
    else
        fflush(pconsole);
    clock_gettime(CLOCK_MONOTONIC, &conwritten);
}

void conpace() {
    if (pconsole == constream && conlen == 0) return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t ns = (int64_t)(now.tv_sec - conwritten.tv_sec) * 1000000000 + (now.tv_nsec - conwritten.tv_nsec);
    if (ns >= 100000000) conflush();
}

// The console's text still waiting in its buffer, written out from a
// signal handler, before the handler's notes.
static void conrescue() {
    if (!constream) return;
    size_t from = conout, to = conlen;
    while (from < to) {
        ssize_t k = write(STDERR_FILENO, conbuf + from, to - from);
        if (k <= 0) break;
        from += (size_t)k;
    }
}

// Ends the process on SIGINT, SIGTERM or SIGHUP: nothing half written is
// left under any name, and the console says what was kept, after the text
// it had still to write. Only calls a signal handler may make.
static void onsignal(int sig) {
    conrescue();
    for (pendingfile& p : pending)
        if (p.used) {
            unlink(p.temp);
            ssize_t k = write(2, p.note, strlen(p.note));
            (void)k;
            p.used = 0;
        }
    signal(sig, SIG_DFL);
    raise(sig);
}

void psignals() {
    // A write past the file size limit then fails with EFBIG, which counts
    // as a full disk, instead of killing the process without a word.
    signal(SIGXFSZ, SIG_IGN);
    // A console that has gone away (standard error into a pipe whose reader
    // has ended) makes console writes fail, and they are dropped; the
    // translation goes on to the end.
    signal(SIGPIPE, SIG_IGN);
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = onsignal;
    sigfillset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the caller has the process ignore (nohup) stays ignored.
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
}

// Closes the stream of a file and keeps its record: 0, or EOF when bytes
// still buffered did not reach the file or the close failed.
static int closestream(pfile* f) {
    int r = 0;
    if (f->mem) free(f->mem);
    f->mem = nullptr;
    if (f->wend) {
        bool failed = f->werror;
        drain(f);
        if (f->werror && !failed) r = EOF;
        f->wp = f->wend = nullptr;
    }
    if (f->fp ? fclose(f->fp) != 0 : f->fd >= 0 && close(f->fd) != 0) {
        lasterrno = errno;
        r = EOF;
    }
    f->fp = nullptr;
    f->fd = -1;
    return r;
}

// The note of a file not put in its place under `target`.
static std::string keptnote(const char* kind, const std::string& target) {
    struct stat st;
    std::string shown = pshown(target.c_str(), false);
    if (lstat(target.c_str(), &st) == 0)
        return "[" + std::string(kind) + " [" + shown + "] not completed: the earlier " + shown + " is kept as it was]";
    return "[" + std::string(kind) + " [" + shown + "] not completed and not written]";
}

// Creates the new file beside `target`: `target` with a suffix of six
// letters and digits, made new (never an existing file, link or pipe), or,
// when that name is too long for the folder, a short name in the same
// folder. The descriptor, or -1.
static int createnew(const std::string& target, std::string& temp, int flags) {
    static unsigned long counter = 0;
    static const char digits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    bool shortname = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        struct timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        unsigned long v =
            (unsigned long)getpid() * 2654435761ul ^ (unsigned long)ts.tv_nsec * 40503ul ^ ++counter * 977ul;
        char suffix[7];
        for (int i = 0; i < 6; ++i, v /= 62) suffix[i] = digits[v % 62];
        suffix[6] = '\0';
        temp = shortname ? dir + "." + suffix + ".new" : target + "." + suffix;
        int fd = open(temp.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno == ENAMETOOLONG && !shortname) {
            shortname = true;
            continue;
        }
        if (errno != EEXIST) {
            lasterrno = errno;
            return -1;
        }
    }
    lasterrno = EEXIST;
    return -1;
}

pfile* pfnew(const char* name, const char* mode, const char* kind) {
    std::string target = createname(name);
    std::string temp;
    // A folder under the name cannot be replaced by a file: the name is
    // refused at once, as its open would be.
    struct stat st;
    if (lstat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        lasterrno = EISDIR;
        notregular = nullptr;
        return nullptr;
    }
    bool update = strchr(mode, '+') != nullptr;
    int fd = createnew(target, temp, update ? O_RDWR : O_WRONLY);
    notregular = nullptr;
    if (fd < 0) return nullptr;
    FILE* fp = fdopen(fd, mode);
    if (!fp) {
        lasterrno = errno;
        close(fd);
        unlink(temp.c_str());
        return nullptr;
    }
    pfile* f = writtenfile(fp, fd, mode);
    f->target = target;
    f->temp = temp;
    f->kind = kind;
    for (int i = 0; i < (int)(sizeof pending / sizeof pending[0]); ++i)
        if (!pending[i].used && temp.size() < sizeof pending[i].temp) {
            std::string note = "\r\n" + keptnote(kind, target) + "\r\n";
            if (note.size() >= sizeof pending[i].note) note = "\r\n[" + std::string(kind) + " not completed]\r\n";
            memcpy(pending[i].temp, temp.c_str(), temp.size() + 1);
            memcpy(pending[i].note, note.c_str(), note.size() + 1);
            pending[i].used = 1;
            f->slot = i;
            break;
        }
    return f;
}

// The file is no longer waiting for its place: the handler leaves it be.
static void unpend(pfile* f) {
    if (f->slot >= 0) pending[f->slot].used = 0;
    f->slot = -1;
}

int pfreplace(pfile* f) {
    if (f->temp.empty()) {
        int r = closestream(f);
        f->placed = true;
        return r;
    }
    if (f->placed) return 0;
    bool failed = f->werror || (f->fp && ferror(f->fp));
    if (closestream(f) != 0) failed = true;
    if (failed && !lasterrno) lasterrno = EIO;
    int r = failed ? EOF : 0;
    if (!failed && rename(f->temp.c_str(), f->target.c_str()) != 0) {
        lasterrno = errno;
        r = -2;
    }
    if (r != 0) {
        unlink(f->temp.c_str());
        unpend(f);
        return r;
    }
    f->placed = true;
    unpend(f);
    return 0;
}

void pfdrop(pfile* f) {
    if (!f) return;
    closestream(f);
    if (!f->temp.empty() && !f->placed) unlink(f->temp.c_str());
    unpend(f);
    free(f->iobuf);
    delete f;
}

std::string pkept(const pfile* f) {
    if (!f || f->temp.empty() || f->placed) return "";
    return keptnote(f->kind, f->target);
}

std::string preason() {
    if (notregular) return notregular;
    return strerror(lasterrno ? lasterrno : errno ? errno : EIO);
}

// The date and time in UTC of t (the fields the date text shows) as
// gmtime_r gives them, worked out by arithmetic: gmtime_r first reads the
// system's time zone file, which a date in UTC does not need. Days count
// from 1 March of the year 0, in eras of 400 years of the Gregorian
// calendar. False for a time so far off that no year could hold it, which
// is left to gmtime_r.
static bool utcdate(time_t t, struct tm& out) {
    if (t < -(1LL << 55) || t > (1LL << 55)) return false;
    long long days = (long long)t / 86400, secs = (long long)t % 86400;
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    long long z = days + 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;                                       // day of the era, 0 to 146096
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // year of the era, 0 to 399
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // day from 1 March, 0 to 365
    long long mp = (5 * doy + 2) / 153;                                     // month from March, 0 to 11
    long long month = mp < 10 ? mp + 2 : mp - 10;                           // 0 for January
    out = tm{};
    out.tm_year = (int)(era * 400 + yoe + (month < 2) - 1900);
    out.tm_mon = (int)month;
    out.tm_mday = (int)(doy - (153 * mp + 2) / 5 + 1);
    out.tm_hour = (int)(secs / 3600);
    out.tm_min = (int)(secs / 60 % 60);
    out.tm_sec = (int)(secs % 60);
    out.tm_wday = (int)((days % 7 + 11) % 7);  // 1 January 1970 was a Thursday
    return true;
}

std::string pdatetext() {
    time_t t = time(nullptr);
    struct tm tmv;
    const char* sde = getenv("SOURCE_DATE_EPOCH");
    bool fixed = false;
    if (sde && *sde) {
        char* end = nullptr;
        errno = 0;
        long long v = strtoll(sde, &end, 10);
        if (errno == 0 && end && *end == '\0') {
            t = (time_t)v;
            fixed = true;
        }
    }
    if (fixed) {
        if (!utcdate(t, tmv)) gmtime_r(&t, &tmv);
    } else
        localtime_r(&t, &tmv);
    static const char* wd[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* mo[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buf[64];
    snprintf(buf, sizeof buf, "%s %s %02d %02d:%02d:%02d %04d", wd[tmv.tm_wday % 7], mo[tmv.tm_mon % 12], tmv.tm_mday,
             tmv.tm_hour, tmv.tm_min, tmv.tm_sec, tmv.tm_year + 1900);
    return std::string(buf, 24 < strlen(buf) ? 24 : strlen(buf));
}

std::string pshown(const char* s, bool keeplines) {
    std::string out;
    for (const char* p = s; *p; ++p) {
        unsigned char c = (unsigned char)*p;
        bool control = c < 32 || c == 127;
        bool kept = keeplines && (c == '\t' || c == '\n' || (c == '\r' && p[1] == '\n'));
        if (control && !kept) {
            out += '^';
            out += (char)(c ^ 64);
        } else {
            out += (char)c;
        }
    }
    return out;
}

void conprintf(const char* fmt, ...) {
    char buf[2048];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    if ((size_t)n < sizeof buf) {
        conputs(buf);
        return;
    }
    std::string big((size_t)n + 1, '\0');
    va_start(ap, fmt);
    vsnprintf(big.data(), big.size(), fmt, ap);
    va_end(ap);
    conputs(big.c_str());
}

// Names and other outside text reach the console inside the program's
// lines; a control character among them is shown, never sent to the
// terminal as it is.
void conputs(const char* s) {
    // Most lines hold no control character but their tabs and line ends:
    // they go as they are, as pshown would give them.
    const char* p = s;
    for (; *p; ++p) {
        const unsigned char c = (unsigned char)*p;
        if ((c < 32 && c != '\t' && c != '\n' && !(c == '\r' && p[1] == '\n')) || c == 127) break;
    }
    if (!*p && pconsole == constream) {
        conadd(s, (size_t)(p - s));
        return;
    }
    std::string t = pshown(s, true);
    if (pconsole == constream)
        conadd(t.data(), t.size());
    else
        fputs(t.c_str(), pconsole);
}

std::string ptexfind(const char* name) {
    if (!*name || name[0] == '-') return "";  // not a file name, and never an option
    int fd[2];
    if (pipe(fd) != 0) return "";
    conflush();
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        close(fd[0]);
        close(fd[1]);
        return "";
    }
    if (pid == 0) {
        // The child leaves the parent's files to the parent.
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
        dup2(fd[1], 1);
        close(fd[0]);
        close(fd[1]);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 2);
        execlp("kpsewhich", "kpsewhich", name, (char*)nullptr);
        _exit(127);
    }
    close(fd[1]);
    std::string path;
    char buf[512];
    ssize_t k;
    while ((k = read(fd[0], buf, sizeof buf)) > 0 || (k < 0 && errno == EINTR))
        if (k > 0 && path.size() < (size_t)PATHCAP + 2) path.append(buf, (size_t)k);
    close(fd[0]);
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
    size_t nl = path.find('\n');
    if (nl == std::string::npos) return "";
    path.resize(nl);
    return path;
}

}  // namespace tavrek
