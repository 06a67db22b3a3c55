// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Process.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

// Starts child processes and turns the way they end into a value a test can compare. SpawnProgram
// returns at once with the child's id, which the caller hands to WaitForExitCode; RunInChild forks
// and waits by itself, and gives the raw wait status. The argument strings stay in argv while
// pointers refers to them, so argv must not change after that list is built.
pid_t SpawnProgram(const std::string& program, const std::vector<std::string>& arguments, const TChildSetup& setup) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  for (std::string& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    if (setup.In >= 0) dup2(setup.In, 0);
    if (setup.Out >= 0) dup2(setup.Out, 1);
    if (!setup.ErrTerminal.empty()) {
      const int terminal = open(setup.ErrTerminal.c_str(), O_RDWR | O_NOCTTY);
      if (terminal < 0) _exit(127);
      dup2(terminal, 2);
    } else if (setup.Err >= 0) {
      dup2(setup.Err, 2);
    }
    for (const auto& [name, value] : setup.Environment) setenv(name.c_str(), value.c_str(), 1);
    // Done after the terminal is opened and before execv, so a relative program path is looked up
    // from the new folder.
    if (!setup.Folder.empty() && chdir(setup.Folder.c_str()) != 0) _exit(127);
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  return child;
}

int RunInChild(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    int code = 125;
    try {
      code = body();
    } catch (...) {
    }
    // _exit skips the exit handlers and stream buffers copied from the test program, which would
    // otherwise run or be flushed twice.
    _exit(code);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid");
  }
  return status;
}

int WaitForExitCode(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed by SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
