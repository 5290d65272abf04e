/*
 * Defines unique_ptr deleters so that GObject, Pango font description and Pango attribute list
 * handles each go back through their own unref or free call when their owning pointer is destroyed
 * or reset.
 */
#pragma once

#include <glib-object.h>
#include <pango/pango.h>

#include <memory>

// Owners for the GLib/Pango handles the text renderer keeps.
namespace varo_ui::detail {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct FontDescriptionFree {
  void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
using FontDescriptionPtr = std::unique_ptr<PangoFontDescription, FontDescriptionFree>;

struct AttrListUnref {
  void operator()(PangoAttrList* l) const { pango_attr_list_unref(l); }
};
using AttrListPtr = std::unique_ptr<PangoAttrList, AttrListUnref>;

}  // namespace varo_ui::detail
