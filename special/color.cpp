// Colour specials and the colour stack.
//
//   color push COLOUR    the current colour goes on the stack; COLOUR is current
//   color pop          back to the colour below the top of the stack
//   color COLOUR         the stack is emptied, COLOUR is its bottom and current
//   background COLOUR    the background of the page
#include "special/color.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dvi/dvifile.h"
#include "postscript/setchar.h"
#include "postscript/textout.h"
#include "special/colorkeep.h"
#include "special/decimal.h"
#include "special/literal.h"
#include "special/special.h"

namespace tavrek {

std::vector<color> colorstack{color{}};
bool colorused;
color pscolor;

namespace {

// The usual named colours, in CMYK, sorted by name for the search.
const struct named {
    const char* name;
    double cmyk[4];
} names[] = {
    {"Apricot", {0, 0.32, 0.52, 0}},
    {"Aquamarine", {0.82, 0, 0.30, 0}},
    {"Bittersweet", {0, 0.75, 1, 0.24}},
    {"Black", {0, 0, 0, 1}},
    {"Blue", {1, 1, 0, 0}},
    {"BlueGreen", {0.85, 0, 0.33, 0}},
    {"BlueViolet", {0.86, 0.91, 0, 0.04}},
    {"BrickRed", {0, 0.89, 0.94, 0.28}},
    {"Brown", {0, 0.81, 1, 0.60}},
    {"BurntOrange", {0, 0.51, 1, 0}},
    {"CadetBlue", {0.62, 0.57, 0.23, 0}},
    {"CarnationPink", {0, 0.63, 0, 0}},
    {"Cerulean", {0.94, 0.11, 0, 0}},
    {"CornflowerBlue", {0.65, 0.13, 0, 0}},
    {"Cyan", {1, 0, 0, 0}},
    {"Dandelion", {0, 0.29, 0.84, 0}},
    {"DarkOrchid", {0.40, 0.80, 0.20, 0}},
    {"Emerald", {1, 0, 0.50, 0}},
    {"ForestGreen", {0.91, 0, 0.88, 0.12}},
    {"Fuchsia", {0.47, 0.91, 0, 0.08}},
    {"Goldenrod", {0, 0.10, 0.84, 0}},
    {"Gray", {0, 0, 0, 0.50}},
    {"Green", {1, 0, 1, 0}},
    {"GreenYellow", {0.15, 0, 0.69, 0}},
    {"JungleGreen", {0.99, 0, 0.52, 0}},
    {"Lavender", {0, 0.48, 0, 0}},
    {"LimeGreen", {0.50, 0, 1, 0}},
    {"Magenta", {0, 1, 0, 0}},
    {"Mahogany", {0, 0.85, 0.87, 0.35}},
    {"Maroon", {0, 0.87, 0.68, 0.32}},
    {"Melon", {0, 0.46, 0.50, 0}},
    {"MidnightBlue", {0.98, 0.13, 0, 0.43}},
    {"Mulberry", {0.34, 0.90, 0, 0.02}},
    {"NavyBlue", {0.94, 0.54, 0, 0}},
    {"OliveGreen", {0.64, 0, 0.95, 0.40}},
    {"Orange", {0, 0.61, 0.87, 0}},
    {"OrangeRed", {0, 1, 0.50, 0}},
    {"Orchid", {0.32, 0.64, 0, 0}},
    {"Peach", {0, 0.50, 0.70, 0}},
    {"Periwinkle", {0.57, 0.55, 0, 0}},
    {"PineGreen", {0.92, 0, 0.59, 0.25}},
    {"Plum", {0.50, 1, 0, 0}},
    {"ProcessBlue", {0.96, 0, 0, 0}},
    {"Purple", {0.45, 0.86, 0, 0}},
    {"RawSienna", {0, 0.72, 1, 0.45}},
    {"Red", {0, 1, 1, 0}},
    {"RedOrange", {0, 0.77, 0.87, 0}},
    {"RedViolet", {0.07, 0.90, 0, 0.34}},
    {"Rhodamine", {0, 0.82, 0, 0}},
    {"RoyalBlue", {1, 0.50, 0, 0}},
    {"RoyalPurple", {0.75, 0.90, 0, 0}},
    {"RubineRed", {0, 1, 0.13, 0}},
    {"Salmon", {0, 0.53, 0.38, 0}},
    {"SeaGreen", {0.69, 0, 0.50, 0}},
    {"Sepia", {0, 0.83, 1, 0.70}},
    {"SkyBlue", {0.62, 0, 0.12, 0}},
    {"SpringGreen", {0.26, 0, 0.76, 0}},
    {"Tan", {0.14, 0.42, 0.56, 0}},
    {"TealBlue", {0.86, 0, 0.34, 0.02}},
    {"Thistle", {0.12, 0.59, 0, 0}},
    {"Turquoise", {0.85, 0, 0.20, 0}},
    {"Violet", {0.79, 0.88, 0, 0}},
    {"VioletRed", {0, 0.81, 0, 0}},
    {"White", {0, 0, 0, 0}},
    {"WildStrawberry", {0, 0.96, 0.39, 0}},
    {"Yellow", {0, 0, 1, 0}},
    {"YellowGreen", {0.44, 0, 0.74, 0}},
    {"YellowOrange", {0, 0.42, 1, 0}},
};

const named* findname(const char* s, size_t len) {
    size_t lo = 0, hi = sizeof names / sizeof names[0];
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        int c = strncmp(names[mid].name, s, len);
        if (c == 0 && names[mid].name[len] != '\0') c = 1;
        if (c == 0) return &names[mid];
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

// The text past `word` when it begins with that word, which a blank or the
// end follows; else null.
const char* afterword(const char* text, const char* word) {
    const char* rest = prefixed(text, word);
    return rest && (*rest == ' ' || *rest == '\0') ? rest : nullptr;
}
bool startsword(const char* text, const char* word) { return afterword(text, word) != nullptr; }

const char* skipblanks(const char* s) {
    while (*s == ' ') ++s;
    return s;
}

// What a colour special does to the stack.
enum outcome { DONE, UNKNOWN, EMPTY, FULL, NOTCOLOR };

// `from` receives the lowest position of the stack that changed.
outcome apply(const char* text, std::vector<color>& stack, const char*& given, size_t& from) {
    given = "";
    from = stack.size();
    if (const char* word = afterword(text, "color")) {
        const char* rest = skipblanks(word);
        if (const char* end = afterword(rest, "pop")) {
            given = rest;
            if (*skipblanks(end) != '\0') return UNKNOWN;  // not a colour to set as code
            if (stack.size() <= 1) return EMPTY;
            stack.pop_back();
            from = stack.size();
            return DONE;
        }
        const char* pushed = afterword(rest, "push");
        const bool push = pushed != nullptr;
        given = push ? skipblanks(pushed) : rest;
        color c;
        if (!parsecolor(given, c)) return UNKNOWN;
        if (!push) {
            stack.assign(1, c);
            from = 0;
        } else {
            if ((int)stack.size() >= COLORSTACK) return FULL;
            from = stack.size();
            stack.push_back(c);
        }
        return DONE;
    }
    return NOTCOLOR;
}

// The prolog's operator of each model, by colormodel.
const char* const modelop[] = {"", "GY", "RG", "CK", "HB", ""};

// The colour's operands and operator, as the prolog reads them.
void pscolorcmd(const color& c) {
    static const int counts[] = {0, 1, 3, 4, 3, 0};
    if (c.model == PSCODE) {
        pscode(c.code.c_str());
        return;
    }
    // Each value with 5 decimals, less the zeros that end them (and a point
    // left last): "0.5", "1", "0.33333".
    char num[4][FIXEDLEN];
    char line[4 * FIXEDLEN + 4];
    size_t len = 0;
    const int n = counts[c.model];
    for (int i = 0; i < n; ++i) {
        char* e = num[i] + putfixed(num[i], c.v[i], 5);
        while (e[-1] == '0') *--e = '\0';
        if (e[-1] == '.') *--e = '\0';
        const size_t k = (size_t)(e - num[i]);
        memcpy(line + len, num[i], k);
        line[len + k] = ' ';
        len += k + 1;
    }
    for (const char* op = modelop[c.model]; *op; ++op) line[len++] = *op;
    line[len] = '\0';
    // A line that ends before column 70, with no byte the line rules look
    // at (digits, points, blanks, letters), is what psstr writes piece by
    // piece, and goes out as it is; the pieces alone decide where a longer
    // one breaks.
    if (!textmode && outcol + (int)len <= 70) {
        pwritebytes(line, len, psstream);
        outcol = (int16_t)(outcol + (int)len);
        return;
    }
    for (int i = 0; i < n; ++i) {
        psstr(num[i]);
        textchr(' ');
    }
    psstr(modelop[c.model]);
}

// The output paints in c from here on.  The text collected so far goes out
// first, in the colour it was set in; the next text block then selects its
// font and position afresh, because a block's end undoes its settings.
// PostScript code is written every time: what it computes may differ from
// one time to the next.
void paint(const color& c) {
    if (!colorused || (c.model != PSCODE && samecolor(c, pscolor))) return;
    if (textptr > 0) {
        flushtext();
        fontselected();
        lasty = -1;
    }
    textmode = false;
    pscolorcmd(c);
    if (c.model != PSCODE) textchr('\n');  // the code ends its own line
    pscolor = c;
}

}  // namespace

bool samecolor(const color& a, const color& b) {
    return a.model == b.model && memcmp(a.v, b.v, sizeof a.v) == 0 && a.code == b.code;
}

bool parsecolor(const char* given, color& c) {
    static const struct {
        const char* name;
        colormodel model;
        int count;
    } models[] = {{"rgb", RGB, 3}, {"cmyk", CMYK, 4}, {"gray", GRAY, 1}, {"hsb", HSB, 3}};
    const char* p = skipblanks(given);
    // as color{}, in place: the code keeps its room for the next one
    c.model = GRAY;
    memset(c.v, 0, sizeof c.v);
    c.code.clear();
    if (*p == '"') {
        c.model = PSCODE;
        c.code = p + 1;
        return true;
    }
    if (*p == '\0') return false;
    // The models' names begin with letters of their own.
    const auto* model = *p == 'r'   ? &models[0]
                        : *p == 'c' ? &models[1]
                        : *p == 'g' ? &models[2]
                        : *p == 'h' ? &models[3]
                                    : nullptr;
    if (const char* word = model ? afterword(p, model->name) : nullptr) {
        const auto& m = *model;
        const char* params = skipblanks(word);
        p = params;
        c.model = m.model;
        int i = 0;
        for (; *p; ++i) {
            // Operands that are not all numbers are PostScript that computes
            // them (xcolor's ps model: "rgb Red Corr Green Corr Blue Corr"),
            // run before the model's operator.
            char* end;
            double d = readdecimal(p, &end);
            bool number = end != p && (*p == '.' || (*p >= '0' && *p <= '9') || *p == '-' || *p == '+') &&
                          (*end == ' ' || *end == '\0');
            if (!number) {
                c = color{};
                c.model = PSCODE;
                c.code = std::string(params) + " " + modelop[m.model];
                return true;
            }
            if (i < 4) c.v[i] = d > 0 ? (d > 1 ? 1 : d) : 0;  // also -0 and NaN become 0
            p = skipblanks(end);
        }
        return i == m.count;
    }
    size_t len = 0;
    while (p[len] && p[len] != ' ') ++len;
    const named* n = findname(p, len);
    if (!n || *skipblanks(p + len) != '\0') {
        // A name the table does not hold, or other text: PostScript that
        // sets the colour itself, such as the name of a procedure that
        // header code defines.
        c.model = PSCODE;
        c.code = p;
        return true;
    }
    c.model = CMYK;
    memcpy(c.v, n->cmyk, sizeof c.v);
    return true;
}

void resetcolor() {
    colorstack.assign(1, color{});
    colorused = false;
    pscolor = color{};
    keepreset();
}

void colorpage(int32_t p) { keeppage(p, colorstack); }

void colorscan(const char* text) {
    if (text[0] != 'b' && text[0] != 'c') return;  // no colour special
    const char* given;
    size_t from;
    if (startsword(text, "background")) {
        colorused = true;
        color c;
        if (parsecolor(text + 10, c)) keepback(c);
    } else if (apply(text, colorstack, given, from) != NOTCOLOR) {
        colorused = true;
        keepchanged(from);
    }
}

void colorstart(int32_t p) {
    startstack(p, colorstack);
    pscolor = color{};
    if (!colorused) return;
    if (const color* back = startback(p)) {
        // PostScript of a '"' colour stands on lines of its own, so that a
        // comment in it cannot hide the brace.
        const color& bg = *back;
        textmode = false;
        textchr('{');
        if (bg.model == PSCODE) textchr('\n');
        pscolorcmd(bg);
        psstr("} BG\n");
    }
    paint(colorstack.back());
}

bool colorspecial(const char* text) {
    const char* given;
    if (startsword(text, "background")) {
        color c;
        if (!parsecolor(text + 10, c)) {
            std::string first = std::string("Unknown colour [") + skipblanks(text + 10) + "] in \\special";
            specreport(text, first.c_str());
        }
        return true;  // painted at the start of the page
    }
    size_t from;
    switch (apply(text, colorstack, given, from)) {
        case NOTCOLOR: return false;
        case DONE: paint(colorstack.back()); break;
        case UNKNOWN: specreport(text, (std::string("Unknown colour [") + given + "] in \\special").c_str()); break;
        case EMPTY: specreport(text, "Colour stack empty: color pop without a color push"); break;
        case FULL: specreport(text, "Colour stack full: more than 255 colours pushed"); break;
    }
    return true;
}

}  // namespace tavrek
