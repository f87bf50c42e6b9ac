// The main window's side of the patch session: the PatchHost operations the worker calls, the
// drain that applies them on the main loop, the bars and the status line.
#include <algorithm>

#include "core/TextCodec.h"
#include "report/ErrorReport.h"
#include "ui/CUpgradeClientDlg.h"
#include "ui/MainWindowLayout.h"

namespace ui {
namespace {

constexpr guint kDrainDelayMs = 16;  // one frame

// The enumerator's value is the slot in m_buttonWanted, so a new button must keep its value within
// that table.
size_t ButtonIndex(patch::PatchButton button) {
  return static_cast<size_t>(button);
}

}  // namespace

void CUpgradeClientDlg::Post(patch::PatchNotification notification) {
  m_queue.Push(std::move(notification));
  ScheduleDrain();
}

// Records the wanted state and leaves the widget to ApplyButtonStates. Only the last value before
// a drain counts, so a worker's disable followed at once by an enable may never show on the
// button.
void CUpgradeClientDlg::EnableButton(patch::PatchButton button, bool enable) {
  m_buttonWanted[ButtonIndex(button)] = enable;
  if (OnUiThread()) {
    ApplyButtonStates();
  } else {
    ScheduleDrain();
  }
}

bool CUpgradeClientDlg::WindowFlag(patch::PatchWindowFlag flag) const {
  switch (flag) {
    case patch::PatchWindowFlag::kSocialLogin:
      return m_bSocialLogin.load();
    case patch::PatchWindowFlag::kSessionRunning:
      return m_bSessionRunning.load();
    case patch::PatchWindowFlag::kStatusActive:
      return m_bStatusActiveShared.load();
  }
  return false;
}

void CUpgradeClientDlg::SetWindowFlag(patch::PatchWindowFlag flag, bool value) {
  switch (flag) {
    case patch::PatchWindowFlag::kSocialLogin:
      m_bSocialLogin = value;
      break;
    case patch::PatchWindowFlag::kSessionRunning:
      m_bSessionRunning = value;
      break;
    case patch::PatchWindowFlag::kStatusActive:
      m_bStatusActiveShared = value;
      // The worker's change takes effect after the texts it posted before it (Drain).
      if (OnUiThread()) {
        m_status.SetActive(value);
      } else {
        ScheduleDrain();
      }
      break;
  }
}

void CUpgradeClientDlg::RedrawStatus() {
  // Set before the drain, which consumes the flag; on the user interface thread queued texts are
  // thus applied before the redraw.
  m_redrawRequested = true;
  if (OnUiThread()) {
    Drain();
  } else {
    ScheduleDrain();
  }
}

platform::MessageAnswer CUpgradeClientDlg::ShowMessageBox(
    const platform::MessageBoxRequest& request) {
  return m_boxHost->Show(request);
}

void CUpgradeClientDlg::ScheduleDrain() {
  // The exchange returns the previous value, so of several posts within one delay only the first
  // adds a timer.
  if (m_drainScheduled.exchange(true)) return;
  m_drainSource = g_timeout_add(kDrainDelayMs, OnDrainTimer, this);
}

gboolean CUpgradeClientDlg::OnDrainTimer(gpointer self) {
  auto* dialog = static_cast<CUpgradeClientDlg*>(self);
  dialog->m_drainSource = 0;
  // Cleared before the queue is emptied: a notification pushed while the drain runs then schedules
  // another one instead of waiting for an unrelated post.
  dialog->m_drainScheduled = false;
  dialog->Drain();
  return G_SOURCE_REMOVE;
}

void CUpgradeClientDlg::Drain() {
  m_drained.clear();
  m_queue.TakeAll(&m_drained);
  for (const patch::PatchNotification& notification : m_drained) {
    m_statusFigures.Apply(notification);
    switch (notification.message) {
      case patch::WM_PATCH_PROGRESS:
        OnPatchProgress(notification.wParam, notification.lParam);
        break;
      case patch::WM_PATCH_RANGE:
        OnPatchRange(notification.wParam, notification.lParam);
        break;
      case patch::WM_PATCH_STATUS:
        OnPatchStatus(notification.wParam, notification.text);
        break;
    }
  }
  if (m_statusFigures.Refresh(StatusFigures::Clock::now())) ShowStatusFigures();
  m_status.SetActive(m_bStatusActiveShared.load());
  if (m_redrawRequested.exchange(false)) DrawStatus(m_status.Colour());
  ApplyButtonStates();
}

// Null for an unknown number and for a bar that does not exist at the moment; both callers then
// drop the notification.
CSkinProgress* CUpgradeClientDlg::Bar(uint32_t bar) {
  if (bar == patch::kFileBar) return m_progressFile.get();
  if (bar == patch::kOverallBar) return m_progressTotal.get();
  return nullptr;
}

void CUpgradeClientDlg::OnPatchProgress(uint32_t bar, int64_t position) {
  CSkinProgress* progress = Bar(bar);
  if (progress == nullptr) return;
  // Clamped to the bounds, all three read as unsigned 32-bit values.
  const uint32_t lower = static_cast<uint32_t>(progress->m_nLower);
  const uint32_t upper = static_cast<uint32_t>(progress->m_nUpper);
  // With bounds 0 and 100, position 250 gives 100, and so does -1, which reads as 4294967295. The
  // inner max keeps std::clamp's upper bound from falling below the lower one, which would be
  // undefined behaviour.
  const uint32_t value = std::clamp(static_cast<uint32_t>(position), lower, std::max(lower, upper));
  progress->SetPos(static_cast<int32_t>(value));
}

void CUpgradeClientDlg::OnPatchRange(uint32_t bar, int64_t upper) {
  CSkinProgress* progress = Bar(bar);
  if (progress == nullptr) return;
  progress->SetRange(static_cast<int32_t>(upper));
  if (bar == patch::kFileBar) m_fileBarRange = patch::RememberedRange(upper);
}

void CUpgradeClientDlg::OnPatchStatus(uint32_t colour, const std::u16string& text) {
  m_status.Set(text, colour);
  DrawStatus(colour);
}

void CUpgradeClientDlg::DrawStatus(uint32_t colour) {
  if (!m_status.Draw(colour) || m_statusLabel == nullptr) return;
  PangoAttrList* attributes = pango_attr_list_new();
  const uint32_t drawn = m_status.DrawnColour();
  pango_attr_list_insert(
      attributes, pango_attr_foreground_new(static_cast<guint16>((drawn & 0xFF) * 257),
                                            static_cast<guint16>(((drawn >> 8) & 0xFF) * 257),
                                            static_cast<guint16>(((drawn >> 16) & 0xFF) * 257)));
  gtk_label_set_attributes(GTK_LABEL(m_statusLabel), attributes);
  if (m_figuresLabel != nullptr) gtk_label_set_attributes(GTK_LABEL(m_figuresLabel), attributes);
  pango_attr_list_unref(attributes);
  gtk_label_set_text(GTK_LABEL(m_statusLabel), core::ToNarrow(m_status.Text()).c_str());
  NameStatus();
  gtk_widget_queue_draw_area(GTK_WIDGET(Window()), layout::kBackdropLeft, layout::kBackdropToTop,
                             layout::kBackdropWidth, layout::kBackdropHeight);
}

void CUpgradeClientDlg::ShowStatusFigures() {
  if (m_statusLabel == nullptr || m_figuresLabel == nullptr) return;
  constexpr int kGap = 12;
  // The figures end where the strip's light part does, as far in as the text begins.
  constexpr int kRight = layout::kBackdropLeft + layout::kBackdropWidth -
                         (layout::kStatusTextLeft - layout::kBackdropLeft) / 2;
  const int room = kRight - layout::kStatusTextLeft;
  const int height = layout::kStatusBottom - layout::kStatusTop;
  const std::string& figures = m_statusFigures.Text();
  int width = 0;
  if (!figures.empty()) {
    gtk_label_set_text(GTK_LABEL(m_figuresLabel), figures.c_str());
    // A hidden widget asks for no room: shown first, then measured.
    gtk_widget_show(m_figuresLabel);
    gtk_widget_set_size_request(m_figuresLabel, -1, height);
    gtk_widget_get_preferred_width(m_figuresLabel, nullptr, &width);
    width = std::min(width, room / 2);
    gtk_widget_set_size_request(m_figuresLabel, width, height);
    gtk_fixed_move(GTK_FIXED(gtk_widget_get_parent(m_figuresLabel)), m_figuresLabel, kRight - width,
                   layout::kStatusTop);
  } else {
    gtk_widget_hide(m_figuresLabel);
  }
  // The name is what is cut (at its middle, so the file's own name stays), never the figures.
  gtk_label_set_ellipsize(GTK_LABEL(m_statusLabel),
                          figures.empty() ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_MIDDLE);
  const int full = layout::kStatusRight - layout::kStatusTextLeft;
  gtk_widget_set_size_request(m_statusLabel, figures.empty() ? full : room - width - kGap, height);
  NameStatus();
}

void CUpgradeClientDlg::NameStatus() {
  if (m_statusLabel == nullptr) return;
  std::string name = core::ToNarrow(m_status.Text());
  if (!m_statusFigures.Text().empty()) name += "  " + m_statusFigures.Text();
  atk_object_set_name(gtk_widget_get_accessible(m_statusLabel), name.c_str());
}

void CUpgradeClientDlg::PaintOver(cairo_t* cr) {
  if (!m_bFirstFrameReported) {
    m_bFirstFrameReported = true;
    report::WriteReport(u"Window first frame at %ld ms\n", WallClockMs());
  }
  // Follows the active state as it was at the last drawn text, so the strip and the label's text
  // stay in step.
  if (!m_status.Backdrop()) return;
  PaintSkinStrip(cr, layout::kBackdropLeft, layout::kBackdropFromTop, layout::kBackdropLeft,
                 layout::kBackdropToTop, layout::kBackdropWidth, layout::kBackdropHeight);
}

// The settings button is absent because OnBnClickedOption and OnOptionClosed switch it directly.
void CUpgradeClientDlg::ApplyButtonStates() {
  const std::pair<CImgBtn*, patch::PatchButton> buttons[] = {
      {m_pBtnStart.get(), patch::PatchButton::kStart},
      {m_pBtnCheck.get(), patch::PatchButton::kFileCheck},
      {m_pBtnSocial.get(), patch::PatchButton::kCommunity}};
  for (const auto& [button, which] : buttons) {
    if (button == nullptr) continue;
    const bool wanted = m_buttonWanted[ButtonIndex(which)].load();
    if (wanted == !button->IsDisabled()) continue;
    if (wanted) {
      button->Enable();
    } else {
      button->Disable();
    }
  }
}

}  // namespace ui
