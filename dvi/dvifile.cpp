// Opening and closing the files of one DVI file, and the byte readers that
// the DVI and font readers share.
#include "dvi/dvifile.h"

#include <algorithm>
#include <cstring>

#include "base/diag.h"
#include "base/resolution.h"
#include "base/settings.h"
#include "dvi/motion.h"
#include "dvi/opcodes.h"

namespace tavrek {

pfile* dvistream = nullptr;
pfile* psstream = nullptr;
std::string dvidir, dvibase, dviext, dviname, outname;
std::vector<std::string> dvinames;
int32_t xoffpix, yoffpix;
int64_t dvifetched = 0;

void splitname(const std::string& name, std::string& dir, std::string& base, std::string& ext) {
    size_t slash = name.rfind('/');
    if (slash == std::string::npos) slash = name.rfind('\\');
    dir = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    std::string rest = name.substr(dir.size());
    size_t dot = rest.rfind('.');
    base = dot == std::string::npos ? rest : rest.substr(0, dot);
    ext = dot == std::string::npos ? "" : rest.substr(dot);
}

std::string dvifilename(const char* name) {
    std::string dir, base, ext;
    splitname(name, dir, base, ext);
    return dir + base + (ext.empty() ? ".dvi" : ext);
}

bool isinput(const std::string& name) {
    if (psamename(dvistream, name.c_str()) || psamename(psstream, name.c_str())) return true;
    for (const std::string& d : dvinames)
        if (psamefiles(name.c_str(), d.c_str())) return true;
    return false;
}

// A DVI file named like its own output (x.tvk, or a link to it) would be
// replaced by the output before a byte of it is read, and so would a DVI
// file later on the command line that bears the output's name. Writing the
// output elsewhere would put it where nobody looks for it; the run stops
// instead, with the input untouched.
static void refuseinput() {
    if (psamename(dvistream, outname.c_str()))
        snprintf(msgbuf, sizeof msgbuf, "dviinit(): %s: output file [%s] is the DVI file itself", progname.c_str(),
                 shown(outname).c_str());
    else if (isinput(outname))
        snprintf(msgbuf, sizeof msgbuf, "dviinit(): %s: output file [%s] is a DVI file of the command line",
                 progname.c_str(), shown(outname).c_str());
    else
        return;
    fatalmsg(msgbuf);
}

[[noreturn]] static void cantopen(const std::string& name) {
    snprintf(msgbuf, sizeof msgbuf, "dviinit(): %s: can't open [%s]: %s", progname.c_str(), shown(name).c_str(),
             preason().c_str());
    fatalmsg(msgbuf);
}

// Opens the output under outname, refusing a name that is an input. It is
// written as a new file beside its name and takes the name only when
// complete (dviterm): until then an earlier output, or a link or a pipe
// under the name, stays as it was. A name that cannot be made is fatal when
// `mustopen`; otherwise the caller tries another.
static bool openoutput(bool mustopen) {
    refuseinput();
    psstream = pfnew(outname.c_str(), "wb", "Output file");
    tracedopen(psstream, outname.c_str(), "wb");
    if (!psstream && mustopen) cantopen(outname);
    return psstream != nullptr;
}

void dviinit(const char* name) {
    memset(texcounters, 0, sizeof texcounters);
    openinput(name);
    outname = dvidir + dvibase + ".tvk";
    // --output names the output: a file, which takes the name when complete
    // like the output beside the DVI file, or "-", the standard output,
    // written as it goes. A named output that cannot be made is not moved
    // elsewhere: it is where the user asked for it, or nowhere.
    if (outputname == "-") {
        outname = "-";
        psstream = pfstdout();
        if (!psstream) {
            snprintf(msgbuf, sizeof msgbuf, "dviinit(): %s: can't write the output to the standard output: %s",
                     progname.c_str(), preason().c_str());
            fatalmsg(msgbuf);
        }
    } else if (!outputname.empty()) {
        outname = outputname;
        openoutput(true);
    } else if (!openoutput(false)) {
        // Beside the DVI file it cannot be made: in the current folder.
        outname = dvibase + ".tvk";
        openoutput(true);
    }
    if (!quiet) {
        conprintf("[Input from DVI file %s]\r\n", shown(dviname).c_str());
        if (outputname == "-")
            conputs("[Output on the standard output]\r\n");
        else
            conprintf("[Output on file %s]\r\n", shown(outname).c_str());
    }
    // With --output the log stays beside the DVI file, wherever the output goes.
    if (!outputname.empty() || outname.compare(0, dvidir.size(), dvidir) == 0)
        logname = dvidir + dvibase + ".err";
    else
        logname = dvibase + ".err";

    // Offsets stop at PIXLIMIT, as pixel positions do (dvi/motion.h).
    xoffpix = std::clamp(inchpixels(xoffset), -PIXLIMIT, PIXLIMIT);
    yoffpix = std::clamp(inchpixels(yoffset), -PIXLIMIT, PIXLIMIT);

    readpre();
}

void openinput(const char* name) {
    splitname(name, dvidir, dvibase, dviext);
    dviname = dvidir + dvibase + (dviext.empty() ? ".dvi" : dviext);
    if (subfilename[0] == '\0') {
        std::string sub = dvidir + dvibase + subext;
        // A name longer than any path of the system cannot name a file.
        if (sub.size() <= PATHCAP) strcpy(subfilename, sub.c_str());
    }
    dvistream = pfopen(dviname.c_str(), "rb");
    tracedopen(dvistream, dviname.c_str(), "rb");
    if (!dvistream) cantopen(dviname);
}

void readpre() {
    if (readuint(dvistream, 1) != PRE) fatalmsg("dviinit(): PRE doesn't occur first--are you sure this is a DVI file?");
    int32_t id = readsint(dvistream, 1);
    if (id != 2) {
        snprintf(msgbuf, sizeof msgbuf, "dviinit(): DVI format = %d, can only process DVI format %d files.", (int)id,
                 2);
        fatalmsg(msgbuf);
    }
}

void outputfailed(const char* who) {
    if (outputname == "-" && !pdiskfull())
        snprintf(msgbuf, sizeof msgbuf, "%sOutput error -- the standard output cannot be written: %s", who,
                 preason().c_str());
    else
        snprintf(msgbuf, sizeof msgbuf, "%sOutput error -- disk storage probably full", who);
    fatalmsg(msgbuf);
}

void dviterm(const std::string& blanks) {
    // Any write of the output that failed on the way, not only the last
    // flush, means pages are missing from it.
    if (pflush(psstream) != 0 || pfailed(psstream)) outputfailed("dviterm(): ");
    dvifetched = dvistream->fetched;
    pfclose(dvistream);
    dvistream = nullptr;
    // The complete output takes its name; a close or a rename that fails
    // leaves the name as it was (psstream stays, closed, for the note of the
    // fatal message, until quitrun drops it).
    int r = pfreplace(psstream);
    if (r == -2) {
        snprintf(msgbuf, sizeof msgbuf, "dviterm(): %s: can't put the output in place as [%s]: %s", progname.c_str(),
                 shown(outname).c_str(), preason().c_str());
        fatalmsg(msgbuf);
    }
    if (r != 0) outputfailed("dviterm(): ");
    pfdrop(psstream);
    psstream = nullptr;
    if (!quiet) conprintf(blanks.empty() ? " [OK]\r\n" : " [OK] [%s]\r\n", blanks.c_str());
}

void abandonfile() {
    pfclose(dvistream);
    dvistream = nullptr;
    pfdrop(psstream);
    psstream = nullptr;
}

}  // namespace tavrek
