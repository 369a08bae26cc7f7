// Command-line switches, one at a time, in process.
#include "driver/options.h"

#include <cmath>

#include "base/texmf.h"
#include "fonts/texfonts.h"
#include "inproc.h"

using namespace tavrek;

namespace {

// Feeds command-line switches to option() inside the test process and checks what they leave
// behind: a global setting, text on the console, or an ended run. A refused switch throws runend,
// which ends() turns into a plain true or false. Settings and console text are shared by the steps
// of a test, so restart() comes before a case that must be judged by itself, and is left out where
// switches overwrite each other or are meant to build up, as debug bits and page ranges do.
// Lengths are tested on inch() directly and then through -x and -y.
class options : public tavrek::test::inproc {
protected:
    // Runs option() on each switch; returns true when the run ended.
    bool ends(std::initializer_list<const char*> sw) {
        // The first switch that throws stops the loop, so later ones in the list are not applied.
        // A false result therefore means that option() returned normally for the whole list.
        try {
            for (const char* s : sw) option(s);
        } catch (const runend& e) {
            EXPECT_EQ(e.code, 1);
            return true;
        }
        return false;
    }
    // Matches only the start of the usage line; the whole text is pinned by
    // UsageTextWritesTheHelpCommandLiterally, so a change to the first words must be made in both.
    bool hasusage() { return consoletext().find("Usage: tavrek {-a} {-b}") != std::string::npos; }
};

TEST_F(options, FlagsIgnoreCase) {
    // Mixes capital and small letters on purpose. The switches go in as one list without a
    // restart, so the checks below see their combined effect.
    EXPECT_FALSE(ends({"-A", "-b", "-L", "-p", "-Q", "-v"}));
    EXPECT_TRUE(wholefontbuf);
    EXPECT_TRUE(forwardorder);
    EXPECT_FALSE(logenabled);
    EXPECT_TRUE(quiet);
    EXPECT_TRUE(reloadperpage);
}

// A switch whose argument does not parse whole is refused with the usage
// text, never taken for part of what it says: -l5 is no -l, -pp3-5 no -p,
// -c2x no -c2, -o3-5 no -o3.
TEST_F(options, JunkAfterASwitchIsRefused) {
    struct {
        const char* sw;
        const char* message;
    } cases[] = {
        {"-l5", "-l5 is not a legal switch (-l takes no argument)"},
        {"-pp3-5", "-pp3-5 is not a legal switch (-p takes no argument)"},
        {"-bxyz", "-bxyz is not a legal switch (-b takes no argument)"},
        {"-Qnow", "-Qnow is not a legal switch (-Q takes no argument)"},
        {"-v2", "-v2 is not a legal switch (-v takes no argument)"},
        {"-a1", "-a1 is not a legal switch (-a takes no argument)"},
        {"-c2x", "-c2x is not a legal switch (-c takes a whole number)"},
        {"-c", "-c is not a legal switch (-c takes a whole number)"},
        {"-c2.5", "-c2.5 is not a legal switch (-c takes a whole number)"},
        {"-d8,16", "-d8,16 is not a legal switch (-d takes a whole number)"},
        {"-s10px", "-s10px is not a legal switch (-s takes a whole number)"},
        {"-m1x", "-m1x is not a legal switch (-m takes a number)"},
        {"-m1.5.", "-m1.5. is not a legal switch (-m takes a number)"},
        {"-m", "-m is not a legal switch (-m takes a number)"},
        {"-o3-5", "-o3-5 is not a legal page number switch"},
        {"-o3:5zz", "-o3:5zz is not a legal page number switch"},
        {"-o2:9:3x", "-o2:9:3x is not a legal page number switch"},
        {"-o3:5:", "-o3:5: is not a legal page number switch"},
    };
    for (const auto& c : cases) {
        restart();
        EXPECT_TRUE(ends({c.sw})) << c.sw;
        EXPECT_TRUE(hasusage()) << c.sw;
        // The closing "\r\n" is part of the search, so the message must end right after the
        // bracket. Without it, extra text after the reason would go unnoticed.
        EXPECT_NE(consoletext().find(std::string("tavrek: FATAL--option():  ") + c.message + "\r\n"), std::string::npos)
            << c.sw << "\n"
            << consoletext();
    }
}

TEST_F(options, IllegalLetters) {
    // Covers letters without a meaning as well as a bare "-", a digit and a punctuation mark,
    // where no letter follows the dash at all.
    for (const char* sw : {"-Z", "-z", "-r", "-", "-1", "-?"}) {
        restart();
        EXPECT_TRUE(ends({sw})) << sw;
        EXPECT_TRUE(hasusage()) << sw;
        EXPECT_NE(consoletext().find(std::string("tavrek: FATAL--option():  ") + sw + " is not a legal switch"),
                  std::string::npos)
            << sw;
    }
}

TEST_F(options, CopiesAreClamped) {
    struct {
        const char* sw;
        // The legal range is 1 to 256. The wanted values agree with a number cut to 16 unsigned
        // bits before it is clamped: -3 becomes 65533 and ends at 256, while 65537 becomes 1 and
        // stays 1. A leading space or plus sign is accepted.
        uint16_t want;
    } cases[] = {{"-c0", 1}, {"-c300", 256}, {"-c-3", 256}, {"-c 7", 7}, {"-c+2", 2}, {"-c65537", 1}};
    for (auto c : cases) {
        option(c.sw);
        EXPECT_EQ(copies, c.want) << c.sw;
    }
}

TEST_F(options, DebugBitsAccumulateLowByte) {
    option("-d8");
    option("-d16");
    EXPECT_EQ(debugcode, 24);
    // 264 is 256 + 8. Only the low byte counts, and its bit 8 is already set, so the code stays
    // 24; adding instead of or-ing would give 32. No restart here, since the bits must carry over
    // from one switch to the next.
    option("-d264");
    EXPECT_EQ(debugcode, 24);
    option("-d1");
    EXPECT_EQ(debugcode, 25);
}

TEST_F(options, SizeLimitIsStoredUnchecked) {
    option("-s0");
    EXPECT_EQ(charsizelimit, 0);
    option("-s-5");
    EXPECT_EQ(charsizelimit, -5);
    // Does not fit 16 bits: 70000 - 65536 leaves 4464. The cast in the check below does the same
    // wrap, so the test asks for the wrapped value, not for a refusal.
    option("-s70000");
    EXPECT_EQ(charsizelimit, (int16_t)70000);
}

// A font folder is set by TEXFONTS in the environment, empty or not, or by
// -eTEXFONTS; only then are fonts looked for under it instead of in the TeX
// installation. Another setting, or a bad -e switch, sets none.
TEST_F(options, FontFolderIsSetByTheEnvironmentOrTheSwitchAlone) {
    const char* had = getenv("TEXFONTS");
    // Copied before the loop changes the environment, because the text getenv() points to may not
    // survive setenv() or unsetenv(). After this, had serves only to tell whether the variable
    // existed.
    std::string saved = had ? had : "";
    struct row {
        const char* env;  // TEXFONTS in the environment, null for none
        const char* sw;   // a switch, or null
        // Whether a folder counts as set, which is not the same as having a non-empty value: both
        // an empty TEXFONTS and "-etexfonts=" give true.
        bool set;
    } rows[] = {
        {nullptr, nullptr, false},
        {nullptr, "-eFONTLIST=PK", false},
        {nullptr, "-eTEXINPUTS=x/", false},
        {nullptr, "-eTEXFONTS=f/", true},
        {nullptr, "-etexfonts=", true},
        {"f/", nullptr, true},
        {"", nullptr, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.env ? r.env : "(unset)") + " " + (r.sw ? r.sw : ""));
        restart();
        if (r.env)
            setenv("TEXFONTS", r.env, 1);
        else
            unsetenv("TEXFONTS");
        // Must follow the change to the environment, which is where a row's env value is picked
        // up, and precede the switch, which is applied on top of the defaults.
        setdefaults();
        if (r.sw) option(r.sw);
        EXPECT_EQ(fontfolder, r.set);
        // With no folder set the answer depends on the machine, so it is compared with
        // texmfhere(); the test then holds with or without a TeX installation.
        EXPECT_EQ(installfonts(), !r.set && texmfhere());
    }
    // The environment belongs to the whole process, so tests that run later would otherwise see
    // the last row's empty TEXFONTS.
    if (had)
        setenv("TEXFONTS", saved.c_str(), 1);
    else
        unsetenv("TEXFONTS");
}

