#!/usr/bin/env bash
# Asks a Bash completion script what it offers for a command line, as bash-completion would on
# Tab, and prints the offers one per line.
#   complete_bash.sh SCRIPT 'pictorix --jpg-q'
# Words are split as readline splits them by default: at blanks, with "=" a word of its own.
set -u
source /usr/share/bash-completion/bash_completion || exit 2
source "$1" || exit 2
line=$2
COMP_LINE=$line
COMP_POINT=${#line}
spaced=${line//=/ = }
read -ra COMP_WORDS <<<"$spaced"
[[ $spaced == *' ' ]] && COMP_WORDS+=('')
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
complete_function=$(complete -p pictorix | sed -n 's/.*-F \([^ ]*\).*/\1/p')
"$complete_function" pictorix "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" \
  2>/dev/null # compopt complains outside a real completion
[[ ${#COMPREPLY[@]} -eq 0 ]] || printf '%s\n' "${COMPREPLY[@]}"
