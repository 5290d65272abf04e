#include <SDL.h>
#include <fmt/format.h>
#include <langinfo.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <future>
#include <system_error>

#include "cairo_handles.hpp"
#include "sdl_handles.hpp"
#include "utf8.hpp"
#include "varo_ui/image.hpp"
#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/window.hpp"
#include "x11_scale.hpp"

namespace varo_ui::window {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kAnimationFrame = std::chrono::milliseconds(16);

// With VARO_FRAME_LOG set, every presented frame is reported on stderr as
// "frame N presented-at-ns took-ms": the presentation moment on CLOCK_MONOTONIC (the clock a
// benchmark that started the program compares with) and how long the frame took to make.
bool frame_log_wanted() {
  static const bool wanted = std::getenv("VARO_FRAME_LOG") != nullptr;
  return wanted;
}

void log_frame(long number, Clock::time_point began) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const double took = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
  std::fprintf(stderr, "frame %ld %lld %.3f\n", number,
               static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, took);
}

// The SDL event type that only asks for a frame (see request_frame_from_any_thread).
Uint32 frame_request_event() {
  static const Uint32 type = SDL_RegisterEvents(1);
  return type;
}

class SdlClipboard final : public Clipboard {
 public:
  std::string text() const override {
    detail::SdlTextPtr t{SDL_GetClipboardText()};
    return t ? std::string(t.get()) : std::string();
  }
  void set_text(std::string_view text) override { SDL_SetClipboardText(std::string(text).c_str()); }
};

Modifiers modifiers_of(Uint16 mod) {
  return {(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0,
          (mod & KMOD_GUI) != 0};
}

Modifiers current_modifiers() {
  return modifiers_of(static_cast<Uint16>(SDL_GetModState()));
}

std::pair<Key, char32_t> key_of(SDL_Keycode code) {
  switch (code) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return {Key::Enter, 0};
    case SDLK_ESCAPE:
      return {Key::Escape, 0};
    case SDLK_TAB:
      return {Key::Tab, 0};
    case SDLK_BACKSPACE:
      return {Key::Backspace, 0};
    case SDLK_DELETE:
      return {Key::Delete, 0};
    case SDLK_LEFT:
      return {Key::Left, 0};
    case SDLK_RIGHT:
      return {Key::Right, 0};
    case SDLK_UP:
      return {Key::Up, 0};
    case SDLK_DOWN:
      return {Key::Down, 0};
    case SDLK_HOME:
      return {Key::Home, 0};
    case SDLK_END:
      return {Key::End, 0};
    case SDLK_PAGEUP:
      return {Key::PageUp, 0};
    case SDLK_PAGEDOWN:
      return {Key::PageDown, 0};
    case SDLK_INSERT:
      return {Key::Insert, 0};
    default:
      break;
  }
  if (code >= SDLK_F1 && code <= SDLK_F12) {
    return {static_cast<Key>(static_cast<int>(Key::F1) + (code - SDLK_F1)), 0};
  }
  // SDL keycodes of printable keys are the characters of the active layout.
  if (code >= 0x20 && code < 0x7F) return {Key::Character, static_cast<char32_t>(code)};
  if (code > 0x7F && (code & SDLK_SCANCODE_MASK) == 0) {
    return {Key::Character, static_cast<char32_t>(code)};
  }
  return {Key::Unknown, 0};
}

PointerButton button_of(Uint8 b) {
  switch (b) {
    case SDL_BUTTON_LEFT:
      return PointerButton::Left;
    case SDL_BUTTON_MIDDLE:
      return PointerButton::Middle;
    case SDL_BUTTON_RIGHT:
      return PointerButton::Right;
    default:
      return PointerButton::Other;
  }
}

// SDL's own: its hint, else the 500 ms it counts double clicks within on X11.
std::chrono::milliseconds double_click_interval() {
  const char* hint = SDL_GetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME);
  if (hint == nullptr || *hint == '\0') return std::chrono::milliseconds(500);
  return std::chrono::milliseconds(std::max(0, std::atoi(hint)));
}

// Byte offset of the `chars`-th character (SDL counts the pre-edit cursor in characters).
std::size_t byte_offset(std::string_view text, int chars) {
  std::size_t pos = 0;
  for (int i = 0; i < chars && pos < text.size(); ++i) pos = utf8::next(text, pos);
  return pos;
}

// Device pixels per logical pixel: the platform's pixel ratio (Wayland, HiDPI-aware drivers)
// times the desktop's font scale on X11, where SDL ignores Xft.dpi.
double desktop_font_scale(bool hidpi) {
  if (!hidpi) return 1.0;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::string_view(driver) != "x11") return 1.0;
  if (auto dpi = detail::x11_xft_dpi())
    return std::clamp(std::round(*dpi / 96.0 * 4) / 4, 1.0, 4.0);
  return 1.0;
}

