/*
 * Moves audio settings between the process-wide GameSettings and the dialog's controls. Open wires
 * the signals, fills the controls and only then shows the window; edits stay in the controls until
 * OK copies them back and saves. Default is the exception: it changes the shared settings at once,
 * so cancelling must reload them. A flag keeps the linked mute boxes from reacting to changes made
 * by code.
 */
#include "ui/settings/CSoundDlg.h"

#include <cmath>

#include "settings/GameSettings.h"
#include "settings/SettingsPreset.h"
#include "settings/Volume.h"

namespace ui::options {
namespace {

constexpr char kTemplate[] = "CSoundDlg.ui";

// Both ends get a mark, so there is one mark more than there are steps.
void AddMarks(GtkRange* slider) {
  for (int position = 0; position <= settings::kVolumePositions; ++position) {
    gtk_scale_add_mark(GTK_SCALE(slider), position, GTK_POS_BOTTOM, nullptr);
  }
}

// The slider's value is a double; rounding turns 6.6 into 7, where a plain cast would give 6.
int Position(GtkRange* slider) {
  return static_cast<int>(std::lround(gtk_range_get_value(slider)));
}

}  // namespace

CSoundDlg::CSoundDlg(std::function<void()> onClosed) : m_onClosed(std::move(onClosed)) {}

void CSoundDlg::Open(GtkWindow* parent) {
  if (!m_window.Create(kTemplate, parent, m_strings)) return;
  AddMarks(Slider("bgm_volume"));
  AddMarks(Slider("sfx_volume"));
  g_signal_connect(Check("all_mute"), "clicked", G_CALLBACK(OnAllMuteClicked), this);
  g_signal_connect(Check("bgm_mute"), "clicked", G_CALLBACK(OnMuteClicked), this);
  g_signal_connect(Check("sfx_mute"), "clicked", G_CALLBACK(OnMuteClicked), this);
  for (const char* id : {"ok", "cancel", "default"}) {
    g_signal_connect(m_window.Widget(id), "clicked", G_CALLBACK(OnButton), this);
  }
  m_window.CancelOnCloseAndEscape([this] { OnCancel(); });
  // Makes OK the default widget, the one Enter activates.
  gtk_widget_grab_default(m_window.Widget("ok"));
  ExchangeSettings(false);
  m_window.Show();
}

void CSoundDlg::ExchangeSettings(bool fromControls) {
  settings::GameSettings& values = settings::GameSettings::Instance();
  if (fromControls) {
    values.BGMVolume = settings::SliderPositionToVolume(Position(Slider("bgm_volume")));
    values.SoundVolume = settings::SliderPositionToVolume(Position(Slider("sfx_volume")));
    values.SoundMute = gtk_toggle_button_get_active(Check("all_mute")) ? 1 : 0;
    values.BGMMute = gtk_toggle_button_get_active(Check("bgm_mute")) ? 1 : 0;
    values.SFXMute = gtk_toggle_button_get_active(Check("sfx_mute")) ? 1 : 0;
    // Save comes after all five values are in place, so the file gets them as one set.
    values.Save();
    return;
  }
  // gtk_toggle_button_set_active emits "clicked" when the state changes. Without the flag, setting
  // one box here would run the mute handlers and overwrite the others.
  m_bUpdating = true;
  gtk_range_set_value(Slider("bgm_volume"), settings::VolumeToSliderPosition(values.BGMVolume));
  gtk_range_set_value(Slider("sfx_volume"), settings::VolumeToSliderPosition(values.SoundVolume));
  // Shown from its own stored value, not worked out from the two boxes below.
  gtk_toggle_button_set_active(Check("all_mute"), values.SoundMute != 0);
  gtk_toggle_button_set_active(Check("bgm_mute"), values.BGMMute != 0);
  gtk_toggle_button_set_active(Check("sfx_mute"), values.SFXMute != 0);
  m_bUpdating = false;
}

void CSoundDlg::OnOK() {
  ExchangeSettings(true);
  Close();
}

void CSoundDlg::OnCancel() {
  // Slider and box edits never reach the settings before OK, so only a pressed Default needs the
  // reload.
  if (m_bChangedByButton) {
    settings::GameSettings::Instance().Load();
    m_bChangedByButton = false;
  }
  Close();
}

// Marks the change before making it, then refreshes the controls, which also discards edits not
// yet confirmed.
void CSoundDlg::OnDefault() {
  m_bChangedByButton = true;
  settings::GameSettings::Instance().ApplyPreset(settings::kAudioPreset);
  ExchangeSettings(false);
}

void CSoundDlg::Close() {
  // The window goes first, so IsOpen is already false when the callback runs.
  m_window.Destroy();
  if (m_onClosed) m_onClosed();
}

void CSoundDlg::OnAllMuteClicked(GtkButton* button, gpointer self) {
  auto* dialog = static_cast<CSoundDlg*>(self);
  if (dialog->m_bUpdating) return;
  // The button toggles before this handler runs, so this reads the new state.
  const bool all = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button));
  dialog->m_bUpdating = true;
  gtk_toggle_button_set_active(dialog->Check("bgm_mute"), all);
  gtk_toggle_button_set_active(dialog->Check("sfx_mute"), all);
  dialog->m_bUpdating = false;
}

void CSoundDlg::OnMuteClicked(GtkButton* /*button*/, gpointer self) {
  auto* dialog = static_cast<CSoundDlg*>(self);
  if (dialog->m_bUpdating) return;
  // With music muted and effects not, "Mute All" is cleared; muting effects as well sets it.
  const bool both = gtk_toggle_button_get_active(dialog->Check("bgm_mute")) &&
                    gtk_toggle_button_get_active(dialog->Check("sfx_mute"));
  dialog->m_bUpdating = true;
  gtk_toggle_button_set_active(dialog->Check("all_mute"), both);
  dialog->m_bUpdating = false;
}

void CSoundDlg::OnButton(GtkButton* button, gpointer self) {
  auto* dialog = static_cast<CSoundDlg*>(self);
  const GtkWidget* widget = GTK_WIDGET(button);
  if (widget == dialog->m_window.Widget("ok")) {
    dialog->OnOK();
  } else if (widget == dialog->m_window.Widget("cancel")) {
    dialog->OnCancel();
  } else {
    // Only three buttons are connected to this handler, so the one left is Default.
    dialog->OnDefault();
  }
}

GtkToggleButton* CSoundDlg::Check(const char* id) const {
  return GTK_TOGGLE_BUTTON(m_window.Widget(id));
}

GtkRange* CSoundDlg::Slider(const char* id) const {
  return GTK_RANGE(m_window.Widget(id));
}

}  // namespace ui::options
