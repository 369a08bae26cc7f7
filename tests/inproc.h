// In-process test harness: runs pieces of the translator against a scratch
// output file and a captured console, with all run state reset.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "base/diag.h"
#include "base/platform.h"
#include "base/settings.h"
#include "driver/run.h"
#include "dvi/dvifile.h"
#include "fonts/fontname.h"
#include "postscript/textout.h"
#include "support/bytes.h"

namespace tavrek::test {

// Resets the run, captures the console and opens a scratch output file.
class inproc : public ::testing::Test {
protected:
    std::string dir, outpath;
    FILE* console = nullptr;

    void SetUp() override {
        char tmpl[] = "/tmp/tavrek-unit-XXXXXX";
        dir = mkdtemp(tmpl);
        outpath = dir + "/out.tvk";
        resetrun();
        setdefaults();
        progname = "tavrek";
        console = tmpfile();
        pconsole = console;
        psstream = pfopen(outpath.c_str(), "wb");
        textbuf = (char*)calloc(TEXTBUFSIZE + 1, 1);
    }
    void TearDown() override {
        resetrun();
        pconsole = stderr;
        if (console) fclose(console);
        std::string cmd = "rm -rf '" + dir + "'";
        if (system(cmd.c_str()) != 0) {
        }
    }
    // A fresh start within one test, for tables of cases that end the run.
    void restart() {
        TearDown();
        SetUp();
    }
    // Everything written to the output file so far.
    std::string output() {
        if (psstream) pflush(psstream);
        return tavrek::test::read_text(outpath);
    }
    std::string consoletext() {
        fflush(console);
        std::string s;
        rewind(console);
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, console)) > 0) s.append(buf, n);
        return s;
    }
    // Runs f, which must end the run with a fatal error; returns the exit code.
    template <class F>
    int expectfatal(F f) {
        try {
            f();
        } catch (const runend& e) {
            return e.code;
        }
        ADD_FAILURE() << "expected the run to end";
        return -1;
    }
};

}  // namespace tavrek::test
