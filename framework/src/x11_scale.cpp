/*
 * Reads Xft.dpi from the resource string of the default X display and parses it as a number. The
 * unique_ptr deleters close the display and destroy the resource database on every return path.
 * Any step that comes up empty yields nullopt.
 */
#include "x11_scale.hpp"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace varo_ui::detail {

namespace {

struct DisplayClose {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
struct DatabaseDestroy {
  void operator()(_XrmHashBucketRec* db) const { XrmDestroyDatabase(db); }
};

}  // namespace

std::optional<double> x11_xft_dpi() {
  std::unique_ptr<Display, DisplayClose> display{XOpenDisplay(nullptr)};
  if (!display) return std::nullopt;
  const char* resources = XResourceManagerString(display.get());
  if (resources == nullptr) return std::nullopt;
  XrmInitialize();
  std::unique_ptr<_XrmHashBucketRec, DatabaseDestroy> db{XrmGetStringDatabase(resources)};
  if (!db) return std::nullopt;
  char* type = nullptr;
  XrmValue value{};
  if (!XrmGetResource(db.get(), "Xft.dpi", "Xft.Dpi", &type, &value) || value.addr == nullptr) {
    return std::nullopt;
  }
  // Treats value.size as including one terminating byte and drops it; a size of 0 gives an empty
  // string.
  const std::string text(value.addr, value.size > 0 ? value.size - 1 : 0);
  char* end = nullptr;
  const double dpi = std::strtod(text.c_str(), &end);
  // Rejects text where strtod parsed nothing, and any value that is zero or negative.
  if (end == text.c_str() || dpi <= 0) return std::nullopt;
  return dpi;
}

}  // namespace varo_ui::detail
