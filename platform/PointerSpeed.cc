/*
 * Finds the schema and checks the key before it creates the settings object, then reads the value
 * as a double.
 */
#include "platform/PointerSpeed.h"

#include <gio/gio.h>

namespace platform {

std::optional<double> DesktopPointerSpeed() {
  static constexpr char kSchema[] = "org.gnome.desktop.peripherals.mouse";
  static constexpr char kKey[] = "speed";
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return std::nullopt;
  g_autoptr(GSettingsSchema) schema = g_settings_schema_source_lookup(source, kSchema, TRUE);
  // GLib treats reading a key the schema lacks as a fatal programming error, hence this test
  // first.
  if (schema == nullptr || !g_settings_schema_has_key(schema, kKey)) return std::nullopt;
  g_autoptr(GSettings) settings = g_settings_new_full(schema, nullptr, nullptr);
  return g_settings_get_double(settings, kKey);
}

}  // namespace platform
