// A visitor of a variant made of one lambda for each alternative.
#pragma once

namespace verdeel {

template <class... Lambdas>
struct Overloaded : Lambdas... {
  using Lambdas::operator()...;
};
template <class... Lambdas>
Overloaded(Lambdas...) -> Overloaded<Lambdas...>;

}  // namespace verdeel
