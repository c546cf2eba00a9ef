#pragma once
// One lambda per alternative for std::visit. Walkers of the tree list every kind of node without a
// catch-all, so that a new kind fails to compile until each of them says how to handle it.

namespace ui {

template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace ui