TEST_F(options, EnvironmentSwitch) {
    option("-eTEXFONTS=c:\\f\\");
    EXPECT_STREQ(TEXFONTS, "c:\\f\\");
    // The variable's name is matched without regard to case, and a second setting replaces the
    // first.
    option("-etexfonts=x");
    EXPECT_STREQ(TEXFONTS, "x");
    option("-eFONTLIST=");
    EXPECT_STREQ(FONTLIST, "");
    EXPECT_TRUE(ends({"-eFOO=x"}));
    EXPECT_NE(consoletext().find("option():  Bad switch [-eFOO]--expected one of: DVIHELP FONTLIST TEXFONTS TEXINPUTS"),
              std::string::npos);
    restart();
    EXPECT_TRUE(ends({"-eTEXFONTS"}));
    EXPECT_NE(consoletext().find("option():  Bad switch [-eTEXFONTS]--expected -eENVNAME=value"), std::string::npos);
    EXPECT_TRUE(hasusage());
    restart();
    // Tests the limit from both sides: a value of exactly PATHCAP characters is stored whole, and
    // one character more ends the run instead of being cut short.
    std::string longest(PATHCAP, 'd');
    option(("-eTEXINPUTS=" + longest).c_str());
    EXPECT_EQ(std::string(TEXINPUTS), longest);
    restart();
    std::string big = "-eTEXINPUTS=" + longest + "d";
    EXPECT_TRUE(ends({big.c_str()}));
    EXPECT_NE(consoletext().find("Bad switch [-eTEXINPUTS]--value longer than the system's path limit of " +
                                 std::to_string(PATHCAP) + " characters"),
              std::string::npos);
}

