// The desktop's default applications written through GIO (the user's mimeapps.list), as xdg-mime reads them.
#include "Platform/Win32/ShellRegistration.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace tomelo::shell {

bool SetDesktopDefault(const std::string& mimeType, const std::string& desktopEntry) {
  GDesktopAppInfo* entry = g_desktop_app_info_new(desktopEntry.c_str());
  // GIO gives null when it finds no such entry, so there is nothing to release yet.
  if (!entry) return false;
  GError* error = nullptr;
  const bool set = g_app_info_set_as_default_for_type(G_APP_INFO(entry), mimeType.c_str(), &error);
  // The bool already carries the failure; the error is only freed.
  if (error) g_error_free(error);
  g_object_unref(entry);
  return set;
}

bool ClearDesktopDefault(const std::string& mimeType, const std::string& desktopEntry) {
  GAppInfo* current = g_app_info_get_default_for_type(mimeType.c_str(), FALSE);
  // The id string belongs to current, so it must be compared before the object is released. A type
  // without a default, or an application without an id, counts as not ours and its associations
  // stay untouched.
  const bool ours = current && g_app_info_get_id(current) && desktopEntry == g_app_info_get_id(current);
  if (current) g_object_unref(current);
  if (ours) g_app_info_reset_type_associations(mimeType.c_str());
  return true;
}

}  // namespace tomelo::shell
