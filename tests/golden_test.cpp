// Whole output files of real TeX documents against checked expected files.
//
// The expected files were checked by rendering them in Ghostscript (see
// render_test.cpp for the pixel checks). After an intended change of the
// output, remake them with TAVREK_UPDATE_GOLDEN=1 and review the difference.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/bytes.h"
#include "support/runtavrek.h"

namespace fs = std::filesystem;
using tavrek::test::run_program;

namespace {

// The first line where two outputs differ, with its number, both versions.
std::string firstdifference(const std::string& got, const std::string& want) {
    size_t at = 0, line = 1;
    while (at < got.size() && at < want.size() && got[at] == want[at]) {
        if (got[at] == '\n') ++line;
        ++at;
    }
    auto lineof = [&](const std::string& s) {
        size_t b = s.rfind('\n', at == 0 ? 0 : at - 1);
        b = (b == std::string::npos || at == 0) ? 0 : b + 1;
        size_t e = s.find('\n', at);
        return s.substr(b, (e == std::string::npos ? s.size() : e) - b);
    };
    return "first difference at line " + std::to_string(line) + ":\n  got:  " + lineof(got) +
           "\n  want: " + lineof(want);
}

struct goldencase {
    const char* name;  // expected file tests/expected/<name>.tvk
    const char* dvi;   // relative to the source tree
    std::vector<std::string> switches;
};

// A case as the test listing shows it: its name and switches, never the
// bytes of its pointers, so that the listing is the same on every run.
void PrintTo(const goldencase& c, std::ostream* os) { *os << c.name << " " << ::testing::PrintToString(c.switches); }

class golden : public ::testing::TestWithParam<goldencase> {};

// Converts a DVI file of the source tree in a scratch folder of its own
// (named for `tag`) and returns the output; the folder stays, and its path
// goes to `kept`, so that a failing test can point to it.
std::string convert(const std::string& tag, const char* dvipath, const std::vector<std::string>& switches,
                    fs::path& kept) {
    fs::path src = TAVREK_SOURCE_DIR;
    fs::path work = fs::temp_directory_path() / ("tavrek-golden-" + tag + "-" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    fs::path dvi = src / dvipath;
    fs::copy_file(dvi, work / dvi.filename());
    for (const char* extra : {"fig.ps"}) {
        fs::path p = dvi.parent_path() / extra;
        if (fs::exists(p)) fs::copy_file(p, work / extra);
    }
    // Relative font and prolog directories keep machine paths out of the output.
    fs::create_directory_symlink(dvi.parent_path() / "fonts", work / "fonts");
    fs::create_directory_symlink(src / "share", work / "share");
    // The title line holds the program's path as invoked: run it as ./tavrek.
    fs::create_symlink(TAVREK_BIN, work / "tavrek");
    std::vector<std::string> args = switches;
    args.push_back(dvi.filename().string());
    auto r = run_program(
        "./tavrek", args,
        {.env = {{"TEXFONTS", "fonts/"}, {"TEXINPUTS", "share/"}, {"SOURCE_DATE_EPOCH", "0"}}, .cwd = work.string()});
    EXPECT_TRUE(r.exited(0)) << r.describe();
    kept = work;
    return tavrek::test::read_text(work / (dvi.stem().string() + ".tvk"));
}

TEST_P(golden, OutputMatchesTheExpectedFile) {
    const goldencase& c = GetParam();
    fs::path work;
    std::string out = convert(c.name, c.dvi, c.switches, work);
    ASSERT_FALSE(out.empty());
    fs::path expected = fs::path(TAVREK_SOURCE_DIR) / "tests" / "expected" / (std::string(c.name) + ".tvk");
    if (getenv("TAVREK_UPDATE_GOLDEN")) {
        std::ofstream(expected, std::ios::binary) << out;
    }
    std::string want = tavrek::test::read_text(expected);
    ASSERT_FALSE(want.empty()) << "missing " << expected;
    EXPECT_TRUE(out == want) << "output differs from " << expected << " (sizes " << out.size() << " and " << want.size()
                             << "); kept in " << work << "\n"
                             << firstdifference(out, want);
    if (out == want) fs::remove_all(work);
    EXPECT_EQ(out.back(), '\004');
}

INSTANTIATE_TEST_SUITE_P(documents, golden,
                         ::testing::Values(goldencase{"plain", "tests/fixtures/plain.dvi", {}},
                                           goldencase{"plain-v-c2", "tests/fixtures/plain.dvi", {"-v", "-c2", "-b"}},
                                           goldencase{"sample", "examples/sample.dvi", {"-b"}},
                                           goldencase{"figure", "tests/fixtures/figure.dvi", {"-q"}}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!isalnum((unsigned char)ch)) ch = '_';
                             return n;
                         });

}  // namespace
