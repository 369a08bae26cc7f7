/* measure -- runs one command and reports what it cost.
 *
 *   measure COMMAND [ARG...]
 *
 * The command's standard output and error go to /dev/null. Prints one line
 * on standard output:
 *
 *   wall_seconds user_seconds system_seconds peak_rss_kib exit_status instructions
 *
 * The times and the peak resident set come from wait4() on the child alone,
 * so that nothing of this program or of a shell is counted. "instructions"
 * is the count of instructions the command executed in user mode, from the
 * processor's counter (perf_event_open, from its exec to its exit), or -1
 * where the counter cannot be read (no such counter on the machine, as in
 * many virtual machines, or perf_event_paranoid forbids it). */
#define _GNU_SOURCE
#include <fcntl.h>
#include <linux/perf_event.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* A counter of the user-mode instructions of process `pid` and the children
 * it starts, off until that process calls exec; -1 when there is none. */
static int instructioncounter(pid_t pid) {
    struct perf_event_attr a;
    memset(&a, 0, sizeof a);
    a.size = sizeof a;
    a.type = PERF_TYPE_HARDWARE;
    a.config = PERF_COUNT_HW_INSTRUCTIONS;
    a.disabled = 1;
    a.enable_on_exec = 1;
    a.inherit = 1;
    a.exclude_kernel = 1;
    a.exclude_hv = 1;
    return (int)syscall(SYS_perf_event_open, &a, pid, -1, -1, 0);
}

static double seconds(struct timeval t) { return (double)t.tv_sec + (double)t.tv_usec / 1e6; }

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: measure COMMAND [ARG...]\n");
        return 2;
    }
    /* The child waits for a byte on `go` before it calls exec, so that its
     * counter is in place first. */
    int go[2];
    if (pipe(go) < 0) {
        perror("measure: pipe");
        return 2;
    }
    pid_t pid = fork();
    if (pid < 0) {
        perror("measure: fork");
        return 2;
    }
    if (pid == 0) {
        close(go[1]);
        char byte;
        if (read(go[0], &byte, 1) != 1) _exit(127);
        close(go[0]);
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
        }
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    close(go[0]);
    int counter = instructioncounter(pid);
    struct timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    if (write(go[1], "", 1) != 1) {
        perror("measure: write");
        return 2;
    }
    close(go[1]);
    int status = 0;
    struct rusage ru;
    if (wait4(pid, &status, 0, &ru) < 0) {
        perror("measure: wait4");
        return 2;
    }
    clock_gettime(CLOCK_MONOTONIC, &t1);
    double wall = (double)(t1.tv_sec - t0.tv_sec) + (double)(t1.tv_nsec - t0.tv_nsec) / 1e9;
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    long long instructions = -1;
    uint64_t count;
    if (counter >= 0 && read(counter, &count, sizeof count) == (ssize_t)sizeof count) instructions = (long long)count;
    /* ru_maxrss is in kilobytes on Linux. */
    printf("%.6f %.6f %.6f %ld %d %lld\n", wall, seconds(ru.ru_utime), seconds(ru.ru_stime), ru.ru_maxrss, code,
           instructions);
    return 0;
}
