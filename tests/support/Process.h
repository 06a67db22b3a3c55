// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Child processes for tests: a program started with its standard streams, environment
// and folder chosen, and a piece of the test run in a child of its own (to drop
// privileges or be killed without taking the test program along).

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct TChildSetup {
  // Descriptors that become the child's standard input, output and error; -1 keeps the
  // test program's own.
  int In = -1, Out = -1, Err = -1;
  // A terminal the child opens as its standard error (in place of Err) when not empty.
  std::string ErrTerminal;
  // Variables set in the child's environment.
  std::vector<std::pair<std::string, std::string>> Environment;
  // The child's current folder when not empty.
  std::string Folder;
};

// Starts program with arguments after its name; the child exits with 127 when it cannot
// set itself up or run the program. Raises std::runtime_error when no child can be made.
pid_t SpawnProgram(const std::string& program, const std::vector<std::string>& arguments, const TChildSetup& setup);

// Runs body in a child process and gives the child's wait status; body's return value is
// the child's exit code, and an exception escaping it exits with 125.
int RunInChild(const std::function<int()>& body);

// Waits for the child and gives its exit code, or 128 + the signal that ended it.
int WaitForExitCode(pid_t child);
