// peak_memory PROGRAM [ARGUMENT]...: runs the program and prints its peak resident memory, kB, on
// standard output; its exit status is the program's (127 when it could not start, 128 + the signal that
// ended it).
//
// The peak comes from wait4. A process started by another counts its parent's memory at the start in
// its own peak (until it execs, it runs in the parent's pages), so a large parent such as the bench
// cannot measure a small child directly: it starts this small program, which starts the child.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: peak_memory PROGRAM [ARGUMENT]...\n", stderr);
    return 2;
  }
  pid_t child = 0;
  if (posix_spawn(&child, argv[1], nullptr, nullptr, argv + 1, environ) != 0) {
    std::fprintf(stderr, "peak_memory: cannot start %s\n", argv[1]);
    return 127;
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return 127;
  std::printf("%ld\n", usage.ru_maxrss);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
