// Where the window asks a person something (a message box, a file, colour or font dialog), tests
// put an answerer in the person's place. Each kind of question keeps its answerer in the slot
// for its answerer type, so two kinds must not share a type.
#pragma once

#include <utility>

namespace pictorix {

template <typename Answerer>
Answerer& AnswererSlot() {
  static Answerer answerer;
  return answerer;
}

// Puts `answerer` in its slot (an empty one restores the real question) and returns the one
// that was there.
template <typename Answerer>
Answerer ReplaceAnswerer(Answerer answerer) {
  return std::exchange(AnswererSlot<Answerer>(), std::move(answerer));
}

}  // namespace pictorix
