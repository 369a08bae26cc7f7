// Buffered files, console, date text and full-disk test over POSIX stdio.
#include "platform/platform.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

namespace tavrek {

// Wraps a stdio stream in a pfile that works in one of two modes, chosen by whether its mem
// pointer is set. Without mem, reads and seeks go to the stream; after pbufferwhole they are
// served from a memory copy at mempos, until preleasewhole hands the position back to the stream.
// Writes go to the stream in either mode, and a failure leaves its errno in lasterrno, which
// pdiskfull consults later.
FILE* pconsole = stderr;
static constexpr size_t IOBUFSIZE = 1 << 16;
// Keeps a write or flush error beyond later calls that may overwrite errno; pclearerr sets it back
// to 0.
static int lasterrno = 0;

pfile* pfopen(const char* name, const char* mode) {
    FILE* fp = fopen(name, mode);
    // The name is tried as given first, so a file whose name really holds a backslash wins over
    // the mapped path.
    if (!fp && strchr(name, '\\')) {
        std::string mapped(name);
        for (char& c : mapped)
            if (c == '\\') c = '/';
        fp = fopen(mapped.c_str(), mode);
    }
    if (!fp) return nullptr;
    // Font and DVI files are read with random access in small pieces; a
    // larger stdio buffer keeps system calls rare. The output gets one too.
    pfile* f = new pfile;
    f->fp = fp;
    f->iobuf = (char*)malloc(IOBUFSIZE);
    // setvbuf must come before any other operation on the stream. If the allocation failed, stdio
    // keeps its own buffer.
    if (f->iobuf) setvbuf(fp, f->iobuf, _IOFBF, IOBUFSIZE);
    return f;
}

void pfclose(pfile* f) {
    if (!f) return;
    if (f->mem) free(f->mem);
    if (f->fp) fclose(f->fp);
    // Freed only after fclose, which may still flush output from this buffer.
    free(f->iobuf);
    delete f;
}

void pungetc(int c, pfile* f) {
    if (c == EOF) return;
    if (f->mem) {
        // Steps back one byte and stores c there: at mempos 5, mem[4] is written and read next. At
        // position 0 nothing happens.
        if (f->mempos > 0 && f->mempos <= f->memlen) f->mem[--f->mempos] = (unsigned char)c;
        return;
    }
    ungetc(c, f->fp);
}

size_t pread(void* buf, size_t n, pfile* f) {
    if (f->mem) {
        // With memlen 100 and mempos 90, a request for 16 bytes yields 10; at or past the end it
        // yields 0.
        long avail = f->mempos < f->memlen ? f->memlen - f->mempos : 0;
        size_t k = n < (size_t)avail ? n : (size_t)avail;
        memcpy(buf, f->mem + f->mempos, k);
        f->mempos += (long)k;
        return k;
    }
    return fread(buf, 1, n, f->fp);
}

void pwrite(const void* buf, size_t n, pfile* f) {
    if (fwrite(buf, 1, n, f->fp) != n) lasterrno = errno;
}

void pputs(const char* s, pfile* f) { pwrite(s, strlen(s), f); }

int pseek(pfile* f, long off, int whence) {
    if (f->mem) {
        long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->mempos : f->memlen;
        long pos = base + off;
        // A negative target fails and leaves the position alone; one past the end is accepted, as
        // fseek does.
        if (pos < 0) return -1;
        f->mempos = pos;
        return 0;
    }
    return fseek(f->fp, off, whence);
}

long ptell(pfile* f) { return f->mem ? f->mempos : ftell(f->fp); }

int pflush(pfile* f) {
    int r = fflush(f->fp);
    if (r != 0) lasterrno = errno;
    return r;
}

bool perror_(pfile* f) {
    if (ferror(f->fp)) {
        if (!lasterrno) lasterrno = errno;
        return true;
    }
    return false;
}

void pclearerr(pfile* f) {
    clearerr(f->fp);
    lasterrno = 0;
}

long pfilesize(pfile* f) {
    struct stat st;
    if (fstat(fileno(f->fp), &st) != 0) return -1;
    return (long)st.st_size;
}

int pfileno(pfile* f) { return fileno(f->fp); }

bool pbufferwhole(pfile* f, long len) {
    if (f->mem || len < 0) return false;
    // At least one byte is allocated, so that an empty file also gets a non-null mem, the mark of
    // memory mode.
    unsigned char* buf = (unsigned char*)calloc(len > 0 ? (size_t)len : 1, 1);
    if (!buf) return false;
    long here = ftell(f->fp);
    if (fseek(f->fp, 0, SEEK_SET) != 0 || fread(buf, 1, (size_t)len, f->fp) != (size_t)len) {
        fseek(f->fp, 0, SEEK_SET);
        free(buf);
        return false;
    }
    (void)here;
    f->mem = buf;
    f->memlen = len;
    // Reading restarts at byte 0, wherever the stream stood before.
    f->mempos = 0;
    return true;
}

void preleasewhole(pfile* f) {
    if (!f->mem) return;
    long pos = f->mempos;
    free(f->mem);
    f->mem = nullptr;
    fseek(f->fp, pos, SEEK_SET);
}

bool pdiskfull() { return lasterrno == ENOSPC || errno == ENOSPC; }

const char* penv(const char* name) { return getenv(name); }

std::string pdatetext() {
    time_t t = time(nullptr);
    struct tm tmv;
    const char* sde = getenv("SOURCE_DATE_EPOCH");
    bool fixed = false;
    if (sde && *sde) {
        char* end = nullptr;
        errno = 0;
        long long v = strtoll(sde, &end, 10);
        // The whole value must be a number in range; otherwise the current local time is used.
        if (errno == 0 && end && *end == '\0') {
            t = (time_t)v;
            fixed = true;
        }
    }
    if (fixed)
        gmtime_r(&t, &tmv);
    else
        localtime_r(&t, &tmv);
    static const char* wd[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* mo[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buf[64];
    snprintf(buf, sizeof buf, "%s %s %02d %02d:%02d:%02d %04d", wd[tmv.tm_wday % 7], mo[tmv.tm_mon % 12],
             tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec, tmv.tm_year + 1900);
    // 24 is the length with a four-digit year, as in "Thu Jan 01 00:00:00 1970" for a value of 0.
    return std::string(buf, 24 < strlen(buf) ? 24 : strlen(buf));
}

void conprintf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vfprintf(pconsole, fmt, ap);
    va_end(ap);
}

void conputs(const char* s) { fputs(s, pconsole); }

}  // namespace tavrek
