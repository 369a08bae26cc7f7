// The long options beside the switches: --help against the manual page,
// --version, --output to a file or the standard output, --pages by TeX page
// number (\count0), their refusals, and the header's paper and page count.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "endtoend.h"

namespace tavrek::test {
namespace {

// The "%%Page:" labels of a document, in order.
std::vector<std::string> labels(const std::string& ps) {
    std::vector<std::string> l;
    static const std::regex page("%%Page: (-?[0-9]+) ");
    for (auto it = std::sregex_iterator(ps.begin(), ps.end(), page); it != std::sregex_iterator(); ++it)
        l.push_back((*it)[1]);
    return l;
}

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += (s.empty() ? "" : " ") + x;
    return s;
}

// A document from its date to its trailer: without the title, the command
// line (continued on further lines when long), and the page table, whose
// offsets the title's length moves.
std::string untitled(const std::string& ps) {
    const size_t from = ps.find("%%CreationDate: "), to = ps.find("%%Trailer");
    if (from == std::string::npos || to == std::string::npos) return "<no header or trailer>";
    return ps.substr(from, to - from);
}

// The switches a text names: each "-x" or "--word" standing first on a line
// of the help, as its leading dashes and letters.
std::set<std::string> helpswitches(const std::string& help) {
    std::set<std::string> s;
    static const std::regex entry("(^|\n)  (--?[a-z]+)");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), entry); it != std::sregex_iterator(); ++it)
        s.insert((*it)[2]);
    return s;
}

// The switches of the manual's OPTIONS section: the bold words of the
// ".B" and ".BI" lines that begin with a dash (\-).
std::set<std::string> manualswitches(const std::string& man) {
    std::set<std::string> s;
    size_t from = man.find("\n.SH OPTIONS"), to = man.find("\n.SH ", from + 1);
    std::istringstream lines(man.substr(from, to - from));
    static const std::regex bold("^\\.BI? ((\\\\-)+)([a-z]+)");
    std::string line;
    std::smatch m;
    while (std::getline(lines, line))
        if (std::regex_search(line, m, bold))
            s.insert(std::regex_replace(m[1].str(), std::regex("\\\\"), "") + m[3].str());
    return s;
}

TEST(LongOptions, HelpAndTheManualListTheSameSwitches) {
    runresult r = run_tavrek({"--help"}, fontenv());
    EXPECT_TRUE(r.exited(0)) << r.describe();
    EXPECT_EQ(r.err, "");
    const std::set<std::string> help = helpswitches(r.out);
    const std::set<std::string> man = manualswitches(read_text(TAVREK_SOURCE_DIR "/share/tavrek.1"));
    EXPECT_EQ(joined({help.begin(), help.end()}), joined({man.begin(), man.end()}));
    // Every switch the program takes, and none it refuses (-r, -z).
    EXPECT_EQ(
        joined({help.begin(), help.end()}),
        "--dsc --fonts --help --output --pages --resolution --version -a -b -c -d -e -f -l -m -o -p -q -s -v -x -y");
    // --help ends the run wherever it stands, without reading a file.
    r = run_tavrek({"-q", "nosuch.dvi", "--help"}, fontenv());
    EXPECT_TRUE(r.exited(0)) << r.describe();
    EXPECT_NE(r.out.find("--pages=LIST"), std::string::npos);
    r = run_tavrek({"--version"}, fontenv());
    EXPECT_TRUE(r.exited(0)) << r.describe();
    EXPECT_EQ(r.out, "tavrek 2.10b\r\n");
}

TEST(LongOptions, MalformedOnesAreRefused) {
    struct {
        const char* arg;
        const char* why;
    } cases[] = {
        {"--frobnicate", " (see --help)"},
        {"--help=yes", " (see --help)"},
        {"--dsc=1", " (see --help)"},
        {"--output", " (see --help)"},
        {"--output=", " (--output= takes a file name, or - for the standard output)"},
        {"--pages", " (see --help)"},
        {"--pages=", " (--pages= takes numbers such as 3-5,9,12-)"},
        {"--pages=-", " (--pages= takes numbers such as 3-5,9,12-)"},
        {"--pages=1,,3", " (--pages= takes numbers such as 3-5,9,12-)"},
        {"--pages=2-3,", " (--pages= takes numbers such as 3-5,9,12-)"},
        {"--pages=3x", " (--pages= takes numbers such as 3-5,9,12-)"},
        {"--pages=+2", " (--pages= takes numbers such as 3-5,9,12-)"},
        {"--pages=99999999999", " (--pages= takes numbers such as 3-5,9,12-)"},
        {"--pages=5-3", " (a range of --pages= runs from the lower number to the higher)"},
        {"--pages=-1--3", " (a range of --pages= runs from the lower number to the higher)"},
    };
    for (const auto& c : cases) {
        tempdir dir;
        dir.write("doc.dvi", cleandoc());
        runresult r = run_tavrek({c.arg, "doc"}, fontenv(), dir.str());
        EXPECT_TRUE(r.exited(1)) << c.arg << r.describe();
        const std::string msg = std::string("option():  ") + c.arg + " is not a legal switch" + c.why;
        EXPECT_EQ(r.err, usage() + fatalconsole(msg, "0")) << c.arg;
        EXPECT_FALSE(dir.exists("doc.tvk")) << c.arg;
    }
}

