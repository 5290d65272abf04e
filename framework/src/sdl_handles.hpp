/*
 * Defines unique_ptr deleters that release an SDL window with SDL_DestroyWindow and SDL-allocated
 * text with SDL_free.
 */
#pragma once

#include <SDL.h>

#include <memory>

namespace varo_ui::detail {

struct SdlWindowDestroy {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
using SdlWindowPtr = std::unique_ptr<SDL_Window, SdlWindowDestroy>;

struct SdlFree {
  void operator()(void* p) const { SDL_free(p); }
};
using SdlTextPtr = std::unique_ptr<char, SdlFree>;

}  // namespace varo_ui::detail
