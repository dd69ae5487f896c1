// Runs a program the way a user would from a shell, and captures what it prints.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace pictorix::testing {

struct ProgramResult {
  int exitCode = -1;
  std::string out;                      // standard output
  std::vector<std::string> lines;       // standard output split at "\n"
  std::vector<std::string> errorLines;  // standard error split at "\n"
};

inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// Runs `program` with `arguments` in `workingFolder`, standard input from /dev/null. With
// `linesWanted`, standard output is closed after that many lines, as "| head -n" does.
inline ProgramResult RunProgram(const std::string& program,
                                const std::vector<std::string>& arguments,
                                const std::string& workingFolder,
                                size_t linesWanted = static_cast<size_t>(-1)) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  // Standard error goes to a file, so that neither stream can block the other.
  FILE* errors = std::tmpfile();
  if (errors == nullptr) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    // Should the test be killed while it waits, the program goes with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    dup2(pipeFds[1], STDOUT_FILENO);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(fileno(errors), STDERR_FILENO);
    close(pipeFds[0]);
    if (chdir(workingFolder.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  ProgramResult result;
  char buffer[4096];
  const auto enough = [&] {
    return static_cast<size_t>(std::count(result.out.begin(), result.out.end(), '\n')) >=
           linesWanted;
  };
  for (ssize_t n; !enough() && (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
    result.out.append(buffer, n);
  }
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.lines = SplitLines(result.out);
  std::string err;
  std::rewind(errors);
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, errors)) > 0;) err.append(buffer, n);
  std::fclose(errors);
  result.errorLines = SplitLines(err);
  return result;
}

}  // namespace pictorix::testing