TEST(LongOptions, OutputGoesToTheNamedFileAndTheLogStaysBesideTheDvi) {
    tempdir dir;
    dir.write("in/doc.dvi", missingfontdoc());
    std::filesystem::create_directories(dir / "out");
    runresult r = run_tavrek({"-q", "--output=out/paper.ps", "in/doc"}, fontenv(), dir.str());
    EXPECT_TRUE(r.exited(0)) << r.describe();
    EXPECT_EQ(listing(dir / "out"), std::vector<std::string>{"paper.ps"});
    EXPECT_EQ(listing(dir / "in"), (std::vector<std::string>{"doc.dvi", "doc.err"}));
    const std::string named = dir.read_text("out/paper.ps");
    r = run_tavrek({"-q", "--output=out/paper.ps", "in/doc"}, fontenv(), dir.str());
    // The same document as beside the DVI file, but for the command line in its title.
    r = run_tavrek({"-q", "in/doc"}, fontenv(), dir.str());
    const std::string beside = dir.read_text("in/doc.tvk");
    EXPECT_TRUE(untitled(named) == untitled(beside));

    // The named file takes its name only when complete: a run that fails
    // leaves the earlier one as it was, and nothing beside it.
    dir.write("out/paper.ps", "yesterday's output\n");
    dir.write("in/bad.dvi", "not a DVI file\n");
    r = run_tavrek({"-q", "--output=out/paper.ps", "in/bad"}, fontenv(), dir.str());
    EXPECT_TRUE(r.exited(1)) << r.describe();
    EXPECT_NE(r.err.find("[Output file [out/paper.ps] not completed"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read_text("out/paper.ps"), "yesterday's output\n");
    EXPECT_EQ(listing(dir / "out"), std::vector<std::string>{"paper.ps"});

    // A name that cannot be made is not moved elsewhere.
    r = run_tavrek({"-q", "--output=nofolder/paper.ps", "in/doc"}, fontenv(), dir.str());
    EXPECT_TRUE(r.exited(1)) << r.describe();
    EXPECT_NE(r.err.find("can't open [nofolder/paper.ps]"), std::string::npos) << r.err;
    EXPECT_FALSE(dir.exists("paper.ps"));

    // Nor is the output written over the DVI file it reads.
    const std::string dvi = dir.read_text("in/doc.dvi");
    r = run_tavrek({"-q", "--output=in/doc.dvi", "in/doc"}, fontenv(), dir.str());
    EXPECT_TRUE(r.exited(1)) << r.describe();
    EXPECT_TRUE(dir.read_text("in/doc.dvi") == dvi);
}

TEST(LongOptions, OneOutputNameForSeveralDviFilesIsRefused) {
    tempdir dir;
    dir.write("a.dvi", cleandoc());
    dir.write("b.dvi", cleandoc());
    for (const char* out : {"--output=both.ps", "--output=-"}) {
        runresult r = run_tavrek({"-q", out, "a", "b"}, fontenv(), dir.str());
        EXPECT_TRUE(r.exited(1)) << out << r.describe();
        const std::string name = std::string(out).substr(9);
        EXPECT_EQ(r.err, usage() + fatalconsole("option():  --output=" + name +
                                                    " names one output file, but 2 DVI files are given",
                                                "0"))
            << out;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(listing(dir.path()).size(), 2u) << out;
    }
}

TEST(LongOptions, OutputToTheStandardOutput) {
    tempdir dir;
    dir.write("doc.dvi", missingfontdoc());
    runresult r = run_tavrek({"--output=-", "doc"}, fontenv(), dir.str());
    EXPECT_TRUE(r.exited(0)) << r.describe();
    // The messages stay on the console, the log beside the DVI file.
    EXPECT_NE(r.err.find("[Output on the standard output]\r\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Font file"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Font file"), std::string::npos);
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"doc.dvi", "doc.err"}));
    r = run_tavrek({"-q", "--output=-", "doc"}, fontenv(), dir.str());
    const std::string piped = r.out;
    run_tavrek({"-q", "doc"}, fontenv(), dir.str());
    EXPECT_TRUE(untitled(piped) == untitled(dir.read_text("doc.tvk")));
    EXPECT_EQ(piped.back(), '\004');

    // A pipe whose reader has gone, and a standard output that is closed,
    // are said to be what they are, not a full disk.
    dir.write("long.dvi", numberedpages(20000));
    runoptions o;
    o.env = fontenv();
    o.env["TAVREK"] = TAVREK_BIN;
    o.cwd = dir.str();
    r = run_program("/bin/sh", {"-c", "\"$TAVREK\" -q --output=- long 2>err.txt | true; cat err.txt"}, o);
    EXPECT_NE(r.out.find("FATAL--endpage():  Output error -- the standard output cannot be written: Broken pipe\r\n"),
              std::string::npos)
        << r.out;
    r = run_program("/bin/sh", {"-c", "\"$TAVREK\" -q --output=- long >&-"}, o);
    EXPECT_TRUE(r.exited(1)) << r.describe();
    EXPECT_NE(r.err.find("FATAL--dviinit(): " + prog +
                         ": can't write the output to the standard output: Bad file descriptor\r\n"),
              std::string::npos)
        << r.err;
}

