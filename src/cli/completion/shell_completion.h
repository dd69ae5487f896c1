// The Bash and Zsh completion scripts, written from the tables the program reads its parameters
// by, so that what a shell offers and what the program reads cannot drift apart.
#pragma once

#include <string>

namespace pictorix {

// For bash-completion's loader (/usr/share/bash-completion/completions/pictorix).
std::string BashCompletionScript();
// For zsh's completion system (a "_pictorix" file on $fpath).
std::string ZshCompletionScript();

}  // namespace pictorix
