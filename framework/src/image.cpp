/*
 * Wraps a cairo ARGB32 image surface with single ownership: a move hands the surface over and
 * leaves the source null, and the destructor destroys what it holds. pixel reads one pixel back as
 * straight colour, and write_png saves the surface, reporting cairo's status text on failure.
 */
#include "varo_ui/image.hpp"

#include <cstdint>
#include <utility>

namespace varo_ui {

Image::Image(int width, int height)
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)) {}

Image::~Image() {
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

Image::Image(Image&& other) noexcept : surface_(std::exchange(other.surface_, nullptr)) {}

Image& Image::operator=(Image&& other) noexcept {
  if (this != &other) {
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
    surface_ = std::exchange(other.surface_, nullptr);
  }
  return *this;
}

int Image::width() const {
  return cairo_image_surface_get_width(surface_);
}
int Image::height() const {
  return cairo_image_surface_get_height(surface_);
}

Color Image::pixel(int x, int y) const {
  // Reads outside the image return transparent black instead of touching memory.
  if (x < 0 || y < 0 || x >= width() || y >= height()) return {0, 0, 0, 0};
  // Flushing makes pending drawing reach the buffer before its raw bytes are read.
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  // ARGB32 keeps each pixel as one native-endian 32-bit word with alpha in the top byte, so the
  // word is read whole rather than byte by byte.
  const auto v = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
  const double a = ((v >> 24) & 0xff) / 255.0;
  if (a == 0) return {0, 0, 0, 0};
  // Cairo stores colour premultiplied by alpha, and dividing undoes that: the word 0x80400000
  // gives a ≈ 0.502 and r = 64 / 255 / 0.502 ≈ 0.5.
  return {((v >> 16) & 0xff) / 255.0 / a, ((v >> 8) & 0xff) / 255.0 / a, (v & 0xff) / 255.0 / a, a};
}

Status Image::write_png(const std::filesystem::path& path) const {
  const cairo_status_t status = cairo_surface_write_to_png(surface_, path.c_str());
  if (status != CAIRO_STATUS_SUCCESS) {
    return fail("cannot write " + path.string() + ": " + cairo_status_to_string(status));
  }
  return {};
}

}  // namespace varo_ui
