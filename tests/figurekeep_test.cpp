// What is learned of a kept figure file (its section, its box, its runs as
// written) serves a later \special naming the same unchanged file, and is
// forgotten with the copy: the output of each include and figure is the
// bytes a first reading of the file as it stands then writes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "inproc.h"
#include "special/figure.h"
#include "special/filekeep.h"
#include "special/special.h"

namespace tavrek::test {
namespace {

class figurekeep : public inproc {
protected:
    void SetUp() override {
        inproc::SetUp();
        plainnames.clear();
        searchednames.clear();
        resetkeptfiles();
    }
    void TearDown() override {
        plainnames.clear();
        searchednames.clear();
        resetkeptfiles();
        inproc::TearDown();
    }
    std::string path(const std::string& file) const { return dir + "/" + file; }
    void put(const std::string& file, const std::string& text) const { write_file(path(file), std::string_view(text)); }
    // The output and the console of one \special, as run now.
    std::string run(const std::string& text) {
        const size_t before = output().size(), said = consoletext().size();
        if (!figure(text.c_str())) special(text.c_str());
        const std::string out = output().substr(before);
        lastconsole = consoletext().substr(said);
        return out;
    }
    // The same, read afresh: nothing kept nor learned of any file before.
    std::string fresh(const std::string& text) {
        plainnames.clear();
        resetkeptfiles();
        return run(text);
    }
    std::string lastconsole;
};

// A figure file of each kind, named on page after page: every include and
// figure writes what the first did, and after the file is rewritten (another
// box, another body, another section) what a first reading of the new file
// writes.
TEST_F(figurekeep, ARepeatedFigureWritesWhatAFirstReadingOfTheFileWrites) {
    std::string dos = std::string("\xC5\xD0\xD3\xC6", 4);
    auto le32 = [](uint32_t v) {
        return std::string{(char)(v & 255), (char)(v >> 8 & 255), (char)(v >> 16 & 255), (char)(v >> 24)};
    };
    const std::string section = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 1 2 30 40\nnewpath 0 0 moveto\n";
    dos += le32(30) + le32((uint32_t)section.size()) + std::string(16, '\0') + "\xFF\xFF" + section;
    const struct {
        const char* what;
        std::string special;
        std::string before, after;
    } cases[] = {
        {"include of a marked body", "include f.ps",
         "%!\n%%BoundingBox: 0 0 72 72\n%begin(plot)\n1 2 moveto\n%end(plot)\n",
         "%!\n%%BoundingBox: 5 6 50 60\n%begin(plot)\n3 4 lineto stroke\n%end(plot)\n"},
        {"include of a body after its header comments", "include f.ps", "%!\n%%BoundingBox: 0 0 10 10\nfill\n",
         "%%BoundingBox: 0 0 10 10\n% more\nfill stroke"},
        {"include of a box at the end", "include f.ps", "%%BoundingBox: (atend)\nfill\n%%BoundingBox: 1 1 9 9\n",
         "%%BoundingBox: (atend)\nfill\n%%BoundingBox: 2 2 8 8\n"},
        {"include whose box goes", "include f.ps", "%%BoundingBox: 0 0 10 10\nfill\n", "fill\n"},
        {"include whose box comes", "include f.ps", "fill\n", "%%BoundingBox: 0 0 10 10\nfill\n"},
        {"overlay", "overlay f.ps", "%!\nfill\n", "%!\nstroke\n"},
        {"include of a DOS EPS file", "include f.ps", dos, "%!\n%%BoundingBox: 0 0 72 72\nfill\n"},
        {"include of a bad DOS EPS header", "include f.ps", dos.substr(0, 20), dos},
        {"psfile= figure", "psfile=f.ps hscale=50", "%!\n%%BoundingBox: 0 0 72 72\nfill\n", "%!\nstroke\n"},
        {"psfile= figure clipped to its box", "psfile=f.ps clip", "%%BoundingBox: 0 0 72 72\nfill\n",
         "%%BoundingBox: 1 2 3 4\n%%HiResBoundingBox: 1.5 2.5 3 4\nfill\n"},
        {"psfile= figure of a DOS EPS file", "psfile=f.ps rwi=100", dos, "%%BoundingBox: 0 0 72 72\nfill\n"},
    };
    for (const auto& c : cases) {
        const std::string text =
            c.special.substr(0, c.special.find("f.ps")) + path("f.ps") + c.special.substr(c.special.find("f.ps") + 4);
        put("f.ps", c.before);
        const std::string first = fresh(text), firstsaid = lastconsole;
        for (int page = 0; page < 3; ++page) {
            EXPECT_EQ(run(text), first) << c.what << ", page " << page;
            EXPECT_EQ(lastconsole, firstsaid) << c.what << ", page " << page;
        }
        // The times of the file tell it changed, once the file system's
        // clock has moved on.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        put("f.ps", c.after);
        const std::string changed = run(text), changedsaid = lastconsole;
        EXPECT_NE(changed + changedsaid, first + firstsaid) << c.what;
        EXPECT_EQ(run(text), changed) << c.what;
        EXPECT_EQ(fresh(text), changed) << c.what;
        EXPECT_EQ(lastconsole, changedsaid) << c.what;
    }
}

// One kept file named by an include and by a figure, which write different
// bodies, and with each line end the output may have: each as a first
// reading writes it, whatever came before.
TEST_F(figurekeep, EachBodyAndLineEndHasItsOwnRun) {
    put("f.ps", "%!\n%%BoundingBox: 0 0 72 72\n%begin(plot)\nfill\n%end(plot)\nshowpage\n");
    const std::string include = "include " + path("f.ps"), figure = "psfile=" + path("f.ps");
    lfends = false;
    const std::string a = fresh(include), b = fresh(figure);
    lfends = true;
    const std::string alf = fresh(include), blf = fresh(figure);
    EXPECT_NE(a, b);
    EXPECT_NE(a, alf);
    EXPECT_NE(b, blf);
    for (int i = 0; i < 2; ++i)
        for (bool lf : {false, true}) {
            lfends = lf;
            EXPECT_EQ(run(include), lf ? alf : a) << i << lf;
            EXPECT_EQ(run(figure), lf ? blf : b) << i << lf;
        }
    lfends = false;
}

// What is learned of a copy counts with it against the room for kept files
// and goes when the copy does.
TEST_F(figurekeep, WhatIsLearnedCountsWithTheCopy) {
    const std::string body = "%!\n%%BoundingBox: 0 0 72 72\nfill\n";
    put("f.ps", body);
    run("include " + path("f.ps"));
    const int64_t withrun = keptfilebytes();
    EXPECT_GT(withrun, (int64_t)body.size());
    run("include " + path("f.ps"));
    EXPECT_EQ(keptfilebytes(), withrun);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    put("f.ps", body + "stroke\n");
    EXPECT_EQ(keptfile(path("f.ps").c_str()), nullptr);
    EXPECT_EQ(keptfilebytes(), 0);
    // A file whose run finds no room keeps its copy alone and writes as the
    // first reading does.
    put("big.ps", "%%BoundingBox: 0 0 1 1\n" + std::string((size_t)KEEPFILEMAX - 100, '%') + "\nfill\n");
    for (int i = 0; i < KEEPFILESMAX / KEEPFILEMAX - 1; ++i) {
        const std::string name = "c" + std::to_string(i) + ".ps";
        put(name, std::string((size_t)KEEPFILEMAX, 'x'));
        pfile* f = specopen(path(name).c_str());
        ASSERT_NE(f, nullptr);
        pfclose(f);
    }
    const int64_t copies = keptfilebytes();
    const std::string first = run("include " + path("big.ps"));
    EXPECT_EQ(keptfilebytes(), copies + (int64_t)KEEPFILEMAX - 100 + 29) << "the copy alone";
    EXPECT_EQ(run("include " + path("big.ps")), first);
}

}  // namespace
}  // namespace tavrek::test