TEST_F(options, LastEqualsSignSeparatesTheName) {
    // "-eDVIHELP=a=b": the last "=" separates, so the name is "DVIHELP=a".
    EXPECT_TRUE(ends({"-eDVIHELP=a=b"}));
    // The closing bracket right after "a" shows where the name was split off; splitting at the
    // first "=" would have accepted DVIHELP with the value "a=b".
    EXPECT_NE(consoletext().find("Bad switch [-eDVIHELP=a]"), std::string::npos);
}

TEST_F(options, SubstitutionFileName) {
    option("-fmy.sub");
    EXPECT_STREQ(subfilename, "my.sub");
    std::string longest(PATHCAP, 's');
    option(("-f" + longest).c_str());
    EXPECT_EQ(std::string(subfilename), longest);
    // The length in the message counts the value alone, without the two characters of "-f", hence
    // PATHCAP + 1.
    std::string big = "-f" + longest + "s";
    EXPECT_TRUE(ends({big.c_str()}));
    EXPECT_NE(consoletext().find("option():  -f value of " + std::to_string(PATHCAP + 1) +
                                 " characters is longer than the system's path limit of " + std::to_string(PATHCAP)),
              std::string::npos);
}

TEST_F(options, PageRanges) {
    struct {
        const char* sw;
        // A missing last page repeats the first, and a missing step is 1. The step's sign is
        // dropped and 0 becomes 1, but first and last keep their order, as 7:2 shows. The
        // magnitude of -2147483648 does not fit an int32_t, so the step becomes 2147483647;
        // 4294967297 is 2^32 + 1 and wraps to 1.
        int32_t first, last, step;
    } ok[] = {{"-o5", 5, 5, 1},
              {"-o-1", -1, -1, 1},
              {"-o3:7", 3, 7, 1},
              {"-o1:9:-2", 1, 9, 2},
              {"-o1:9:0", 1, 9, 1},
              {"-o7:2", 7, 2, 1},
              {"-o+4", 4, 4, 1},
              // Page numbers of long documents, beyond 16 bits.
              {"-o40000", 40000, 40000, 1},
              {"-o-70000:70000:40000", -70000, 70000, 40000},
              {"-o1:9:-2147483648", 1, 9, 2147483647},
              {"-o4294967297", 1, 1, 1}};
    for (auto c : ok) {
        // The ranges pile up across the cases, so each switch is checked to add exactly one entry,
        // and the newest is the last in the table.
        int before = npageranges;
        EXPECT_FALSE(ends({c.sw})) << c.sw;
        ASSERT_EQ(npageranges, before + 1) << c.sw;
        const pagerange& r = pageranges[npageranges - 1];
        EXPECT_EQ(r.first, c.first) << c.sw;
        EXPECT_EQ(r.last, c.last) << c.sw;
        EXPECT_EQ(r.step, c.step) << c.sw;
    }
    struct {
        const char* sw;
        // The part of the switch that the message names, which may be only the piece that failed:
        // "x" for -o5x, but the whole of -oabc.
        const char* quoted;
    } bad[] = {{"-o5x", "x"}, {"-o5:", ":"}, {"-o:5", "-o:5"}, {"-o", "-o"}, {"-oabc", "-oabc"}};
    for (auto c : bad) {
        restart();
        EXPECT_TRUE(ends({c.sw})) << c.sw;
        EXPECT_NE(consoletext().find(std::string("option():  ") + c.quoted + " is not a legal page number switch"),
                  std::string::npos)
            << c.sw << "\n"
            << consoletext();
        EXPECT_TRUE(hasusage());
    }
}

