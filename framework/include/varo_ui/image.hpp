#pragma once

#include <cairo.h>

#include <filesystem>

#include "varo_ui/color.hpp"
#include "varo_ui/result.hpp"

namespace varo_ui {

// An owned ARGB image in device pixels.
class Image {
 public:
  Image(int width, int height);
  ~Image();
  Image(Image&& other) noexcept;
  Image& operator=(Image&& other) noexcept;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  int width() const;
  int height() const;
  // The pixel with alpha undone; (0, 0, 0, 0) outside the image.
  Color pixel(int x, int y) const;
  Status write_png(const std::filesystem::path& path) const;

  cairo_surface_t* surface() const { return surface_; }

 private:
  cairo_surface_t* surface_ = nullptr;
};

}  // namespace varo_ui
