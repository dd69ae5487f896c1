# Types command lines into an interactive zsh that has FOLDER on $fpath, presses Tab once on
# each and prints each line as completion left it, one per output line.
#   zsh -f complete_zsh.zsh FOLDER 'pictorix --jpg-q' ...
zmodload zsh/zpty || exit 2
dir=$1; shift
out=${TMPDIR:-/tmp}/zsh-complete.$$
zpty -b z "zsh -f -i"
zpty -w z "fpath=(${(q)dir} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w z "pictorix() { :; }; dump() { print -r -- \$BUFFER >${(q)out}.part && mv ${(q)out}.part ${(q)out}; BUFFER= }; zle -N dump; bindkey '^X' dump"
failed=0
for line; do
  zpty -w -n z "$line"$'\t\C-x'
  for i in {1..200}; do
    [[ -e $out ]] && break
    zpty -r -t z chunk || sleep 0.05  # keep the terminal drained
  done
  if [[ -e $out ]]; then cat $out; rm -f $out; else print "(no answer)"; failed=1; fi
done
zpty -d z
exit $failed
