// A disk that is full for a moment, for the tests of failed writes.
//
// Preloaded into the program (LD_PRELOAD), it opens every output file it
// creates, a name ending in ".tvk", as a stream of its own whose writes go
// to the file, except one: write number FLAKY_WRITE (counted from 1) fails
// with EIO, as a device with a passing fault does. Every other file opens
// as usual.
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

int flakyclose(void* cookie) { return close(static_cast<int>(reinterpret_cast<intptr_t>(cookie))); }

FILE* flakyopen(const char* name, const char* mode, const char* real) {
    size_t len = strlen(name);
    if (!(len > 4 && strcmp(name + len - 4, ".tvk") == 0 && mode[0] == 'w')) {
        auto open_ = reinterpret_cast<FILE* (*)(const char*, const char*)>(dlsym(RTLD_NEXT, real));
        return open_(name, mode);
    }
    const char* at = getenv("FLAKY_WRITE");
    failat = at ? atol(at) : 0;
    writes = 0;
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return NULL;
    cookie_io_functions_t io = {flakyread, flakywrite, flakyseek, flakyclose};
    FILE* f = fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(fd)), mode, io);
    if (!f) close(fd);
    return f;
}

}  // namespace

extern "C" FILE* fopen(const char* name, const char* mode) { return flakyopen(name, mode, "fopen"); }
extern "C" FILE* fopen64(const char* name, const char* mode) { return flakyopen(name, mode, "fopen64"); }
