// Figure files: their PostScript section, their box, and their run in the
// output as a counted stretch of bytes (FR of the prolog).
#include "special/figfile.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dvi/dvifile.h"
#include "postscript/textout.h"
#include "special/filekeep.h"
#include "special/special.h"

namespace tavrek {

namespace {

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

bool startswith(const char* s, size_t len, const char* prefix) {
    size_t k = strlen(prefix);
    return len >= k && memcmp(s, prefix, k) == 0;
}

// The four numbers after a box comment's colon: PostScript numbers, signed
// integers or reals with a fraction or an exponent, separated by white
// space. False when there are fewer than four, or one is no number.
bool boxnumbers(const char* p, double b[4]) {
    for (int i = 0; i < 4; ++i) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!(isdigit((unsigned char)*p) || *p == '+' || *p == '-' || *p == '.')) return false;
        char* end;
        b[i] = strtod(p, &end);
        if (end == p || !std::isfinite(b[i])) return false;
        if (*end && !isspace((unsigned char)*end)) return false;
        p = end;
    }
    return true;
}

}  // namespace

// The piece is copied from the read window a stretch at a time, up to its
// line end; where the window is empty the byte readers take the next byte,
// which fills it as they would.
size_t sectionpiece(pfile* f, char* buf, size_t cap, long& left) {
    size_t n = 0;
    while (n < cap && left > 0) {
        const unsigned char* at;
        const long avail = pwindowed(f, &at);
        if (avail <= 0) {
            const int c = pgetc(f);
            if (c == EOF) break;
            --left;
            buf[n++] = (char)c;
            if (c == '\n') break;
            continue;
        }
        size_t want = cap - n;
        if ((size_t)left < want) want = (size_t)left;
        if ((size_t)avail < want) want = (size_t)avail;
        const void* nl = memchr(at, '\n', want);
        const size_t k = nl ? (size_t)((const unsigned char*)nl - at) + 1 : want;
        memcpy(buf + n, at, k);
        pskip(f, (long)k);
        n += k;
        left -= (long)k;
        if (nl) break;
    }
    buf[n] = '\0';
    return n;
}

static bool readsection(pfile* f, figspan& s);

// The section as found before, or read and added to the facts.
bool figsection(pfile* f, figspan& s, figfacts* known) {
    if (known && known->section != 0) {
        s = known->span;
        return known->section > 0;
    }
    const bool ok = readsection(f, s);
    if (known) {
        known->section = ok ? 1 : -1;
        known->span = s;
    }
    return ok;
}

static bool readsection(pfile* f, figspan& s) {
    uint8_t head[DOSHEADER];
    long size = pfilesize(f);
    pseek(f, 0, SEEK_SET);
    size_t n = preadbytes(head, sizeof head, f);
    pseek(f, 0, SEEK_SET);
    s.from = 0;
    s.length = size < 0 ? 0 : size;
    if (n < 4 || head[0] != 0xC5 || head[1] != 0xD0 || head[2] != 0xD3 || head[3] != 0xC6) return true;
    if (n < sizeof head) return false;
    uint32_t from = le32(head + 4), length = le32(head + 8);
    if (from < DOSHEADER || length == 0 || size < 0 || from > (uint64_t)size || length > (uint64_t)size - from)
        return false;
    s.from = (long)from;
    s.length = (long)length;
    return true;
}

static bool searchbox(pfile* f, const figspan& s, double box[4]);

// The box as found before (or that there is none), or searched for and
// added to the facts.
bool figbox(pfile* f, const figspan& s, double box[4], figfacts* known) {
    if (known && known->boxfound != 0) {
        if (known->boxfound < 0) return false;
        for (int i = 0; i < 4; ++i) box[i] = known->box[i];
        return true;
    }
    const bool found = searchbox(f, s, box);
    if (known) {
        known->boxfound = found ? 1 : -1;
        if (found)
            for (int i = 0; i < 4; ++i) known->box[i] = box[i];
    }
    return found;
}

