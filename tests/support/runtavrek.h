// Running the built program, and scratch folders for its files.
//
//   tempdir dir;
//   dir.write("a.dvi", file);
//   runresult r = run_tavrek({"-o", "a.ps", "a.dvi"}, {{"TEXFONTS", dir.str()}}, dir.str());
//   EXPECT_EQ(r.exit_code, 0) << r.describe();
//   EXPECT_THAT(r.err, HasSubstr("[1]"));
//
// run_tavrek() gives the program exactly the environment asked for plus
// PATH (and the sanitizer settings ASAN_OPTIONS, UBSAN_OPTIONS and
// LSAN_OPTIONS when this process has them), standard input from /dev/null,
// and kills its process group when it runs past the time limit.  A run that
// ends by a signal or by the time limit fails the calling test, whatever it
// goes on to check.  run_program() is the same for any program, and reports
// without failing anything.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/bytes.h"

#if __has_include(<gtest/gtest.h>)
#include <gtest/gtest.h>
#endif

namespace tavrek::test {

struct runresult {
    int exit_code = -1;  // -1 unless the program exited by itself
    int signal = 0;      // the signal that ended it, else 0
    bool timed_out = false;
    std::string out;  // standard output
    std::string err;  // standard error: the program's console

    bool exited(int code) const { return signal == 0 && !timed_out && exit_code == code; }
    std::string describe() const {
        std::string s;
        if (timed_out)
            s = "timed out and was killed";
        else if (signal)
            s = "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
        else
            s = "exit status " + std::to_string(exit_code);
        return s + "\n--- stderr ---\n" + err + "\n--- stdout (" + std::to_string(out.size()) + " bytes) ---\n" +
               out.substr(0, 2000);
    }
};

struct runoptions {
    std::map<std::string, std::string> env;  // the whole environment, plus PATH
    std::string cwd;                         // empty: this process's folder
    std::string input;                       // standard input; empty: /dev/null
    std::chrono::milliseconds timeout{20000};
};

inline runresult run_program(const std::string& path, const std::vector<std::string>& args, const runoptions& o = {}) {
    std::vector<std::string> argv_s{path};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::map<std::string, std::string> env = o.env;
    const char* path_env = std::getenv("PATH");
    env.try_emplace("PATH", path_env ? path_env : "/usr/local/bin:/usr/bin:/bin");
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* v = std::getenv(keep)) env.try_emplace(keep, v);
    std::vector<std::string> env_s;
    for (const auto& [k, v] : env) env_s.push_back(k + "=" + v);
    auto c_array = [](std::vector<std::string>& v) {
        std::vector<char*> out;
        for (auto& s : v) out.push_back(s.data());
        out.push_back(nullptr);
        return out;
    };
    std::vector<char*> argv = c_array(argv_s), envp = c_array(env_s);

