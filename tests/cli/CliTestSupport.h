// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Runs quorvel-batch as a process: its arguments, standard input and settings folder
// given; its exit code, standard output and standard error taken.

#include <fcntl.h>
#include <stdlib.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include "Pictures.h"
#include "Process.h"
#include "TestFiles.h"

namespace clitest {

struct TProcessResult {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

// The program the helpers below run: the build's, unless a test put a copy where a
// child without privileges can reach it (the build may lie in a private folder).
inline std::string& BatchProgram() {
  static std::string program = QUORVEL_BATCH_PROGRAM;
  return program;
}

class TBatchProcess {
public:
  // Starts the program with these arguments, XDG_CONFIG_HOME at configHome and the
  // current folder at folder (both unchanged when empty).
  TBatchProcess(const std::vector<std::string>& arguments, const std::string& input = "",
                const std::string& configHome = "", const std::string& folder = "") {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) throw std::runtime_error("pipe");
    TChildSetup setup;
    setup.In = in[0];
    setup.Out = out[1];
    setup.Err = err[1];
    if (!configHome.empty()) setup.Environment.emplace_back("XDG_CONFIG_HOME", configHome);
    setup.Folder = folder;
    FPid = SpawnProgram(BatchProgram(), arguments, setup);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // Small inputs fit the pipe; the program reads all of it before it starts.
    if (!input.empty()) (void)!write(in[1], input.data(), input.size());
    close(in[1]);
    FOut = out[0];
    FErr = err[0];
  }
  ~TBatchProcess() {
    if (FPid > 0 && !FReaped) {
      kill(FPid, SIGKILL);
      Wait();
    }
  }

  void Signal(int signal) const { kill(FPid, signal); }

  // Reads both outputs to their end and reaps the process.
  TProcessResult Wait() {
    TProcessResult result;
    pollfd fds[2] = {{FOut, POLLIN, 0}, {FErr, POLLIN, 0}};
    int open = 2;
    while (open > 0) {
      if (poll(fds, 2, -1) < 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
        char buffer[4096];
        const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
        if (got > 0) {
          (i == 0 ? result.Out : result.Err).append(buffer, static_cast<size_t>(got));
        } else {
          close(fds[i].fd);
          fds[i].fd = -1;
          --open;
        }
      }
    }
    result.ExitCode = WaitForExitCode(FPid);
    FReaped = true;
    return result;
  }

private:
  pid_t FPid = -1;
  int FOut = -1, FErr = -1;
  bool FReaped = false;
};

// Runs the program with its standard error on a pseudo-terminal, as in a terminal
// window; gives what the terminal received (line ends as the terminal turns them).
inline TProcessResult RunBatchOnTerminal(const std::vector<std::string>& arguments, const std::string& configHome) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("pseudo-terminal");
  TChildSetup setup;
  setup.ErrTerminal = ptsname(master);
  setup.Environment.emplace_back("XDG_CONFIG_HOME", configHome);
  const pid_t child = SpawnProgram(BatchProgram(), arguments, setup);
  TProcessResult result;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got > 0) {
      result.Err.append(buffer, static_cast<size_t>(got));
    } else if (!(got < 0 && errno == EINTR)) {
      break;  // EIO once the program has closed the terminal
    }
  }
  result.ExitCode = WaitForExitCode(child);
  close(master);
  return result;
}

inline TProcessResult RunBatch(const std::vector<std::string>& arguments, const std::string& input = "",
                               const std::string& configHome = "", const std::string& folder = "") {
  return TBatchProcess(arguments, input, configHome, folder).Wait();
}

}  // namespace clitest