TEST_F(options, TheRangeTableHoldsTwoHundredFiftySevenRanges) {
    // Equal ranges are not merged: each -o1 takes an entry of its own, which is what fills the
    // table.
    for (int i = 0; i < MAXRANGES; ++i) option("-o1");
    EXPECT_EQ(npageranges, MAXRANGES);
    EXPECT_TRUE(ends({"-o2"}));
    EXPECT_NE(consoletext().find("option():  -o2 is one page range too many (at most 257 -o switches)"),
              std::string::npos);
    // The refused range must leave the count alone, so that it does not run past the table.
    EXPECT_EQ(npageranges, MAXRANGES);
}

TEST_F(options, Magnification) {
    struct {
        const char* sw;
        // Small values are powers of 1.2 on a base of 1500: -m1 gives 1800, -m0.5 gives 1500 *
        // 1.2^0.5 = 1643 and -m-2 gives 1500 / 1.44 = 1042. Values such as 1000 are taken as they
        // stand. Anything else moves to the nearest legal value; 1606 lies 29 from both 1577 and
        // 1635 and goes up, while 1605 goes down.
        int32_t mag;
        // Three neighbouring legal values as the warning prints them. The chosen one stands in the
        // middle, except that 167 comes first and 6450 last.
        const char* family;  // null: no warning
    } cases[] = {{"-m1", 1800, nullptr},
                 {"-m0.5", 1643, nullptr},
                 {"-m-2", 1042, nullptr},
                 {"-m1000", 1000, nullptr},
                 {"-m1500", 1500, nullptr},
                 {"-m0.3", 1577, "..1500..1577..1635.."},
                 {"-m15", 6450, "..5375..5888..6450.."},
                 {"-m0", 167, "..167..183..201.."},
                 {"-m1606", 1635, "..1577..1635..1643.."},
                 {"-m1605", 1577, "..1500..1577..1635.."},
                 {"-m-20", 6450, "..5375..5888..6450.."}};
    for (auto c : cases) {
        restart();
        option(c.sw);
        EXPECT_EQ(runmag, c.mag) << c.sw;
        std::string con = consoletext();
        if (c.family) {
            EXPECT_NE(con.find("option():  Requested magnification"), std::string::npos) << c.sw;
            EXPECT_NE(con.find(std::string("  Magnification reset to nearest legal value ") + std::to_string(c.mag) +
                               " in family " + c.family),
                      std::string::npos)
                << c.sw << "\n"
                << con;
            // Before any DVI file: no counters line, no log file.
            EXPECT_EQ(con.find("Current TeX page counters"), std::string::npos);
        } else {
            EXPECT_EQ(con.find("Requested magnification"), std::string::npos) << c.sw;
        }
    }
    // The warning also names the value before it was reset: 1500 * 1.2^0.3 is 1584 after rounding,
    // and 1500 * 1.2^15 is 23111.
    restart();
    option("-m0.3");
    EXPECT_NE(consoletext().find("option():  Requested magnification 1584 not available."), std::string::npos);
    restart();
    option("-m-20");
    EXPECT_NE(consoletext().find("option():  Requested magnification -19 not available."), std::string::npos);
    restart();
    option("-m15");
    EXPECT_NE(consoletext().find("option():  Requested magnification 23111 not available."), std::string::npos);
}

