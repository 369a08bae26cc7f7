// Fonts from the TeX installation: found through its search, made on
// demand into its font cache.
#include "fonts/texfonts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/platform.h"
#include "base/resolution.h"
#include "base/settings.h"
#include "base/texmf.h"
#include "fonts/fileres.h"
#include "fonts/fontname.h"
#include "fonts/fontrec.h"
#include "fonts/openfont.h"
#include "fonts/vfread.h"

namespace tavrek {

bool installfonts() { return !fontfolder && texmfhere(); }

int magdpi(int mag) {
    double q = (mag + 3) / 5.0;
    int r = (int)q;
    if (q == (double)r) --r;
    return r;
}

static bool noted = false;

void resettexfonts() { noted = false; }

void nosearchnote() {
    if (noted || fontfolder || texmfhere()) return;
    noted = true;
    snprintf(msgbuf, sizeof msgbuf,
             "openfont():  This tavrek was built without the TeX installation's font search (libkpathsea): fonts are "
             "looked for under TEXFONTS [%s]",
             TEXFONTS);
    warnmsg(msgbuf);
}

namespace {

// A file at `dpi` (0: any resolution), passed over when it is made for
// another.
bool openpath(const std::string& path, int dpi) {
    fontstream = pfopen(path.c_str(), "rb");
    tracedopen(fontstream, path.c_str(), "rb");
    if (fontstream && dpi > 0 && !rightresolution(fontstream, path, 5 * dpi)) {
        pfclose(fontstream);
        fontstream = nullptr;
    }
    if (fontstream) curfont->filename = path;
    return fontstream != nullptr;
}

// The installation's bitmap of `name` at `dpi` in the formats of FONTLIST
// (GF and PK; the installation keeps no PXL files), opened when it is at
// that resolution; otherwise the nearest other size it has is kept in
// `other` (at `otherdpi`) for a last resort.
bool glyphfile(const char* name, int dpi, std::string& other, int& otherdpi) {
    for (int place = 0; place <= 2; ++place)
        for (bool gf : {true, false}) {
            if ((gf ? gforder : pkorder) != place) continue;
            std::string path;
            int found = 0;
            glyphhow how = texglyph(name, dpi, gf, path, found);
            if (how == GLYPHFOUND) return openpath(path, dpi);
            if (how == GLYPHOTHERSIZE && other.empty()) other = path, otherdpi = found;
        }
    return false;
}

// A name that can be handed to a maker and be part of a file name: the
// characters of TeX's font names, no folder, no option.
bool makeable(const char* name) {
    if (!*name || *name == '-' || *name == '.') return false;
    for (const char* p = name; *p; ++p)
        if (!isalnum((unsigned char)*p) && !strchr("_+-.", *p)) return false;
    return true;
}

// Makes every missing folder of `dir` (which ends with '/'); whether the
// last one can be written. Folders made in the shared cache are open to
// every user to add to (and only the owner of a file to remove it), as the
// installation's own maker makes them there.
bool makedirs(const std::string& dir, bool shared) {
    for (size_t i = 1; i < dir.size(); ++i)
        if (dir[i] == '/') {
            std::string d = dir.substr(0, i);
            if (mkdir(d.c_str(), 0777) == 0) {
                if (shared) chmod(d.c_str(), 01777);
            } else if (errno != EEXIST) {
                return false;
            }
        }
    return access(dir.c_str(), W_OK | X_OK) == 0;
}

// This program's own maker, tavrek-mkfonts beside the program, draws the
// font into the installation's per-user font tree or else its shared cache,
// under pk/MODE/tavrek/, where the installation's search finds it on later
// runs. The path of the made file, or empty with the maker's reason in `why`.
std::string ownmaker(const char* name, int dpi, std::string& why) {
    std::string maker = pprogdir() + "tavrek-mkfonts";
    if (pprogdir().empty() || access(maker.c_str(), X_OK) != 0) {
        why = "the font maker " + maker + " is not installed";
        return "";
    }
    std::string mode = texmode(), var = texvar("TEXMFVAR"), cache = texvar("VARTEXFONTS");
    std::string bases[2] = {var.empty() || var[0] != '/' ? "" : var + "/fonts", cache};
    std::string dir;
    for (int i = 0; i < 2 && dir.empty(); ++i)
        if (!bases[i].empty() && bases[i][0] == '/' && makedirs(bases[i] + "/pk/" + mode + "/tavrek/", i == 1))
            dir = bases[i] + "/pk/" + mode + "/tavrek/";
    if (dir.empty()) {
        why = "no font cache can be written (TEXMFVAR [" + var + "], VARTEXFONTS [" + cache + "])";
        return "";
    }
    std::string out = dir + name + "." + std::to_string(dpi) + "pk";
    std::string said;
    std::vector<std::string> args = {maker, "--pk", "--mode=" + mode, name, std::to_string(dpi), out};
    if (resolution != BASEDPI) args.insert(args.begin() + 2, "--resolution=" + std::to_string(resolution));
    int status = texrun(args, said);
    if (status == 0 && access(out.c_str(), R_OK) == 0) return out;
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
    size_t nl = said.rfind('\n');
    why = status < 0 ? maker + " did not run" : said.substr(nl == std::string::npos ? 0 : nl + 1);
    return "";
}

// A missing bitmap is made once: by the installation's maker (mktexpk),
// and where it cannot make it (a Type 1 font without its rasteriser, or
// making turned off) by this program's own. The console shows which font,
// at which size, while it is made. The makers write PK files: with PK not
// in FONTLIST nothing is made.
bool makefont(const char* name, int dpi) {
    if (!makeable(name) || pkorder < 0) return false;
    if (!quiet) conprintf("[making font %s at %d dpi] ", name, dpi);
    std::string path = texmakepk(name, dpi);
    std::string why;
    if (path.empty()) path = ownmaker(name, dpi, why);
    if (path.empty()) {
        if (!quiet) conputs("\r\n");
        snprintf(msgbuf, sizeof msgbuf,
                 "openfont():  Font [%s] at %d dpi could not be made by mktexpk (mode %s) nor by tavrek-mkfonts: %s",
                 name, dpi, texmode().c_str(), why.c_str());
        warnmsg(msgbuf);
        return false;
    }
    if (!quiet) conputs("[OK]\r\n");
    return openpath(path, dpi);
}

}  // namespace

void texfont(const char* name, int mag, int wanted, bool& virt) {
    fontstream = nullptr;
    virt = false;
    int dpi = magdpi(mag);
    std::string other;
    int otherdpi = 0;
    if (glyphfile(name, dpi, other, otherdpi)) return;
    if (!curfont->rasterfn) {
        std::string vf = texfind(name, TEXVF);
        if (!vf.empty() && (virt = openvf(vf))) return;
    }
    // A listing of the fonts (--fonts) says what is there and makes nothing.
    if (!fontlisting && makefont(name, dpi)) return;
    if (!other.empty() && openpath(other, otherdpi)) {
        snprintf(msgbuf, sizeof msgbuf,
                 "Font file [%s [mag %d]] could not be opened.\n---using nearest neighbor [%s [mag %d]] instead.",
                 shown(name).c_str(), wanted, shown(curfont->filename).c_str(), otherdpi * 5);
        foundnote(msgbuf);
        return;
    }
    char subname[NAMECAP + 1];
    int32_t submag;
    if (!fontsub(subname, submag, name, mag)) return;
    std::string ignored;
    if (glyphfile(subname, magdpi(submag ? submag : mag), ignored, otherdpi)) {
        snprintf(msgbuf, sizeof msgbuf, "Substituting font file [%s [mag %d]] by [%s [mag %d]]", shown(name).c_str(),
                 wanted, shown(curfont->filename).c_str(), mag);
        foundnote(msgbuf);
    }
}

}  // namespace tavrek
