// The floor of judging: the a+b program on every sample from several threads, each run started with
// posix_spawn in a process group of its own, waited for with wait4 (rusage read), its output read
// through a pipe and compared in memory with the answer file. No limits, no helper, no clean-up.
// Usage: floor PROGRAM FOLDER SAMPLES THREADS; prints the number of samples whose output matched. Outputs
// and answers of up to 2 MiB are read whole.
#define _GNU_SOURCE
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

static const char* program;
static const char* folder;
static int samples;
static atomic_int next = 1, matched = 0;

static size_t readAll(int fd, char* buf, size_t cap) {
    size_t n = 0;
    for (;;) {
        ssize_t r = read(fd, buf + n, cap - n);
        if (r <= 0) return n;
        n += (size_t)r;
        if (n == cap) return n;
    }
}

static size_t trimEnd(const char* s, size_t n) {
    while (n > 0 && (s[n - 1] == '\n' || s[n - 1] == ' ' || s[n - 1] == '\r' || s[n - 1] == '\t')) n--;
    return n;
}

static void* worker(void* arg) {
    (void)arg;
    static const size_t cap = (size_t)2 << 20;
    char path[4096];
    char* out = malloc(cap);
    char* ans = malloc(cap);
    if (!out || !ans) exit(4);
    for (;;) {
        int i = atomic_fetch_add(&next, 1);
        if (i > samples) {
            free(out);
            free(ans);
            return NULL;
        }
        snprintf(path, sizeof path, "%s/%d.in", folder, i);
        int in = open(path, O_RDONLY | O_CLOEXEC);
        int p[2];
        if (in < 0 || pipe2(p, O_CLOEXEC) != 0) exit(2);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in, 0);
        posix_spawn_file_actions_adddup2(&fa, p[1], 1);
        posix_spawnattr_t at;
        posix_spawnattr_init(&at);
        posix_spawnattr_setpgroup(&at, 0);
        posix_spawnattr_setflags(&at, POSIX_SPAWN_SETPGROUP);
        char* argv[] = {(char*)program, NULL};
        pid_t pid;
        if (posix_spawn(&pid, program, &fa, &at, argv, environ) != 0) exit(3);
        posix_spawn_file_actions_destroy(&fa);
        posix_spawnattr_destroy(&at);
        close(in);
        close(p[1]);
        size_t n = readAll(p[0], out, cap);
        close(p[0]);
        int status;
        struct rusage ru;
        wait4(pid, &status, 0, &ru);
        snprintf(path, sizeof path, "%s/%d.out", folder, i);
        int a = open(path, O_RDONLY | O_CLOEXEC);
        size_t m = a < 0 ? 0 : readAll(a, ans, cap);
        if (a >= 0) close(a);
        n = trimEnd(out, n);
        m = trimEnd(ans, m);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == m && memcmp(out, ans, n) == 0)
            atomic_fetch_add(&matched, 1);
    }
}

int main(int argc, char** argv) {
    if (argc != 5) return 1;
    program = argv[1];
    folder = argv[2];
    samples = atoi(argv[3]);
    int threads = atoi(argv[4]);
    pthread_t t[64];
    if (threads < 1 || threads > 64) return 1;
    for (int k = 0; k < threads; k++) pthread_create(&t[k], NULL, worker, NULL);
    for (int k = 0; k < threads; k++) pthread_join(t[k], NULL);
    printf("%d\n", atomic_load(&matched));
    return 0;
}