TEST_F(options, LengthsWithUnits) {
    struct {
        const char* text;
        // The odd figures follow from TeX's units: 1157dd are 1238pt, 1cc is 12dd, 1pc is 12pt,
        // and one inch holds 72.27 * 65536 = 4736286.72sp.
        double inches;
    } cases[] = {{"1in", 1.0},
                 {"2.54cm", 1.0},
                 {"72.27pt", 1.0},
                 {"72bp", 1.0},
                 {"25.4mm", 1.0},
                 {"-0.5in", -0.5},
                 {".5IN", 0.5},
                 {"+2in", 2.0},
                 {"1pc", 12 / 72.27},
                 {"1cc", 0.1776685169020093},
                 {"1dd", 0.014805709741834108},
                 {"4736286.72sp", 1.0},
                 {"6.0225PC", 6.0225 * 12 / 72.27}};
    for (auto c : cases) EXPECT_NEAR(inch(c.text), c.inches, 1e-12) << c.text;
    // Asks for exact equality where the loop above allows 1e-12, so a reordering of the arithmetic
    // that is off in the last bit fails here.
    EXPECT_EQ(inch("2.54cm"), 1.0);
    EXPECT_EQ(inch("72.27pt"), 1.0);
    // The unit is required, must follow the number directly and must end the string.
    for (const char* bad : {"1", "1 in", "1inch", "in1", "2.54 cm"}) {
        restart();
        EXPECT_EQ(expectfatal([&] { inch(bad); }), 1) << bad;
        std::string con = consoletext();
        EXPECT_NE(con.find(std::string("inch():  Unrecognized dimension string [") + bad +
                           "];\nexpected one of bp, cc, cm, dd, in, mm, pc, pt or sp\n"),
                  std::string::npos)
            << bad;
        // A bad length ends the run without the usage text, unlike the switches that option()
        // itself refuses.
        EXPECT_FALSE(hasusage()) << bad;
    }
}

TEST_F(options, OffsetSwitchesGoThroughInch) {
    option("-x2.54cm");
    // The second "-" belongs to the value, so the offset is negative.
    option("-y-0.5in");
    EXPECT_DOUBLE_EQ(xoffset, 1.0);
    EXPECT_DOUBLE_EQ(yoffset, -0.5);
    EXPECT_TRUE(ends({"-x1"}));
    EXPECT_FALSE(hasusage());
}

TEST_F(options, UsageTextWritesTheHelpCommandLiterally) {
    // Holds "%s", a backslash followed by an n, and a lone "%" at the end. Each would be altered
    // if the command were used as a format string; it must come out character for character.
    strcpy(DVIHELP, "man %s \\n 100%");
    showusage(pconsole);
    std::string want =
        "[TeX82 DVI Translator Version 2.10b]\r\n[PostScript [Apple LaserWriter laser printer]]\r\n"
        "Usage: tavrek {-a} {-b} {-c#} {-d#} {-eENVNAME=value} {-ffontsubfile} {-l} {-m#} {-o#:#:#} "
        "{-o#:#} {-o#} {-p} {-r} {-v} {-x#{units}} {-y#{units}} {-z} dvifile(s)\r\n"
        "For documentation on this program, try the operating command(s):\r\n"
        "man %s \\n 100%\r\n\r\n";
    EXPECT_EQ(consoletext(), want);
}

}  // namespace
