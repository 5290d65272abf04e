/*
 * Unique-pointer aliases that release a Cairo context or surface through Cairo's own destroy calls
 * when they leave scope.
 */
#pragma once

#include <cairo.h>

#include <memory>

namespace varo_ui::detail {

struct CairoDestroy {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using CairoPtr = std::unique_ptr<cairo_t, CairoDestroy>;

struct CairoSurfaceDestroy {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDestroy>;

}  // namespace varo_ui::detail