// `font_scale` is desktop_font_scale(), read once: it needs its own X connection.
double detect_scale(SDL_Window* window, bool hidpi, double font_scale) {
  if (!hidpi) return 1.0;
  int w = 0, h = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(window, &w, &h);
  SDL_GetWindowSizeInPixels(window, &pw, &ph);
  const double pixel_ratio = w > 0 ? static_cast<double>(pw) / w : 1.0;
  return pixel_ratio * font_scale;
}

// Fresh memory (a new window surface) takes a page fault for every 4 KiB painted the first time:
// a large share of a first frame here. One call maps the pages at once.
void map_pages_in_advance(void* pixels, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(pixels);
  // Whole pages only: those at either end may hold other things.
  const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
  const std::uintptr_t last = (begin + bytes) & ~(page - 1);
  // Without support (kernels before 5.14) the faults simply happen while painting.
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)pixels;
  (void)bytes;
#endif
}

class EventLoop {
 public:
  EventLoop(state::State& state, Root& root, const WindowOptions& options, SDL_Window* window,
            double font_scale, TextRenderer text)
      : state_(state),
        root_(root),
        options_(options),
        window_(window),
        font_scale_(font_scale),
        text_(std::move(text)) {}

  Status run() {
    SDL_StopTextInput();  // started while a focused field asks for it
    scale_ = detect_scale(window_, options_.hidpi, font_scale_);
    shown_title_ = SDL_GetWindowTitle(window_);
    bool dirty = true;
    auto last_frame = Clock::now() - std::chrono::seconds(1);
    SDL_Event ev;
    std::optional<Clock::time_point> timed;  // a single frame the root asked for
    while (!quit_ && !state_.app().quit_requested()) {
      std::optional<Clock::time_point> due = timed;
      if (root_.needs_redraw()) due = last_frame + kAnimationFrame;
      if (!dirty) {
        const auto now = Clock::now();
        if (!due) {
          if (SDL_WaitEvent(&ev) != 0) dirty |= handle(ev);
        } else if (*due > now) {
          const int ms =
              static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*due - now).count());
          if (SDL_WaitEventTimeout(&ev, ms) != 0) dirty |= handle(ev);
        }
      }
      while (SDL_PollEvent(&ev) != 0) dirty |= handle(ev);
      if (quit_ || state_.app().quit_requested()) break;
      dirty |= state_.app().take_redraw_request();
      if (dirty || (due && Clock::now() >= *due)) {
        if (Status s = frame(); !s) return s;
        last_frame = Clock::now();
        dirty = false;
        const auto after = root_.redraw_after();
        timed = after ? std::optional(last_frame + *after) : std::nullopt;
      }
    }
    flush_store();
    return {};
  }

 private:
  Point logical(double x, double y) const {
    // Window coordinates → device pixels → logical pixels.
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window_, &w, &h);
    SDL_GetWindowSizeInPixels(window_, &pw, &ph);
    const double fx = w > 0 ? static_cast<double>(pw) / w : 1.0;
    const double fy = h > 0 ? static_cast<double>(ph) / h : 1.0;
    return {x * fx / scale_, y * fy / scale_};
  }

  void deliver(const Event& event) {
    EventContext context = state_.event_context();
    root_.handle_event(event, context);
  }

  // Converts and delivers one SDL event; returns whether a frame is needed.
  bool handle(const SDL_Event& ev) {
    switch (ev.type) {
      case SDL_QUIT:
        quit_ = true;
        return false;
      case SDL_WINDOWEVENT:
        switch (ev.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            quit_ = true;
            return false;
          case SDL_WINDOWEVENT_SIZE_CHANGED: {
            scale_ = detect_scale(window_, options_.hidpi, font_scale_);
            int pw = 0, ph = 0;
            SDL_GetWindowSizeInPixels(window_, &pw, &ph);
            deliver(WindowResized{{pw / scale_, ph / scale_}, scale_});
            return true;
          }
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            deliver(WindowFocusChanged{true});
            return true;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            deliver(WindowFocusChanged{false});
            return true;
          case SDL_WINDOWEVENT_LEAVE:
            deliver(PointerLeft{});
            return true;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_MAXIMIZED:
            return true;
          default:
            return false;
        }
      case SDL_MOUSEMOTION:
        deliver(PointerMoved{logical(ev.motion.x, ev.motion.y)});
        return true;
      case SDL_MOUSEBUTTONDOWN:
        deliver(PointerPressed{logical(ev.button.x, ev.button.y), button_of(ev.button.button),
                               ev.button.clicks, current_modifiers(),
                               std::chrono::milliseconds(ev.button.timestamp),
                               double_click_interval()});
        return true;
      case SDL_MOUSEBUTTONUP:
        deliver(PointerReleased{logical(ev.button.x, ev.button.y), button_of(ev.button.button),
                                current_modifiers()});
        return true;
      case SDL_MOUSEWHEEL: {
        // SDL reports wheel steps (fractional for smooth devices); up is positive there.
        const double flip = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0 : 1.0;
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        deliver(WheelScrolled{logical(mx, my), flip * ev.wheel.preciseX, -flip * ev.wheel.preciseY,
                              WheelUnit::Lines});
        return true;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const auto [key, character] = key_of(ev.key.keysym.sym);
        const Modifiers mods = modifiers_of(ev.key.keysym.mod);
        if (ev.type == SDL_KEYDOWN) {
          deliver(KeyPressed{key, character, mods, ev.key.repeat != 0});
        } else {
          deliver(KeyReleased{key, character, mods});
        }
        return true;
      }
      case SDL_TEXTINPUT:
        deliver(TextCommitted{ev.text.text});
        return true;
      case SDL_TEXTEDITING: {
        if (!options_.input_method) return false;
        const std::string text = ev.edit.text;
        deliver(PreeditChanged{text, byte_offset(text, ev.edit.start)});
        return true;
      }
      case SDL_TEXTEDITING_EXT: {
        detail::SdlTextPtr owned{ev.editExt.text};  // SDL hands over this allocation
        if (!options_.input_method) return false;
        const std::string text = owned ? owned.get() : "";
        deliver(PreeditChanged{text, byte_offset(text, ev.editExt.start)});
        return true;
      }
      default:
        return ev.type == frame_request_event();
    }
  }

  void flush_store() {
    Result<bool> written = state_.store().flush();
    if (!written) {
      if (written.error().message != last_store_error_) {
        std::fprintf(stderr, "%s\n", written.error().message.c_str());
        last_store_error_ = written.error().message;
      }
    } else {
      last_store_error_.clear();
    }
  }

  Status frame() {
    const auto began = Clock::now();
    root_.update(state_.store());
    flush_store();

    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr)
      return fail(fmt::format("the window has no surface: {}", SDL_GetError()));
    if (surface->pixels != prepared_pixels_) {
      map_pages_in_advance(surface->pixels, static_cast<std::size_t>(surface->pitch) *
                                                static_cast<std::size_t>(surface->h));
      prepared_pixels_ = surface->pixels;
    }
    const bool direct = surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                        surface->format->format == SDL_PIXELFORMAT_ARGB8888;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    std::optional<Image> offscreen;
    detail::CairoSurfacePtr target;
    if (direct) {
      // Draw straight into the window's pixels: XRGB8888 is Cairo's RGB24.
      target.reset(cairo_image_surface_create_for_data(static_cast<unsigned char*>(surface->pixels),
                                                       CAIRO_FORMAT_RGB24, surface->w, surface->h,
                                                       surface->pitch));
    } else {
      offscreen.emplace(surface->w, surface->h);
      target.reset(cairo_surface_reference(offscreen->surface()));
    }
    std::optional<Rect> ime_area;
    text_.begin_frame();
    {
      detail::CairoPtr cr{cairo_create(target.get())};
      Scene scene(cr.get(), scale_);
      root_.layout(Rect{0, 0, surface->w / scale_, surface->h / scale_});
      root_.draw(scene, text_, state_.app().theme());
      ime_area = scene.text_input_area();
    }
    cairo_surface_flush(target.get());
    if (offscreen) {
      SDL_ConvertPixels(surface->w, surface->h, SDL_PIXELFORMAT_ARGB8888,
                        cairo_image_surface_get_data(offscreen->surface()),
                        cairo_image_surface_get_stride(offscreen->surface()),
                        surface->format->format, surface->pixels, surface->pitch);
    }
    target.reset();
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window_);
    if (frame_log_wanted()) log_frame(++frames_presented_, began);

    update_text_input(ime_area);
    std::string title = root_.window_title();
    if (title.empty()) title = state_.app().window_title();
    if (title != shown_title_ && !title.empty()) {
      shown_title_ = std::move(title);
      SDL_SetWindowTitle(window_, shown_title_.c_str());
    }
    return {};
  }

  void update_text_input(const std::optional<Rect>& area) {
    if (!area) {
      if (SDL_IsTextInputActive()) SDL_StopTextInput();
      return;
    }
    if (!SDL_IsTextInputActive()) SDL_StartTextInput();
    // SDL wants window coordinates.
    int w = 0, pw = 0, h = 0, ph = 0;
    SDL_GetWindowSize(window_, &w, &h);
    SDL_GetWindowSizeInPixels(window_, &pw, &ph);
    const double f = pw > 0 ? scale_ * w / pw : scale_;
    SDL_Rect r{static_cast<int>(area->x0 * f), static_cast<int>(area->y0 * f),
               std::max(1, static_cast<int>(area->width() * f)),
               std::max(1, static_cast<int>(area->height() * f))};
    if (!last_ime_rect_ || r.x != last_ime_rect_->x || r.y != last_ime_rect_->y ||
        r.h != last_ime_rect_->h) {
      SDL_SetTextInputRect(&r);
      last_ime_rect_ = r;
    }
  }

  state::State& state_;
  Root& root_;
  const WindowOptions& options_;
  SDL_Window* window_;
  double font_scale_;
  TextRenderer text_;
  double scale_ = 1.0;
  bool quit_ = false;
  std::string shown_title_;
  std::string last_store_error_;
  std::optional<SDL_Rect> last_ime_rect_;
  long frames_presented_ = 0;
  const void* prepared_pixels_ = nullptr;  // the window surface whose pages are mapped
};

}  // namespace

