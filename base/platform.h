// The thin layer over the operating system: buffered files opened by name
// (with DOS separators mapped when needed), one byte of push-back, an
// optional whole-file memory image, the console, the date text and the
// full-disk test. Everything above it sees only these calls.
#pragma once
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tavrek {

// An open file. A regular file opened "rb" (the DVI file, the fonts) is read
// by this layer rather than by stdio: its bytes come from a window, a
// stretch of the file held in iobuf, and pgetc takes them from there inline,
// so that a byte costs no call, and a seek within the window or a tell no
// system call. Such a file has no stdio stream at all (fp is null): it is
// read by its descriptor alone. While `mem` is set the window is that
// whole-file image instead, for a file opened in any mode. A file created
// for writing only ("w", "wb": the output) is written the same way round:
// its bytes are gathered in iobuf, inline, and handed to the file a full
// buffer at a time, with a count of the bytes before the buffer in place of
// asking the file for its position. Other files go through stdio (with
// iobuf as its buffer), and their window stays empty.
struct pfile {
    FILE* fp = nullptr;                // the stdio stream; null for a windowed file
    int fd = -1;                       // the file's descriptor
    unsigned char* mem = nullptr;      // whole-file image, or null
    long memlen = 0;                   // bytes in the image
    char* iobuf = nullptr;             // the window's or stdio's buffer, ours so that it can be named
    bool windowed = false;             // read through the window from iobuf
    unsigned char* winbase = nullptr;  // the window: its first byte,
    unsigned char* rp = nullptr;       // the next byte to be read,
    unsigned char* rend = nullptr;     // and its end
    long winpos = 0;                   // file position of winbase
    long end = 0;                      // a windowed file's size when it was opened: its end
    long fillfrom = 0;                 // where the file is read from when the window is empty
    long lastseek = -1;                // the position the last seek back went to
    long stopat = -1;                  // where fills of a stretch read after a long seek back end, or -1
    long heldpos = 0, heldlen = 0;     // the window a seek left, still in iobuf until the next fill
    int64_t fetched = 0;               // bytes read from a windowed file into the window or an image
    unsigned char* wp = nullptr;       // a written file's next free byte of iobuf,
    unsigned char* wend = nullptr;     // and the buffer's end; both null for other files
    long wpos = 0;                     // file position of iobuf's first byte: the bytes handed over
    bool werror = false;               // a hand-over failed (the error state, as ferror's)
    long writeout = 0;                 // the bytes before this are on their way to the disk; -1: never asked
    bool known = false;                // dev and ino hold the file's device and inode
    uint64_t dev = 0, ino = 0;         // (from the fstat of the open, or the first comparison)
    // A file of pfnew: the name it is to take, the name it is written
    // under until then, and its entry in the table the signal handler
    // clears (-1 when none).
    std::string target, temp;
    const char* kind = "";  // "Output file" or "Log file", for the notes
    bool placed = false;    // pfreplace has put it in its place
    int slot = -1;
    // A file opened for reading: the name the system opened it under (the
    // name as given, or with its backslashes turned into '/'), which opens
    // it again without a failed try.
    std::string opened;
};

// pputc's way on when the write buffer is full, or the file is not written
// through one.
void pputfull(int c, pfile* f);

// pgetc's way on when the window is used up: the next window, or the end.
int pfill(pfile* f);

// Opens `name` with a stdio mode text. "r" and "rb" open only a regular
// file (a folder, a device or a pipe counts as a file that does not open),
// and a name that does not open as written is tried once more with every
// backslash turned into '/'. Any other mode creates the file; a name with
// backslashes is created in the folder they name, mapped the same way, when
// that folder exists.
pfile* pfopen(const char* name, const char* mode);
// The open system calls pfopen has made to read files, and how many of
// them failed: a name tried as written and then with '/' counts twice.
extern long preadopens, preadopenfails;
// Whether `name`, or when nothing is there the name with every backslash
// turned into '/', is something other than a regular file (a folder, a
// device, a pipe). A name with nothing behind it either way is not: its
// open reports it.
bool pnotregular(const char* name);
// Whether `name` (or, when nothing is there, the name with every backslash
// turned into '/') is a folder.
bool pisfolder(const char* name);
// What tells a regular file's contents apart from any other without reading
// them: its device and inode, size, and the times of its last change.
struct filestamp {
    uint64_t dev = 0, ino = 0;
    int64_t size = 0;
    int64_t mtime = 0, ctime = 0;  // nanoseconds
};
inline bool operator==(const filestamp& a, const filestamp& b) {
    return a.dev == b.dev && a.ino == b.ino && a.size == b.size && a.mtime == b.mtime && a.ctime == b.ctime;
}
// The stamp of the regular file pfopen(name, "r") would open (the name as
// written, or when nothing is there the name with '/' for '\'); false when
// that is no regular file or cannot be asked about.
bool pfstamp(const char* name, filestamp& s);
// The stamp of an open file read by its descriptor; false when not known.
bool pfstampof(pfile* f, filestamp& s);
// A file opened for reading over a copy of `len` bytes, read as a whole-file
// image with no descriptor, as the file of stamp `s` (its device and inode
// tell it apart from the output). Null when there is no memory for it.
pfile* pfmemory(const unsigned char* bytes, long len, const filestamp& s);
// At process start: whether the standard output is open, for pfstdout; a
// standard input, output or error that is closed is opened on /dev/null,
// so that no file the program opens takes its number (and the output is
// never written into a DVI file that came to be descriptor 1).
void pstdfiles();
// The standard output as a written file, like one of pfopen's "wb": a
// descriptor of its own for it, so that closing it leaves the process's
// standard output open. Null when it cannot be had (preason).
pfile* pfstdout();
// Closes the file and frees it; 0, or EOF when the close reported a failure
// (the last buffered bytes of a written file did not reach it). A file of
// pfnew not yet put in its place is dropped (pfdrop).
int pfclose(pfile* f);

// The output and the log are written under a name of their own and take
// their names only when complete, so that whatever stood under the name
// (yesterday's output, or a link or a pipe) stays as it was until then and
// is never written through.
//
// pfnew creates a new file in the folder `name` would be created in (see
// pfopen), under `name` with a suffix of its own, opened with `mode` ("wb"
// or "w+"); null when it cannot be created (preason tells why). `kind`
// ("Output file", "Log file") names it in the notes. Until the file is put
// in its place, a SIGINT, SIGTERM or SIGHUP removes it and notes on the
// console that `name` was kept (psignals).
pfile* pfnew(const char* name, const char* mode, const char* kind);
// Flushes and closes a file of pfnew and renames it to its name: 0; EOF
// when a write or the close failed, -2 when the rename failed (preason),
// and then the new file is removed. The record stays for pkept, until
// pfdrop. Any other file is simply closed.
int pfreplace(pfile* f);
// Closes the file if it is open, removes a file of pfnew that is not in its
// place, and frees the record.
void pfdrop(pfile* f);
// For a file of pfnew that did not take its name: "[Output file [NAME] not
// completed: the earlier NAME is kept as it was]", or "... not completed
// and not written]" when nothing stands under the name; empty otherwise.
std::string pkept(const pfile* f);
// The system's reason for the last failed open, write, close or rename.
std::string preason();
// Reads a line as fgets does: up to cap - 1 bytes, through the line feed;
// null at the end of the file.
char* pgets(char* buf, int cap, pfile* f);
// Whether two open files are one file (same device and inode, so also
// through links). The device and inode of an open file do not change: they
// are those of the fstat its open made, or of one fstat the first time a
// created file is compared, and a comparison costs no system call after.
bool psame(pfile* a, pfile* b);
// Whether `name`, as pfopen would create it, is the open file f.
bool psamename(pfile* f, const char* name);
// Whether `created`, as pfopen would create it, and `read`, as pfopen would
// open it for reading, name one file.
bool psamefiles(const char* created, const char* read);

inline int pgetc(pfile* f) {
    if (f->rp < f->rend) return *f->rp++;
    if (!f->windowed && !f->mem) return getc_unlocked(f->fp);
    return pfill(f);
}
// The bytes of a windowed file (or image) from its read position to the
// end of its window, for a reader that steps through them itself and then
// moves the position on with pskip (n at most pwindowed's count).
inline long pwindowed(const pfile* f, const unsigned char** at) {
    *at = f->rp;
    return f->rend - f->rp;
}
inline void pskip(pfile* f, long n) { f->rp += n; }
// Makes the window of a windowed file hold at least the n bytes from the
// read position on (n well below the window's size), moving it to begin at
// the position when fewer are left in it, so that a reader can look ahead
// without a seek back; the count it then holds (pwindowed's), fewer than n
// only at the end of the file. Other files are left as they are.
long pahead(pfile* f, long n);
// pwindowed from the byte just read, which *at then is: for a reader that
// has read a command byte and takes it with what follows. 0 where that byte
// is not in the window (a file read through stdio, the window's first byte).
inline long pwindowedfromlast(const pfile* f, const unsigned char** at) {
    if (f->rp <= f->winbase) return 0;
    *at = f->rp - 1;
    return f->rend - f->rp + 1;
}
inline void pputc(int c, pfile* f) {
    if (f->wp < f->wend)
        *f->wp++ = (unsigned char)c;
    else
        pputfull(c, f);
}
// Pushes back the byte just read. Inside a window (only a windowed file or
// an image ever moves rp past winbase) it simply goes back in place, with no
// call; the other cases take pungetcfull.
void pungetcfull(int c, pfile* f);
inline void pungetc(int c, pfile* f) {
    if (c != EOF && f->rp > f->winbase)
        *--f->rp = (unsigned char)c;
    else
        pungetcfull(c, f);
}
size_t preadbytes(void* buf, size_t n, pfile* f);
void pwritebytes(const void* buf, size_t n, pfile* f);
void pputs(const char* s, pfile* f);
// Returns 0 on success, -1 on failure (as fseek does).
int pseek(pfile* f, long off, int whence);
long ptell(pfile* f);
int pflush(pfile* f);    // 0, or EOF on failure
bool pfailed(pfile* f);  // the stream's error state
void pclearerr(pfile* f);
long pfilesize(pfile* f);  // size of the open file in bytes, -1 if unknown
int pfileno(pfile* f);
// Reads `len` bytes from the start of the file into a fresh image and serves
// the file from it. Returns false (file untouched) when that is not possible.
bool pbufferwhole(pfile* f, long len);
// Gives the image back; the file continues at the same position.
void preleasewhole(pfile* f);

bool pdiskfull();                    // the last failing write found no room (device, quota or file size limit)
const char* penv(const char* name);  // environment variable, or null
// The folder of the running program's file, ending with '/'; empty when the
// system does not tell it.
std::string pprogdir();
// The path of a file of the TeX tree, as the TeX tools' own search program
// (kpsewhich) finds it; empty when it does not, or when that program is not
// installed. The name is handed over as one argument, never to a shell.
std::string ptexfind(const char* name);
// The process's signals: writes past the file size limit and to a console
// that has gone away fail instead of killing the process; SIGINT, SIGTERM
// and SIGHUP first remove the files of pfnew not yet in their place, each
// with its note on the console, and then end the process as the signal
// does by default (so that a shell or make calling the program stops too).
void psignals();
// 24-character local date and time, "Tue Jan 01 00:00:00 1970". When
// SOURCE_DATE_EPOCH holds a number, that time in UTC is used instead.
std::string pdatetext();

// The longest path name the system opens, in characters: the capacity of
// every setting and file name of the program.
#ifdef PATH_MAX
constexpr int PATHCAP = PATH_MAX - 1;
#else
constexpr int PATHCAP = 4095;
#endif

// Outside text (names, file contents) in a form that shows its control
// characters: each as "^" and the character 64 above it ("^[" for escape,
// "^J" for a line feed, "^?" for delete). With keeplines, tabs and line ends
// (a line feed, and a carriage return right before one) stay as they are,
// for the text of the console's and the log's own lines.
std::string pshown(const char* s, bool keeplines);
// A name (of a file, a font) as messages show it: every control character
// in caret notation, so that it stays within its line.
inline std::string shown(const std::string& name) { return pshown(name.c_str(), false); }

// The console: standard error unless a test redirects it. Everything
// written to it passes through pshown(.., true).
extern FILE* pconsole;
void conprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void conputs(const char* s);

// The program's console is written in blocks: pconsolebuffer, at process
// start, makes standard error a stream of this layer whose bytes collect in
// a buffer of 4 KiB, so that a line costs no system call; conputs and conprintf
// write straight into that buffer, and every other writer of standard error
// (a library's messages among them) passes through it in its turn. What
// waits there is written out when the buffer is full, at the end of a page
// when the console was last written out a tenth of a second ago or more
// (conpace), and at once (conflush) before a child process starts, before
// the standard output is written, and when the process ends: by its end, by
// a fatal error, by exit, or by a signal it handles (psignals), whose note
// then follows the text. The bytes and their order are those of a console
// written line by line. Without the C library's custom streams (__GLIBC__)
// standard error stays as it is, unbuffered. A console a test redirects to
// a file of its own is that file's stream, flushed by conflush.
void pconsolebuffer();
void conflush();
void conpace();

}  // namespace tavrek
