// Child processes for the tests on Linux: fork and exec, both pipes read as they fill.
#include "support/KVX_ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace kvx::test {

TChildResult RunChild(const std::vector<std::string>& Arguments) {
  TChildResult result;
  int out[2], err[2];
  // On an empty argument list or a failed pipe, the default result is returned and no child is
  // started.
  if (Arguments.empty() || pipe(out) != 0) return result;
  if (pipe(err) != 0) {
    close(out[0]);
    close(out[1]);
    return result;
  }
  std::vector<char*> argv;
  for (const std::string& a : Arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Flushing before fork keeps stdio output that is still buffered from being written twice, once
  // by each process.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    close(err[0]);
    close(err[1]);
    // execv takes argv[0] as a path and does no PATH search; 127 marks a failed exec.
    execv(argv[0], argv.data());
    _exit(127);
  }
  // Without closing the parent's write ends, read would never return 0 and the loop would never
  // end.
  close(out[1]);
  close(err[1]);
  // Both pipes are polled together, so a child that fills one pipe while the parent waits on the
  // other cannot stall.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.Stdout, &result.Stderr};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char chunk[4096];
      const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        sinks[i]->append(chunk, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  if (pid > 0) {
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A death by signal gives 128 plus its number, e.g. SIGSEGV (11) gives 139.
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return result;
}

}  // namespace kvx::test