namespace {

// Xlib converts window titles through the character type of the C locale; in the default "C"
// locale a title with any non-ASCII character is dropped from _NET_WM_NAME (what window managers
// show). Every text of ours is UTF-8, so the character type is the user's if that is UTF-8, else
// C.UTF-8. Only LC_CTYPE changes: number formatting stays as it was.
void use_utf8_character_type() {
  if (std::setlocale(LC_CTYPE, "") != nullptr &&
      std::string_view(nl_langinfo(CODESET)) == "UTF-8") {
    return;
  }
  std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

Result<std::unique_ptr<DisplayConnection>> DisplayConnection::connect() {
  // Before the font thread starts: Pango takes its default language from the character type
  // once, and setlocale must not run while another thread reads the locale.
  use_utf8_character_type();
  // Fonts load while SDL reaches the display: both take tens of milliseconds before a first
  // frame can show.
  std::future<TextRenderer> text_renderer;
  try {
    text_renderer = std::async(std::launch::async, [] {
      TextRenderer text;
      text.warm_up();
      return text;
    });
  } catch (const std::system_error&) {
    // No thread to be had: the loop builds its renderer itself.
  }
  // Without this SDL's software path goes through an emulated OpenGL context: slower start-up and
  // several milliseconds more per presented frame.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
  SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    return fail(SDL_GetError());
  }
  frame_request_event();  // registered before any thread may ask
  std::unique_ptr<DisplayConnection> connection(new DisplayConnection());
  connection->text_renderer_ = std::move(text_renderer);
  return connection;
}

TextRenderer DisplayConnection::take_text_renderer() {
  if (!text_renderer_.valid()) return TextRenderer();
  return text_renderer_.get();
}

DisplayConnection::~DisplayConnection() {
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
}

std::string DisplayConnection::driver() const {
  const char* d = SDL_GetCurrentVideoDriver();
  return d != nullptr ? d : "";
}

void request_frame_from_any_thread() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  SDL_Event ev{};
  ev.type = frame_request_event();
  SDL_PushEvent(&ev);  // a full queue already wakes the loop
}

std::unique_ptr<Clipboard> system_clipboard() {
  return std::make_unique<SdlClipboard>();
}

Status run_event_loop(DisplayConnection& display, state::State& state, Root& root,
                      const WindowOptions& options) {
  const std::string title =
      state.app().window_title().empty() ? options.title : state.app().window_title();
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  detail::SdlWindowPtr window{
      SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       static_cast<int>(std::lround(options.size.width)),
                       static_cast<int>(std::lround(options.size.height)), flags)};
  if (!window) return fail(fmt::format("cannot open a window: {}", SDL_GetError()));
  // The window opens at the logical size; on a scaled desktop it grows to the same logical size.
  const double scale = desktop_font_scale(options.hidpi);
  if (scale != 1.0 && !options.fullscreen) {
    SDL_SetWindowSize(window.get(), static_cast<int>(std::lround(options.size.width * scale)),
                      static_cast<int>(std::lround(options.size.height * scale)));
    SDL_SetWindowPosition(window.get(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }
  SDL_ShowWindow(window.get());
  EventLoop loop(state, root, options, window.get(), scale, display.take_text_renderer());
  return loop.run();
}

}  // namespace varo_ui::window
