/*
 * Moves graphics settings between the process-wide GameSettings and the dialog's lists, boxes and
 * gamma slider. Tables tie most controls to a settings member, so one loop fills, shows or stores
 * a whole group; resolution, screen mode, frame rate, quality, gamma and interface caching have
 * their own steps. Open fills the lists before showing values, since an entry can be selected only
 * once it exists. Edits wait in the controls until OK, while presets change the shared settings at
 * once and need a reload on cancel.
 */
#include "ui/settings/CVedioSetDlg.h"

#include <cstdio>
#include <initializer_list>
#include <string>

#include "settings/GameSettings.h"
#include "ui/settings/ControlMappings.h"

namespace ui::options {
namespace {

constexpr char kTemplate[] = "CVedioSetDlg.ui";
constexpr char kFallbackResolution[] = "1024x768";
// The graphics quality list opens here whatever the setting holds.
constexpr int kSubSampleShown = 2;

// A list whose entry index plus `offset` is the setting's value.
struct ListBinding {
  const char* id;
  std::initializer_list<const char*> entries;  // string table keys, in order
  // A pointer to member, so the same loop can read or write a different int setting for each list.
  int settings::SettingValues::*value;
  // With offset 1, entry 0 stands for the value 1.
  int offset;
};

// Entry order is part of the mapping: moving a key changes which value its text stores. The five
// view ranges with offset 1 cover 1 to 5, while the five weed entries with offset 0 cover 0 to 4.
const ListBinding kBindings[] = {
    {"antialiasing", {"IDS_CLOSE", "IDS_AA_LV1", "IDS_AA_LV2"}, &settings::SettingValues::FXAA, 0},
    {"view_range",
     {"IDS_RANGE_LV1", "IDS_RANGE_LV2", "IDS_RANGE_LV3", "IDS_RANGE_LV4", "IDS_RANGE_LV5"},
     &settings::SettingValues::ViewRange,
     1},
    {"character_texture",
     {"IDS_GENERAL", "IDS_DETAIL"},
     &settings::SettingValues::CharacterTexture,
     0},
    {"bloom", {"IDS_CLOSE", "IDS_OPEN"}, &settings::SettingValues::BloomShader, 0},
    {"backlight", {"IDS_CLOSE", "IDS_OPEN"}, &settings::SettingValues::BackLight, 0},
    {"scene_shadow",
     {"IDS_GENERAL", "IDS_NICER", "IDS_DETAIL"},
     &settings::SettingValues::SceneShadow,
     1},
    {"weeds",
     {"IDS_CLOSE", "IDS_LOW", "IDS_GENERAL", "IDS_NICER", "IDS_DETAIL"},
     &settings::SettingValues::WeedRange,
     0},
    {"scene_texture",
     {"IDS_GENERAL", "IDS_NICER", "IDS_DETAIL", "IDS_FULL"},
     &settings::SettingValues::SceneTexture,
     0},
    {"water",
     {"IDS_GENERAL", "IDS_NICER", "IDS_DETAIL"},
     &settings::SettingValues::WaterReflectType,
     0},
};

// Lists filled from the string table whose mapping is their own.
struct ListEntries {
  const char* id;
  std::initializer_list<const char*> entries;
};
// These lists share only the filling loop; ExchangeSettings converts each of them separately, so
// their entry order must match the code there.
const ListEntries kOtherLists[] = {
    {"screen_mode", {"IDS_WINDOW", "IDS_FULL_SCREEN"}},
    {"fps_lock", {"IDS_FPSLOCK_V1", "IDS_FPSLOCK_V2", "IDS_FPSLOCK_V3"}},
    {"subsample", {"IDS_GENERAL", "IDS_NICER", "IDS_DETAIL"}},
};

struct EffectBinding {
  const char* id;
  int settings::SettingValues::*value;
};
// These are the boxes "all_effects" sets together and is computed from. A new row joins the
// signals, loading, storing and that check at once, but needs a widget of the same id in the
// template.
const EffectBinding kEffects[] = {
    {"effect_monochrome", &settings::SettingValues::PPMonochrome},
    {"effect_sepia", &settings::SettingValues::PPSepia},
    {"effect_depth", &settings::SettingValues::PPDepthOfField},
    {"effect_godray", &settings::SettingValues::PPGodRay},
    {"effect_outline", &settings::SettingValues::OutlineShader},
    {"effect_ssao", &settings::SettingValues::PPSSAO},
};

// A button's index is the level passed to ApplyPreset, so the order matters: "default" is 0 and
// "preset_4" is 4.
const char* const kPresetButtons[] = {"default", "preset_1", "preset_2", "preset_3", "preset_4"};

// Selects `entry`, or nothing when the list has no such entry.
void Select(GtkComboBox* list, int entry) {
  // A null iterator counts the top-level rows, which are the list's entries.
  const int count = gtk_tree_model_iter_n_children(gtk_combo_box_get_model(list), nullptr);
  // -1 clears the selection. A stored 0 in a list with offset 1 arrives here as -1 and shows
  // nothing, and storing skips such a list, so the odd value survives an OK.
  gtk_combo_box_set_active(list, entry >= 0 && entry < count ? entry : -1);
}

}  // namespace

CVedioSetDlg::CVedioSetDlg(std::function<void()> onClosed) : m_onClosed(std::move(onClosed)) {}

// Destroys the window directly instead of through Close, so the callback does not run. The shared
// settings are released after it, once no control can ask for them.
CVedioSetDlg::~CVedioSetDlg() {
  m_window.Destroy();
  settings::GameSettings::ReleaseInstance();
}

void CVedioSetDlg::Open(GtkWindow* parent) {
  if (!m_window.Create(kTemplate, parent, m_strings)) return;
  // Must precede FillLists, which writes one resolution entry for each element collected here.
  ListDisplayModes();
  FillLists();
  for (int position = 0; position <= kGammaPositions; ++position) {
    gtk_scale_add_mark(GTK_SCALE(m_window.Widget("gamma")), position, GTK_POS_BOTTOM, nullptr);
  }
  // The handlers are connected before the controls get their values, so ExchangeSettings needs its
  // updating flag.
  g_signal_connect(Check("all_effects"), "clicked", G_CALLBACK(OnAllEffectsClicked), this);
  for (const EffectBinding& effect : kEffects) {
    g_signal_connect(Check(effect.id), "clicked", G_CALLBACK(OnEffectClicked), this);
  }
  for (const char* id : {"ok", "cancel"}) {
    g_signal_connect(m_window.Widget(id), "clicked", G_CALLBACK(OnButton), this);
  }
  for (const char* id : kPresetButtons) {
    g_signal_connect(m_window.Widget(id), "clicked", G_CALLBACK(OnButton), this);
  }
  m_window.CancelOnCloseAndEscape([this] { OnCancel(); });
  gtk_widget_grab_default(m_window.Widget("ok"));
  // Fills the controls while the window is still hidden, so the player does not see them change.
  ExchangeSettings(false);
  m_window.Show();
}

void CVedioSetDlg::ListDisplayModes() {
  m_resolutions.clear();
  if (const std::optional<platform::DisplayModeReport> report = platform::ReadDisplayModes()) {
    for (const platform::DisplayMode& mode :
         platform::FilterDisplayModes(report->modes, report->current)) {
      m_resolutions.push_back(mode);
    }
  }
  // The empty element stands for the fallback text. It keeps the list from being blank and keeps
  // entry numbers equal to indexes in m_resolutions.
  if (m_resolutions.empty()) m_resolutions.push_back(std::nullopt);
}

void CVedioSetDlg::FillLists() {
  GtkComboBoxText* resolution = GTK_COMBO_BOX_TEXT(m_window.Widget("resolution"));
  for (const std::optional<platform::DisplayMode>& mode : m_resolutions) {
    if (!mode) {
      gtk_combo_box_text_append_text(resolution, kFallbackResolution);
      continue;
    }
    // Two numbers of up to ten digits, the "x" and the NUL need 22 bytes.
    char text[32];
    std::snprintf(text, sizeof text, "%ux%u", mode->width, mode->height);
    gtk_combo_box_text_append_text(resolution, text);
  }
  // Appends the texts in key order, which makes a key's place in its table the entry number used
  // later.
  auto fill = [this](const char* id, std::initializer_list<const char*> keys) {
    GtkComboBoxText* list = GTK_COMBO_BOX_TEXT(m_window.Widget(id));
    for (const char* key : keys) {
      gtk_combo_box_text_append_text(list, DialogText(m_strings, key).c_str());
    }
  };
  for (const ListBinding& binding : kBindings) fill(binding.id, binding.entries);
  for (const ListEntries& list : kOtherLists) fill(list.id, list.entries);
}

void CVedioSetDlg::ShowResolution() {
  const settings::GameSettings& values = settings::GameSettings::Instance();
  // The first entry is shown when no mode matches the stored size, so OK then stores that entry's
  // size if it is a real mode.
  int entry = 0;
  for (size_t i = 0; i < m_resolutions.size(); ++i) {
    const std::optional<platform::DisplayMode>& mode = m_resolutions[i];
    // Both sides are compared as signed 64-bit values, so a negative stored size cannot match a
    // large unsigned one.
    if (mode && static_cast<int64_t>(mode->width) == values.ScreenWidth &&
        static_cast<int64_t>(mode->height) == values.ScreenHeight) {
      entry = static_cast<int>(i);
      break;
    }
  }
  gtk_combo_box_set_active(List("resolution"), entry);
}

void CVedioSetDlg::ExchangeSettings(bool fromControls) {
  settings::GameSettings& values = settings::GameSettings::Instance();
  GtkRange* gamma = GTK_RANGE(m_window.Widget("gamma"));
  if (fromControls) {
    const int resolution = gtk_combo_box_get_active(List("resolution"));
    // No selection or the fallback entry skips the whole block: size, refresh rate and screen mode
    // all keep their stored values.
    if (resolution >= 0 && static_cast<size_t>(resolution) < m_resolutions.size() &&
        m_resolutions[resolution]) {
      const platform::DisplayMode& mode = *m_resolutions[resolution];
      values.ScreenWidth = static_cast<int>(mode.width);
      values.ScreenHeight = static_cast<int>(mode.height);
      // Servers without mode timings (Xvfb, some virtual screens) give no refresh.
      if (mode.frequency != 0) values.ScreenFrequency = static_cast<int>(mode.frequency);
      values.FullScreenMode = gtk_combo_box_get_active(List("screen_mode")) == 1 ? 1 : 0;
    }
    for (const ListBinding& binding : kBindings) {
      const int entry = gtk_combo_box_get_active(List(binding.id));
      // Entry 2 of the view range stores 2 + 1 = 3. A list without a selection gives -1 and leaves
      // its setting alone.
      if (entry >= 0) values.*binding.value = entry + binding.offset;
    }
    values.FpsForegroundValue = EntryToFps(gtk_combo_box_get_active(List("fps_lock")));
    // Loading always selects entry 2, so an untouched list stores 2.
    if (const int entry = gtk_combo_box_get_active(List("subsample")); entry >= 0) {
      values.SubSample = entry;
    }
    // Adding 0.5 before the cast rounds to the nearest position: 3.6 becomes 4.1 and then 4.
    values.Gamma = PositionToGamma(static_cast<int>(gtk_range_get_value(gamma) + 0.5));
    for (const EffectBinding& effect : kEffects) {
      values.*effect.value = gtk_toggle_button_get_active(Check(effect.id)) ? 1 : 0;
    }
    // Only the "on" button is read; its partner "ui_cache_off" carries no information of its own.
    values.UITextureCaching = gtk_toggle_button_get_active(Check("ui_cache_on")) ? 1 : 0;
    values.Save();
    return;
  }
  // Changing a box by code emits "clicked" too; the flag keeps the effect handlers out until all
  // controls are consistent.
  m_bUpdating = true;
  ShowResolution();
  gtk_combo_box_set_active(List("screen_mode"), values.FullScreenMode == 1 ? 1 : 0);
  for (const ListBinding& binding : kBindings) {
    // The reverse of storing: a view range of 4 selects entry 4 - 1 = 3.
    Select(List(binding.id), values.*binding.value - binding.offset);
  }
  gtk_combo_box_set_active(List("fps_lock"), FpsToEntry(values.FpsForegroundValue));
  gtk_combo_box_set_active(List("subsample"), kSubSampleShown);
  gtk_range_set_value(gamma, GammaToPosition(values.Gamma));
  for (const EffectBinding& effect : kEffects) {
    gtk_toggle_button_set_active(Check(effect.id), values.*effect.value != 0);
  }
  // Comes after the effect boxes are set, because it is worked out from their state and no setting
  // holds it.
  gtk_toggle_button_set_active(Check("all_effects"), AllEffectsChecked());
  // The stored value picks which of the two buttons to activate.
  gtk_toggle_button_set_active(Check(values.UITextureCaching != 0 ? "ui_cache_on" : "ui_cache_off"),
                               TRUE);
  m_bUpdating = false;
}

void CVedioSetDlg::OnOK() {
  ExchangeSettings(true);
  Close();
}

void CVedioSetDlg::OnCancel() {
  // Without a preset the shared settings still hold what they held on opening, so there is nothing
  // to take back.
  if (m_bChangedByButton) {
    settings::GameSettings::Instance().Load();
    m_bChangedByButton = false;
  }
  Close();
}

// Applies the preset to the shared settings and shows the result, replacing edits not yet
// confirmed. The file stays as it was until OK, which is what lets OnCancel restore from it.
void CVedioSetDlg::OnPreset(int level) {
  m_bChangedByButton = true;
  settings::GameSettings::Instance().ApplyPreset(level);
  ExchangeSettings(false);
}

void CVedioSetDlg::Close() {
  // Destroyed before the callback, so the options menu already sees this dialog as closed and can
  // be opened again.
  m_window.Destroy();
  if (m_onClosed) m_onClosed();
}

// Reads the boxes rather than the settings, so it reflects edits not yet confirmed. One cleared
// box is enough for false.
bool CVedioSetDlg::AllEffectsChecked() const {
  for (const EffectBinding& effect : kEffects) {
    if (!gtk_toggle_button_get_active(Check(effect.id))) return false;
  }
  return true;
}

void CVedioSetDlg::OnAllEffectsClicked(GtkButton* button, gpointer self) {
  auto* dialog = static_cast<CVedioSetDlg*>(self);
  if (dialog->m_bUpdating) return;
  // GTK toggles the button before this handler runs, so this is the state to copy to the effects.
  const bool all = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button));
  // Otherwise the first box changed would run OnEffectClicked, which would clear "all_effects"
  // again while the others are still off.
  dialog->m_bUpdating = true;
  for (const EffectBinding& effect : kEffects) {
    gtk_toggle_button_set_active(dialog->Check(effect.id), all);
  }
  dialog->m_bUpdating = false;
}

