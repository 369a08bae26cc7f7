// A disk that is full for a moment, for the tests of failed writes.
//
// Preloaded into the program (LD_PRELOAD), it opens every file it writes
// whose name holds FLAKY_NAME (".tvk" when unset: the output, which is
// written under its name with a suffix until complete) as a stream of its
// own whose writes go to the file, except one: write number FLAKY_WRITE
// (counted from 1) fails with EIO, as a device with a passing fault does.
// With FLAKY_CLOSE set, the close of such a file fails with EIO too (after
// closing it), as on a network disk that reports a lost write at the close.
// A file is caught when it is opened by name for writing (fopen) or when a
// descriptor opened for writing is made a stream (fdopen). Every other file
// opens as usual.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

long failat, writes;
bool failclose;

ssize_t flakywrite(void* cookie, const char* buf, size_t n) {
    int fd = static_cast<int>(reinterpret_cast<intptr_t>(cookie));
    if (++writes == failat) {
        errno = EIO;
        return -1;
    }
    size_t done = 0;
    while (done < n) {
        ssize_t k = write(fd, buf + done, n - done);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return done ? (ssize_t)done : -1;
        done += (size_t)k;
    }
    return (ssize_t)done;
}

ssize_t flakyread(void* cookie, char* buf, size_t n) {
    return read(static_cast<int>(reinterpret_cast<intptr_t>(cookie)), buf, n);
}

int flakyseek(void* cookie, off64_t* off, int whence) {
    off_t r = lseek(static_cast<int>(reinterpret_cast<intptr_t>(cookie)), (off_t)*off, whence);
    if (r < 0) return -1;
    *off = r;
    return 0;
}

int flakyclose(void* cookie) {
    int r = close(static_cast<int>(reinterpret_cast<intptr_t>(cookie)));
    if (failclose) {
        errno = EIO;
        return -1;
    }
    return r;
}

bool caught(const char* name, const char* mode) {
    const char* which = getenv("FLAKY_NAME");
    return mode[0] != 'r' && strstr(name, which && *which ? which : ".tvk") != nullptr;
}

// The stream of a caught file, over its descriptor.
FILE* flakystream(int fd, const char* mode) {
    const char* at = getenv("FLAKY_WRITE");
    failat = at ? atol(at) : 0;
    writes = 0;
    failclose = getenv("FLAKY_CLOSE") != nullptr;
    cookie_io_functions_t io = {flakyread, flakywrite, flakyseek, flakyclose};
    return fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(fd)), mode, io);
}

FILE* flakyopen(const char* name, const char* mode, const char* real) {
    if (!caught(name, mode)) {
        auto open_ = reinterpret_cast<FILE* (*)(const char*, const char*)>(dlsym(RTLD_NEXT, real));
        return open_(name, mode);
    }
    int flags = (strchr(mode, '+') ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC | O_CLOEXEC;
    int fd = open(name, flags, 0666);
    if (fd < 0) return NULL;
    FILE* f = flakystream(fd, mode);
    if (!f) close(fd);
    return f;
}

}  // namespace

extern "C" FILE* fopen(const char* name, const char* mode) { return flakyopen(name, mode, "fopen"); }
extern "C" FILE* fopen64(const char* name, const char* mode) { return flakyopen(name, mode, "fopen64"); }

extern "C" FILE* fdopen(int fd, const char* mode) {
    char link[64], name[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, name, sizeof name - 1);
    if (n > 0) {
        name[n] = '\0';
        if (caught(name, mode)) return flakystream(fd, mode);
    }
    auto fdopen_ = reinterpret_cast<FILE* (*)(int, const char*)>(dlsym(RTLD_NEXT, "fdopen"));
    return fdopen_(fd, mode);
}
