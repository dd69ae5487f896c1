// Build-time maker of the shell completion scripts: writes the Bash script to the first path
// and the Zsh script to the second.
//
//   make_completions BASH_OUT ZSH_OUT
#include <cstdio>
#include <fstream>
#include <string>

#include "cli/completion/shell_completion.h"

namespace {

bool WriteText(const char* path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s BASH_OUT ZSH_OUT\n", argv[0]);
    return 2;
  }
  if (!WriteText(argv[1], pictorix::BashCompletionScript()) ||
      !WriteText(argv[2], pictorix::ZshCompletionScript())) {
    std::fprintf(stderr, "%s: cannot write the completion scripts\n", argv[0]);
    return 1;
  }
  return 0;
}
