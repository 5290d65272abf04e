/*
 * Animates a flap's open fraction: advance eases position toward 0 or 1 and snaps within 0.001,
 * reveal clamps it, slide applies a cubic ease-out (reveal 0.5 gives 0.875), and a forced state
 * overrides the natural target.
 */
#include "varo_ui/flap.hpp"

#include <algorithm>
#include <cmath>

namespace varo_ui {

double FlapState::reveal() const {
  return std::clamp(position, 0.0, 1.0);
}

double FlapState::slide() const {
  const double r = 1.0 - reveal();
  return 1.0 - r * r * r;
}

bool FlapState::target_open(bool natural_open) const {
  switch (forced) {
    case FlapForce::Open:
      return true;
    case FlapForce::Closed:
      return false;
    case FlapForce::None:
      break;
  }
  return natural_open;
}

void FlapState::advance(double dt, bool open, double rate) {
  const double target = open ? 1.0 : 0.0;
  const double step = std::clamp(dt, 0.0, 0.1);
  // Each call closes the fraction 1 − e^(−rate·dt) of the gap, with dt capped at 0.1 so a stalled
  // frame cannot jump; rate 10 at dt 0.1 closes about 63%.
  position += (1.0 - std::exp(-rate * step)) * (target - position);
  if (std::abs(position - target) < 0.001) position = target;
}

bool FlapState::animating(bool open) const {
  return std::abs(position - (open ? 1.0 : 0.0)) >= 0.001;
}

}  // namespace varo_ui
