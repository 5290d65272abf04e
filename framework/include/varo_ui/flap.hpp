#pragma once

namespace varo_ui {

enum class FlapForce { None, Open, Closed };

// A sliding side pane ("flap"): its animated position and the state that decides its target.
// The application owns it and advances it once per frame.
struct FlapState {
  double position = 1.0;  // 0 hidden … 1 shown
  FlapForce forced = FlapForce::None;
  bool default_open = true;

  // How much of the pane is revealed, 0…1: the position, clamped.
  double reveal() const;
  // How far an overlay pane has slid in, 0…1: the reveal eased out, so the pane moves quickly at
  // first and settles gently.
  double slide() const;

  // The target openness: the forced state if any, else `natural_open`.
  bool target_open(bool natural_open) const;

  // Moves the position towards the target over `dt` seconds (at most 0.1 s is taken): an
  // exponential approach with rate `rate` per second, snapping when closer than 0.001.
  void advance(double dt, bool open, double rate = 14.0);
  // Jumps straight to the target (first layout).
  void settle(bool open) { position = open ? 1.0 : 0.0; }
  // Whether the position still differs from the target by 0.001 or more.
  bool animating(bool open) const;
};

}  // namespace varo_ui
