// Pure pieces of run control and DVI access: string routines, mask tables,
// format ranking, name splitting, page counters and the byte readers.
#include <fstream>
#include <vector>

#include "inproc.h"

using namespace tavrek;

namespace {

class basics : public tavrek::test::inproc {};

TEST_F(basics, CaseInsensitiveCompareAndFind) {
    EXPECT_EQ(strcmpnc("Pk", "PK"), 0);
    EXPECT_EQ(strcmpnc("in", "IN"), 0);
    EXPECT_NE(strcmpnc("in", "inch"), 0);
    EXPECT_LT(strcmpnc("abc", "abd"), 0);
    EXPECT_GT(strcmpnc("b", "A"), 0);
    EXPECT_EQ(strfindnc("PK-GF-PXL", "pk"), 0);
    EXPECT_EQ(strfindnc("PK-GF-PXL", "GF"), 3);
    EXPECT_EQ(strfindnc("PK-GF-PXL", "PXL"), 6);
    EXPECT_EQ(strfindnc("PK-PXL", "GF"), -1);
    EXPECT_EQ(strfindnc("abc", ""), 0);
    EXPECT_EQ(strfindnc("ab", "abc"), -1);
}

TEST_F(basics, MaskTables) {
    EXPECT_EQ(pixelbit[0], 0x80000000u);
    EXPECT_EQ(pixelbit[31], 1u);
    EXPECT_EQ(power2[0], 1u);
    EXPECT_EQ(power2[31], 0x80000000u);
    EXPECT_EQ(lowbits[0], 0u);
    EXPECT_EQ(lowbits[5], 31u);
    EXPECT_EQ(lowbits[32], 0xFFFFFFFFu);
}

TEST_F(basics, Defaults) {
    EXPECT_STREQ(FONTLIST, "PK-GF-PXL");
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(runmag, 1500);
    EXPECT_EQ(charsizelimit, 150);
    EXPECT_TRUE(logenabled);
    EXPECT_DOUBLE_EQ(xoffset, 1.0);
}

TEST_F(basics, FormatRanksFollowFontlist) {
    struct {
        const char* list;
        int gf, pk, pxl;
    } cases[] = {{"PK-GF-PXL", 1, 0, 2}, {"gf", 2, -1, -1}, {"PXL-GF", 2, -1, 1},
                 {"GF-PK", 1, 2, -1},    {"pk", -1, 2, -1}, {"PXL", -1, -1, 2}};
    for (auto& c : cases) {
        strcpy(FONTLIST, c.list);
        rankformats();
        EXPECT_EQ(gforder, c.gf) << c.list;
        EXPECT_EQ(pkorder, c.pk) << c.list;
        EXPECT_EQ(pxlorder, c.pxl) << c.list;
    }
    strcpy(FONTLIST, "TFM");
    EXPECT_EQ(expectfatal([] { rankformats(); }), 1);
    EXPECT_NE(consoletext().find("dvifile():  FONTLIST does not define at least one of GF, PK, or PXL fonts"),
              std::string::npos);
}

TEST_F(basics, NameSplitting) {
    struct {
        const char* name;
        const char *dir, *base, *ext;
    } cases[] = {{"paper", "", "paper", ""},
                 {"paper.x", "", "paper", ".x"},
                 {"d:\\work.old\\paper", "d:\\work.old\\", "paper", ""},
                 {"sub/dir.d/paper.dvi", "sub/dir.d/", "paper", ".dvi"},
                 {"a\\b/c.tar.dvi", "a\\b/", "c.tar", ".dvi"}};
    for (auto& c : cases) {
        std::string d, b, e;
        splitname(c.name, d, b, e);
        EXPECT_EQ(d, c.dir) << c.name;
        EXPECT_EQ(b, c.base) << c.name;
        EXPECT_EQ(e, c.ext) << c.name;
    }
}

TEST_F(basics, PageCountersDropTrailingZeros) {
    int32_t a[10] = {12, 0, 0, 3};
    memcpy(texcounters, a, sizeof a);
    EXPECT_STREQ(pagecounters(), "12.0.0.3");
    int32_t b[10] = {-5};
    memcpy(texcounters, b, sizeof b);
    EXPECT_STREQ(pagecounters(), "-5");
    int32_t c[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, -2147483647 - 1};
    memcpy(texcounters, c, sizeof c);
    EXPECT_STREQ(pagecounters(), "1.2.3.4.5.6.7.8.9.-2147483648");
}

TEST_F(basics, ByteReadersAreBigEndianAndSeeEndOfFileAsAllOnes) {
    std::string path = dir + "/bytes";
    {
        std::ofstream out(path, std::ios::binary);
        out << std::string("\xff\xfe\x01\x02\x03\x04\x80", 7);
    }
    pfile* f = pfopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    EXPECT_EQ(readsint(f, 2), -2);
    pseek(f, 0, SEEK_SET);
    EXPECT_EQ(readuint(f, 2), 65534u);
    EXPECT_EQ(readuint(f, 4), 0x01020304u);
    EXPECT_EQ(readsint(f, 1), -128);
    EXPECT_EQ(readuint(f, 2), 0xFFFFFFFFu);
    EXPECT_EQ(readsint(f, 3), -1);
    uint8_t buf[2];
    readbytes(f, buf, 2);
    EXPECT_EQ(buf[0], 255);
    pfclose(f);
}

// Numbers are read straight from the read window when it holds all their
// bytes, and byte by byte where they cross its end or the file's: read in
// widths of 1 to 4 bytes through a file several windows long (every window
// end crossed at some width), then past the end, and pushed back on the way,
// they are what the bytes say, whole-file image or window.
TEST_F(basics, NumbersAcrossWindowEndsAndTheFilesEnd) {
    std::string path = dir + "/numbers";
    std::vector<uint8_t> bytes(200003);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = (uint8_t)(i * 131 + (i >> 9));
    {
        std::ofstream out(path, std::ios::binary);
        out.write((const char*)bytes.data(), (std::streamsize)bytes.size());
    }
    for (bool whole : {false, true}) {
        pfile* f = pfopen(path.c_str(), "rb");
        ASSERT_TRUE(f);
        if (whole) {
            ASSERT_TRUE(pbufferwhole(f, pfilesize(f)));
        }
        size_t pos = 0;
        for (int k = 0; pos < bytes.size() + 8; ++k) {
            int n = 1 + k % 4;
            uint32_t want = 0;
            for (int i = 0; i < n; ++i) want = (want << 8) | (pos + i < bytes.size() ? bytes[pos + i] : 0xFFFFFFFFu);
            int32_t swant = (int32_t)want;
            if (n < 4 && (want & (1u << (8 * n - 1)))) swant = (int32_t)(want | ~0u << (8 * n));
            if (k % 3 == 0) {
                ASSERT_EQ(readuint(f, n), want) << "whole " << whole << " at " << pos << " width " << n;
            } else {
                ASSERT_EQ(readsint(f, n), swant) << "whole " << whole << " at " << pos << " width " << n;
            }
            pos += (size_t)n;
            if (k % 5 == 0 && pos < bytes.size()) {
                int c = pgetc(f);
                ASSERT_EQ(c, bytes[pos]);
                pungetc(c, f);
            }
        }
        pfclose(f);
    }
}

// However the window is placed after a seek, the bytes read are the
// file's: a file of several windows walked backwards in short reads (as the
// back chain of pages is), read backwards a stretch at a time up to where
// the last one began (the pages in the default order), read forwards with
// seeks just past the window's end and short steps back (the pre-scan),
// from the end backwards a byte at a time, past its end, and at random.
TEST_F(basics, SeeksInEveryDirectionReadTheFilesBytes) {
    std::string path = dir + "/seeks";
    std::vector<uint8_t> bytes(300007);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = (uint8_t)(i * 37 + (i >> 8) + (i >> 16));
    {
        std::ofstream out(path, std::ios::binary);
        out.write((const char*)bytes.data(), (std::streamsize)bytes.size());
    }
    const long size = (long)bytes.size();
    pfile* f = pfopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    auto expect = [&](long pos, long n, const char* what) {
        std::vector<uint8_t> got((size_t)n);
        ASSERT_EQ(pseek(f, pos, SEEK_SET), 0);
        ASSERT_EQ(preadbytes(got.data(), (size_t)n, f), (size_t)n) << what << " at " << pos;
        for (long i = 0; i < n; ++i) ASSERT_EQ(got[(size_t)i], bytes[(size_t)(pos + i)]) << what << " at " << pos + i;
        ASSERT_EQ(ptell(f), pos + n) << what;
    };
    uint32_t seed = 1;
    auto next = [&seed](long below) {
        seed = seed * 1103515245u + 12345u;
        return (long)((seed >> 8) % (uint32_t)below);
    };
    for (long pos = size - 45; pos >= 0; pos -= 1 + next(9000)) expect(pos, 45, "back chain");
    for (long pos = size - 100, upto = size; pos >= 0; upto = pos, pos -= 1 + next(20000))
        expect(pos, upto - pos, "pages backwards");
    for (long pos = 0; pos + 20 < size; pos += 1 + next(3000)) {
        expect(pos, 20, "forwards");
        expect(pos + 3, 10, "a step back");
    }
    for (long pos = 65536; pos < size; pos += 65536) expect(pos + 2, 30, "just past a window");
    for (long pos = size - 1; pos > size - 70000; --pos) {
        ASSERT_EQ(pseek(f, pos, SEEK_SET), 0);
        ASSERT_EQ(pgetc(f), bytes[(size_t)pos]) << "from the end at " << pos;
    }
    for (long pos : {size, size + 1, size + 100000}) {
        ASSERT_EQ(pseek(f, pos, SEEK_SET), 0);
        EXPECT_EQ(pgetc(f), EOF) << pos;
        EXPECT_EQ(pgetc(f), EOF) << pos;
    }
    for (int k = 0; k < 2000; ++k) {
        long pos = next(size);
        expect(pos, next(size - pos < 100000 ? size - pos : 100000), "at random");
    }
    pfclose(f);
}

TEST_F(basics, WholeFileImageServesTheSameBytesAndPositions) {
    std::string path = dir + "/image";
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 70000; ++i) out.put((char)(i * 7));
    }
    pfile* f = pfopen(path.c_str(), "rb");
    ASSERT_TRUE(pbufferwhole(f, pfilesize(f)));
    pseek(f, 69999, SEEK_SET);
    EXPECT_EQ(pgetc(f), (69999 * 7) & 0xFF);
    EXPECT_EQ(pgetc(f), EOF);
    pseek(f, -3, SEEK_END);
    EXPECT_EQ(ptell(f), 69997);
    int c = pgetc(f);
    pungetc(c, f);
    EXPECT_EQ(pgetc(f), c);
    preleasewhole(f);
    EXPECT_EQ(ptell(f), 69998);
    EXPECT_EQ(pgetc(f), (69998 * 7) & 0xFF);
    pfclose(f);
}

