// Memory bounded by the document, and memory that cannot be had: the colour
// stacks of the page starts are kept only where they change, however deep
// and long they are, and an allocation that fails ends the run with the
// usual fatal message and exit code 1, the earlier output kept. The runs
// have their address space limited (ulimit -v), which the sanitizers'
// shadow memory does not allow: under them the tests are skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "endtoend.h"

using namespace tavrek::test;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// The program on `args` in `dir`, its address space limited to `kib` KiB.
runresult limited(const tempdir& dir, long kib, std::vector<std::string> args) {
    runoptions o;
    o.env = fontenv();
    o.cwd = dir.str();
    o.timeout = std::chrono::milliseconds(60000);
    args.insert(args.begin(), {"-c", "ulimit -v " + std::to_string(kib) + " && exec \"$0\" \"$@\"", TAVREK_BIN});
    return run_program("/bin/bash", args, o);
}

// The first page pushes 254 colours of 4,000 characters of PostScript each
// and never pops them; 1,999 pages follow. Every page starts with that
// stack of a megabyte: kept once, not once a page (2 GB), it converts in
// 256 MiB of address space.
TEST(boundedmemory, DeepLongColourStacksAreKeptOnceNotOncePerPage) {
    if (sanitized) GTEST_SKIP() << "address space limits do not go with the sanitizers";
    dvibuilder b;
    b.pre();
    b.bop({1});
    for (int i = 0; i < 254; ++i) b.xxx("color push \"" + std::string(4000, ' ') + std::to_string(i % 2) + " setgray");
    b.eop();
    for (int p = 2; p <= 2000; ++p) b.bop({p}).eop();
    tempdir dir;
    dir.write("deep.dvi", b.finish());
    runresult r = limited(dir, 256 * 1024, {"-q", "-o1:2", "deep"});
    EXPECT_TRUE(r.exited(0)) << r.describe();
    const std::string out = dir.read_text("deep.tvk");
    EXPECT_EQ(out.back(), '\004');
    // Page 2 starts with the whole stack: its top colour is set first.
    const std::string page2 = out.substr(out.find("%%Page: 2 "));
    EXPECT_NE(page2.find("1 setgray"), std::string::npos);
}

// A page table that cannot be had (a million pages, in an address space a
// few megabytes larger than a small document needs) is the fatal message
// "No allocable memory space left", exit code 1, the earlier output kept:
// never an abort without a word.
TEST(boundedmemory, MemoryThatCannotBeHadIsAFatalError) {
    if (sanitized) GTEST_SKIP() << "address space limits do not go with the sanitizers";
    tempdir dir;
    dir.write("small.dvi", numberedpages(2));
    long enough = 0;
    for (long kib = 8 * 1024; kib <= 256 * 1024 && !enough; kib += 1024)
        if (limited(dir, kib, {"-q", "small"}).exited(0)) enough = kib;
    ASSERT_GT(enough, 0);
    dvibuilder b;
    b.pre();
    for (int p = 0; p < 1000000; ++p) b.bop({p}).eop();
    dir.write("huge.dvi", b.finish());
    const std::string yesterday = "%!\r\nyesterday's output\r\n";
    dir.write("huge.tvk", yesterday);
    runresult r = limited(dir, enough + 2048, {"-q", "huge"});
    EXPECT_TRUE(r.exited(1)) << r.describe();
    EXPECT_NE(r.err.find("FATAL--dvifile():  No allocable memory space left\r\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(keptas("huge.tvk")), std::string::npos) << r.err;
    EXPECT_EQ(dir.read_text("huge.tvk"), yesterday);
}

}  // namespace
