#pragma once

// The visitor of a variant: one lambda per alternative, so that a missing one does not compile.

namespace quellmark {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace quellmark