TEST_F(basics, BackslashNamesOpenWithSlashes) {
    std::string sub = dir + "/300";
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    { std::ofstream(sub + "/f.pk") << "x"; }
    std::string dosname = dir + "/300\\f.pk";
    pfile* f = pfopen(dosname.c_str(), "rb");
    ASSERT_TRUE(f);
    EXPECT_EQ(pgetc(f), 'x');
    pfclose(f);
}

// Folders, devices and pipes are told from regular files, also under a DOS
// name; a name with nothing behind it is left to the open to report.
TEST_F(basics, OnlyFoldersDevicesAndPipesCountAsNotRegular) {
    std::string sub = dir + "/fig";
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    { std::ofstream(sub + "/a.ps") << "x"; }
    ASSERT_EQ(mkdir((sub + "/inner").c_str(), 0755), 0);
    const struct {
        std::string name;
        bool notregular;
    } cases[] = {
        {sub + "/a.ps", false},
        {dir + "/fig\\a.ps", false},
        {sub, true},
        {dir + "/fig\\inner", true},
        {"/dev/zero", true},
        {"/dev/null", true},
        {sub + "/none.ps", false},
        {dir + "/fig\\none.ps", false},
    };
    for (const auto& c : cases) EXPECT_EQ(pnotregular(c.name.c_str()), c.notregular) << c.name;
}