void CVedioSetDlg::OnEffectClicked(GtkButton* /*button*/, gpointer self) {
  auto* dialog = static_cast<CVedioSetDlg*>(self);
  if (dialog->m_bUpdating) return;
  dialog->m_bUpdating = true;
  // Clearing one of six set effects clears the common box; setting the last missing one sets it.
  gtk_toggle_button_set_active(dialog->Check("all_effects"), dialog->AllEffectsChecked());
  dialog->m_bUpdating = false;
}

void CVedioSetDlg::OnButton(GtkButton* button, gpointer self) {
  auto* dialog = static_cast<CVedioSetDlg*>(self);
  const GtkWidget* widget = GTK_WIDGET(button);
  if (widget == dialog->m_window.Widget("ok")) {
    dialog->OnOK();
    // OnOK has destroyed the window, so no further widget may be looked up after it.
    return;
  }
  if (widget == dialog->m_window.Widget("cancel")) {
    dialog->OnCancel();
    return;
  }
  // The matching index becomes the preset level: "preset_2" is at index 2 and gives level 2.
  for (int level = 0; level < static_cast<int>(std::size(kPresetButtons)); ++level) {
    if (widget == dialog->m_window.Widget(kPresetButtons[level])) {
      dialog->OnPreset(level);
      return;
    }
  }
}

// The cast macro checks the type at run time, so an id must name a combo box in the template.
GtkComboBox* CVedioSetDlg::List(const char* id) const {
  return GTK_COMBO_BOX(m_window.Widget(id));
}

GtkToggleButton* CVedioSetDlg::Check(const char* id) const {
  return GTK_TOGGLE_BUTTON(m_window.Widget(id));
}

}  // namespace ui::options