    int out_p[2], err_p[2], in_p[2] = {-1, -1}, exec_p[2];
    if (pipe2(out_p, O_CLOEXEC) || pipe2(err_p, O_CLOEXEC) || pipe2(exec_p, O_CLOEXEC) ||
        (!o.input.empty() && pipe2(in_p, O_CLOEXEC)))
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));

    // A program that stops reading its input must not kill this one.
    if (!o.input.empty()) signal(SIGPIPE, SIG_IGN);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        setpgid(0, 0);
        signal(SIGPIPE, SIG_DFL);
        const int in = o.input.empty() ? open("/dev/null", O_RDONLY) : in_p[0];
        int e = 0;
        if (in < 0 || dup2(in, 0) < 0 || dup2(out_p[1], 1) < 0 || dup2(err_p[1], 2) < 0) e = errno;
        if (!e && !o.cwd.empty() && chdir(o.cwd.c_str()) != 0) e = errno;
        if (!e) execve(path.c_str(), argv.data(), envp.data());
        e = errno;
        ssize_t ignored = write(exec_p[1], &e, sizeof e);
        (void)ignored;
        _exit(127);
    }
    setpgid(pid, pid);  // also here, so the group exists before any kill
    close(out_p[1]);
    close(err_p[1]);
    close(exec_p[1]);
    if (in_p[0] >= 0) close(in_p[0]);

    runresult r;
    int child_errno = 0;
    const bool exec_failed = read(exec_p[0], &child_errno, sizeof child_errno) == sizeof child_errno;
    close(exec_p[0]);

    const auto deadline = std::chrono::steady_clock::now() + o.timeout;
    std::size_t written = 0;
    int in_fd = in_p[1];
    if (in_fd >= 0) fcntl(in_fd, F_SETFL, O_NONBLOCK);
    std::vector<pollfd> fds = {{out_p[0], POLLIN, 0}, {err_p[0], POLLIN, 0}, {in_fd, POLLOUT, 0}};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!r.timed_out && left.count() <= 0) {
            kill(-pid, SIGKILL);
            r.timed_out = true;
        }
        const int n = poll(fds.data(), fds.size(), r.timed_out ? 1000 : static_cast<int>(left.count()) + 1);
        if (n < 0 && errno != EINTR) break;
        if (n == 0 && r.timed_out) break;  // a grandchild outside the group holds a pipe
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[65536];
            const ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got > 0)
                (i == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(got));
            else if (got == 0 || errno != EINTR)
                close(fds[i].fd), fds[i].fd = -1;
        }
        if (fds[2].fd >= 0 && fds[2].revents) {
            const ssize_t put =
                (fds[2].revents & POLLOUT) ? write(fds[2].fd, o.input.data() + written, o.input.size() - written) : -1;
            if (put > 0) written += static_cast<std::size_t>(put);
            if (put < 0 ? errno != EAGAIN : written == o.input.size()) close(fds[2].fd), fds[2].fd = -1;
        }
    }
    for (const pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);

    // Both streams are closed; the program may still be running.
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, r.timed_out ? 0 : WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) break;
        if (done == 0 && std::chrono::steady_clock::now() >= deadline) {
            kill(-pid, SIGKILL);
            r.timed_out = true;
        } else if (done == 0) {
            usleep(2000);
        }
    }
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    if (exec_failed) r.err += std::string("cannot run ") + path + ": " + std::strerror(child_errno);
    return r;
}

// The full path of a program found in PATH, or "" when there is none.
inline std::string find_in_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!dirs.empty()) {
        const std::size_t colon = std::min(dirs.find(':'), dirs.size());
        const std::string_view dir = dirs.substr(0, colon);
        dirs.remove_prefix(std::min(colon + 1, dirs.size()));
        if (dir.empty()) continue;
        const std::string p = std::string(dir) + "/" + std::string(name);
        if (access(p.c_str(), X_OK) == 0) return p;
    }
    return "";
}

#if defined(TAVREK_BIN)
inline runresult run_tavrek(std::vector<std::string> args, std::map<std::string, std::string> env = {},
                            std::string cwd = "") {
    runoptions o;
    o.env = std::move(env);
    o.cwd = std::move(cwd);
    runresult r = run_program(TAVREK_BIN, args, o);
#if __has_include(<gtest/gtest.h>)
    if (r.signal || r.timed_out) {
        std::string cmd = "tavrek";
        for (const auto& a : args) cmd += " " + a;
        ADD_FAILURE() << cmd << ": " << r.describe();
    }
#endif
    return r;
}
#endif

// A scratch folder, removed with all it holds at the end of the scope
// unless the environment has TAVREK_KEEP_TMP.
class tempdir {
public:
    explicit tempdir(std::string_view prefix = "tavrek-test") {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/" + std::string(prefix) + ".XXXXXX";
        if (!mkdtemp(tmpl.data())) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
        path_ = tmpl;
    }
    tempdir(const tempdir&) = delete;
    tempdir& operator=(const tempdir&) = delete;
    ~tempdir() {
        if (std::getenv("TAVREK_KEEP_TMP")) {
            std::cerr << "keeping " << path_ << "\n";
            return;
        }
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    // Writes a file (making its folders), returning its path.
    std::filesystem::path write(std::string_view name, const bytes& b) const {
        const auto p = path_ / name;
        std::filesystem::create_directories(p.parent_path());
        write_file(p, b);
        return p;
    }
    std::filesystem::path write(std::string_view name, std::string_view text) const {
        return write(name, bytes(text.begin(), text.end()));
    }
    bytes read(std::string_view name) const { return read_file(path_ / name); }
    std::string read_text(std::string_view name) const { return tavrek::test::read_text(path_ / name); }
    bool exists(std::string_view name) const { return std::filesystem::exists(path_ / name); }

private:
    std::filesystem::path path_;
};

}  // namespace tavrek::test