TEST_F(basics, DateTextHonoursSourceDateEpoch) {
    setenv("SOURCE_DATE_EPOCH", "0", 1);
    EXPECT_EQ(pdatetext(), "Thu Jan 01 00:00:00 1970");
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    EXPECT_EQ(pdatetext(), "Tue Nov 14 22:13:20 2023");
    unsetenv("SOURCE_DATE_EPOCH");
    EXPECT_EQ(pdatetext().size(), 24u);
}

// The date of SOURCE_DATE_EPOCH is worked out without the system's time
// zone file; it is the date gmtime gives, at the ends of days, months,
// years and centuries (leap or not), before 1970 and before the year 0,
// and at random across a million years either way.
TEST_F(basics, DateTextOfSourceDateEpochIsTheDateGmtimeGives) {
    std::vector<long long> times = {0,
                                    -1,
                                    1,
                                    86399,
                                    86400,
                                    -86400,
                                    -86401,
                                    951782400,
                                    951868799,
                                    951868800,
                                    4107542399,
                                    4107542400,
                                    -2203891200,
                                    -2203891201,
                                    -62167219200,
                                    -62167219201,
                                    253402300799,
                                    253402300800,
                                    -62198755200,
                                    1LL << 40,
                                    -(1LL << 40)};
    uint64_t seed = 7;
    for (int k = 0; k < 20000; ++k) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        const long long years = 31556952000000LL;  // a million years of 365.2425 days
        times.push_back((long long)((seed >> 1) % (uint64_t)(2 * years)) - years);
    }
    static const char* wd[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* mo[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (long long t : times) {
        time_t tt = (time_t)t;
        struct tm g;
        ASSERT_TRUE(gmtime_r(&tt, &g)) << t;
        char want[64];
        snprintf(want, sizeof want, "%s %s %02d %02d:%02d:%02d %04d", wd[g.tm_wday], mo[g.tm_mon], g.tm_mday, g.tm_hour,
                 g.tm_min, g.tm_sec, g.tm_year + 1900);
        setenv("SOURCE_DATE_EPOCH", std::to_string(t).c_str(), 1);
        ASSERT_EQ(pdatetext(), std::string(want).substr(0, 24)) << t;
    }
    unsetenv("SOURCE_DATE_EPOCH");
}

// Each environment setting holds a value as long as the system's longest
// path; one character more is refused, saying why.
TEST_F(basics, EnvironmentValueLongerThanAPathIsRefused) {
    for (const char* name : {"DVIHELP", "TEXINPUTS", "TEXFONTS", "FONTLIST"}) {
        SCOPED_TRACE(name);
        std::string value(PATHCAP, 'f');
        setenv(name, value.c_str(), 1);
        setdefaults();
        const char* held = std::string(name) == "DVIHELP"     ? DVIHELP
                           : std::string(name) == "TEXINPUTS" ? TEXINPUTS
                           : std::string(name) == "TEXFONTS"  ? TEXFONTS
                                                              : FONTLIST;
        EXPECT_EQ(std::string(held), value);
        setenv(name, (value + "f").c_str(), 1);
        EXPECT_EQ(expectfatal([] { setdefaults(); }), 1);
        unsetenv(name);
        EXPECT_NE(
            consoletext().find(std::string(name) + " value of " + std::to_string(PATHCAP + 1) +
                               " characters is longer than the system's path limit of " + std::to_string(PATHCAP)),
            std::string::npos);
    }
}

}  // namespace
