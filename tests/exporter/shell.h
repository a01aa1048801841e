// Runs a shell command line and collects its exit status and output (standard error with it).
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace quartell::test {

struct ShellRun {
  int status = -1;
  std::string out;
};

inline ShellRun Shell(const std::string& cmd) {
  ShellRun r;
  FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
  const int raw = ::pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

inline bool HaveCommand(const std::string& name) {
  return Shell("command -v " + name).status == 0;
}

}  // namespace quartell::test