// --pages chooses by \count0: negative numbers are pages TeX numbers so,
// each item a number or a range open at either end; with -o, the pages both
// choose. Pages go out in the order of the file with -b.
TEST(LongOptions, PagesChooseByTexPageNumber) {
    const bytes doc = emptypages({-1, -2, -3, 1, 2, 3, 4, 5, 3, 12, 13, 2147483647, -2147483647 - 1});
    struct {
        std::vector<std::string> sw;
        std::string labels;
    } cases[] = {
        {{"--pages=1-2"}, "1 2"},
        {{"--pages=3"}, "3 3"},
        {{"--pages=-2"}, "-2"},
        {{"--pages=-2--1"}, "-1 -2"},
        {{"--pages=-1-2"}, "-1 1 2"},
        {{"--pages=3-5,9,12-"}, "3 4 5 3 12 13 2147483647"},
        {{"--pages=:0"}, "-1 -2 -3 -2147483648"},
        {{"--pages=2:3"}, "2 3 3"},
        {{"--pages=-3-"}, "-1 -2 -3 1 2 3 4 5 3 12 13 2147483647"},
        {{"--pages=1", "--pages=13"}, "1 13"},
        {{"--pages=3", "-o1:6"}, "3"},
        {{"--pages=3", "-o-5:-1"}, "3"},
        {{"--pages=6-11"}, ""},
    };
    for (const auto& c : cases) {
        tempdir dir;
        dir.write("doc.dvi", doc);
        std::vector<std::string> args = c.sw;
        args.insert(args.end(), {"-q", "-b", "doc"});
        runresult r = run_tavrek(args, fontenv(), dir.str());
        const std::string what = ::testing::PrintToString(c.sw);
        EXPECT_TRUE(r.exited(0)) << what << r.describe();
        const std::string out = dir.read_text("doc.tvk");
        EXPECT_EQ(joined(labels(out)), c.labels) << what;
        // %%Pages counts the pages written.
        const size_t n = labels(out).size();
        EXPECT_NE(out.find("%%Pages: " + std::to_string(n) + " \r\n"), std::string::npos) << what;
        // A list that chooses no page says so.
        EXPECT_EQ(dir.exists("doc.err"), n == 0) << what;
    }
}

// The header states the document's paper, from its papersize special,
// turned with landscape; letter when it names none.
TEST(LongOptions, HeaderStatesTheDocumentsPaper) {
    struct {
        std::vector<std::string> specials;
        std::string dims;
    } cases[] = {
        {{}, "0 0 612 792"},
        {{"papersize=210mm,297mm"}, "0 0 595 842"},
        {{"papersize=8.5in,14in"}, "0 0 612 1008"},
        {{"papersize=210mm,297mm", "landscape"}, "0 0 842 595"},
        {{"landscape"}, "0 0 612 792"},
    };
    for (const auto& c : cases) {
        dvibuilder b;
        b.pre();
        b.bop({1});
        for (const auto& s : c.specials) b.xxx(s);
        b.eop();
        tempdir dir;
        dir.write("doc.dvi", b.finish());
        runresult r = run_tavrek({"-q", "doc"}, fontenv(), dir.str());
        EXPECT_TRUE(r.exited(0)) << r.describe();
        const std::string out = dir.read_text("doc.tvk");
        EXPECT_NE(out.find("\r\n%%Dimensions: " + c.dims + "\r\n"), std::string::npos) << c.dims;
        r = run_tavrek({"-q", "--dsc", "doc"}, fontenv(), dir.str());
        const std::string dsc = dir.read_text("doc.tvk");
        EXPECT_NE(dsc.find("\n%%BoundingBox: " + c.dims + "\n"), std::string::npos) << c.dims;
        const std::string wh = c.dims.substr(4);
        EXPECT_TRUE(std::regex_search(dsc, std::regex("\n%%DocumentMedia: [A-Za-z0-9]+ " + wh + " 0 \\(\\) \\(\\)\n")))
            << c.dims;
    }
}

}  // namespace
}  // namespace tavrek::test