static bool searchbox(pfile* f, const figspan& s, double box[4]) {
    static char line[BBOXLINE + 1];
    double plain[4], hires[4];
    bool haveplain = false, havehires = false, atstart = true;
    long left = s.length;
    pseek(f, s.from, SEEK_SET);
    size_t n;
    while ((n = sectionpiece(f, line, BBOXLINE, left)) > 0) {
        bool linestart = atstart;
        atstart = line[n - 1] == '\n';
        if (!linestart) continue;
        // Once a box is found, the search goes on only through the comments
        // that stand beside it.
        if ((haveplain || havehires) && line[0] != '%') break;
        const char* rest = nullptr;
        bool ishires = false;
        if (startswith(line, n, "%%BoundingBox:")) {
            rest = line + 14;
        } else if (startswith(line, n, "%%HiResBoundingBox:")) {
            rest = line + 19;
            ishires = true;
        } else {
            continue;
        }
        const char* p = rest;
        while (*p == ' ' || *p == '\t') ++p;
        if (startswith(p, strlen(p), "(atend)")) {
            if (left > 1000) {
                // The jump lands at a line's start only after a line end.
                pseek(f, s.from + s.length - 1001, SEEK_SET);
                atstart = pgetc(f) == '\n';
                left = 1000;
            }
            continue;
        }
        double b[4];
        if (!boxnumbers(rest, b)) continue;
        if (!ishires && !haveplain) {
            for (int i = 0; i < 4; ++i) plain[i] = b[i];
            haveplain = true;
            // A box with an upper y of -1 is no box (so it always was).
            if (b[3] == -1 && !havehires) return false;
        } else if (ishires && !havehires) {
            for (int i = 0; i < 4; ++i) hires[i] = b[i];
            havehires = true;
        }
        if (haveplain && havehires) break;
    }
    if (!haveplain && !havehires) return false;
    for (int i = 0; i < 4; ++i) box[i] = havehires ? hires[i] : plain[i];
    return box[3] != -1;
}

void sinkwrite(figsink& k, const void* buf, size_t n) {
    size_t room = k.cap - k.count;
    if (n > room) n = room;
    if (k.out && n > 0) pwritebytes(buf, n, k.out);
    if (k.into && n > 0) k.into->append((const char*)buf, n);
    k.count += n;
}

void wholefigure(pfile* f, const figspan& s, figsink& k) {
    char buf[8192];
    char last = '\n';
    long left = s.length;
    pseek(f, s.from, SEEK_SET);
    size_t n;
    while (left > 0 && (n = preadbytes(buf, (size_t)left < sizeof buf ? (size_t)left : sizeof buf, f)) > 0) {
        sinkwrite(k, buf, n);
        last = buf[n - 1];
        left -= (long)n;
    }
    if (last != '\n') sinkwrite(k, eol(), strlen(eol()));
}

// The run, through the sink `out` (the output, or a string): the head
// line, the comments around the body, and the body.
static bool writerun(pfile* f, const figspan& s, const char* name, figbody body, figsink& out) {
    std::string shown = name;
    for (char& c : shown)
        if ((unsigned char)c < ' ' || c == 127) c = '?';
    const std::string open = "%%BeginDocument: " + shown + eol(), close = std::string("%%EndDocument") + eol();
    figsink count;
    body(f, s, count);
    const uint64_t total = open.size() + (uint64_t)count.count + close.size();
    if (total > INT32_MAX) return false;
    char head[32];
    snprintf(head, sizeof head, "%lu FR%s", (unsigned long)total, eol());
    sinkwrite(out, head, strlen(head));
    sinkwrite(out, open.data(), open.size());
    const size_t before = out.count;
    out.cap = out.count + count.count;
    body(f, s, out);
    // A file that grew in between was cut above; one that shrank is made up
    // with blanks, and a line end for the comment that follows.
    const size_t got = out.count - before;
    out.cap = SIZE_MAX;
    if (got < count.count) {
        std::string pad(count.count - got, ' ');
        pad.back() = '\n';
        sinkwrite(out, pad.data(), pad.size());
    }
    sinkwrite(out, close.data(), close.size());
    return true;
}

bool figrun(pfile* f, const figspan& s, const char* name, figbody body, figfacts* known) {
    figsink out;
    if (!known) {
        out.out = psstream;
        return writerun(f, s, name, body, out);
    }
    for (const keptrun& r : known->runs)
        if (r.body == body && r.lfends == lfends && r.name == name) {
            if (r.fits) pwritebytes(r.bytes.data(), r.bytes.size(), psstream);
            return r.fits;
        }
    // The first run of this body and name is made in memory, written, and
    // kept; one of a file named under many names, or larger than the room
    // left, is not kept, and is made again the next time.
    keptrun r;
    r.body = body;
    r.name = name;
    r.lfends = lfends;
    out.into = &r.bytes;
    r.fits = writerun(f, s, name, body, out);
    if (r.fits) pwritebytes(r.bytes.data(), r.bytes.size(), psstream);
    const bool fits = r.fits;
    if (known->runs.size() < KEPTRUNS && keptroom(*known, (int64_t)(r.bytes.size() + r.name.size())))
        known->runs.push_back(std::move(r));
    return fits;
}

}  // namespace tavrek
