// Runs a fuzz harness over saved inputs, without libFuzzer: the test suite
// replays the seed corpora and the regression files of every harness this
// way, in the normal build and under the sanitizers.
//
//   fuzz_dvi_replay [--limit SECONDS] DIR-OR-FILE...
//
// Every regular file of each folder (names starting with '.' left out) is
// given to LLVMFuzzerTestOneInput once, in name order. The replay fails
//   - when an argument names nothing, or no input was found at all;
//   - when one input runs longer than the limit (default 20 s): the alarm
//     names the input and aborts, so a hang fails instead of stalling;
//   - when an input named "ok-*" (a well-formed seed) does not end with
//     exit code 0 or its output lacks the harness's mark (fuzzokmark, line
//     ends not counted), which shows that the harness really reaches the
//     reader it is meant for.
// A crash or sanitizer report ends the process, which fails the test.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzzcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

char current[4096] = "(none)";

void onalarm(int) {
    const char head[] = "\nreplay: time limit exceeded by input ";
    ssize_t r = write(2, head, sizeof head - 1);
    r = write(2, current, strlen(current));
    r = write(2, "\n", 1);
    (void)r;
    abort();
}

std::string unbroken(std::string s) {
    std::erase_if(s, [](char c) { return c == '\r' || c == '\n'; });
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    unsigned limit = 20;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--limit" && i + 1 < argc) {
            limit = static_cast<unsigned>(std::atoi(argv[++i]));
            continue;
        }
        std::error_code ec;
        if (fs::is_directory(a, ec)) {
            std::vector<fs::path> here;
            for (const auto& e : fs::directory_iterator(a))
                if (e.is_regular_file() && e.path().filename().string()[0] != '.') here.push_back(e.path());
            std::sort(here.begin(), here.end());
            inputs.insert(inputs.end(), here.begin(), here.end());
        } else if (fs::is_regular_file(a, ec)) {
            inputs.push_back(a);
        } else {
            fprintf(stderr, "replay: %s: no such file or folder\n", a.c_str());
            return 2;
        }
    }
    if (inputs.empty()) {
        fprintf(stderr, "replay: no inputs\n");
        return 2;
    }

    signal(SIGALRM, onalarm);
    int failures = 0, ok = 0;
    double slowest = 0;
    std::string slowname;
    for (const fs::path& p : inputs) {
        std::ifstream in(p, std::ios::binary);
        std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        snprintf(current, sizeof current, "%s", p.c_str());
        const auto start = std::chrono::steady_clock::now();
        alarm(limit);
        LLVMFuzzerTestOneInput(data.data(), data.size());
        alarm(0);
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (secs > slowest) slowest = secs, slowname = p.filename().string();

        if (p.filename().string().rfind("ok-", 0) == 0) {
            ++ok;
            // The program breaks long output lines anywhere in a glyph's
            // data, so line ends are left out of the comparison.
            const std::string out = unbroken(tavrek::fuzz::readfile(tavrek::fuzz::outputpath));
            if (tavrek::fuzz::lastexit != 0) {
                fprintf(stderr, "replay: %s: exit code %d, expected 0\n", p.c_str(), tavrek::fuzz::lastexit);
                ++failures;
            } else if (out.find(unbroken(fuzzokmark)) == std::string::npos) {
                fprintf(stderr, "replay: %s: output %s lacks \"%s\"\n", p.c_str(), tavrek::fuzz::outputpath.c_str(),
                        fuzzokmark);
                ++failures;
            }
        }
    }
    printf("replay: %zu inputs (%d well-formed seeds checked), slowest %.3f s (%s), %d failures\n", inputs.size(), ok,
           slowest, slowname.c_str(), failures);
    return failures ? 1 : 0;
}
