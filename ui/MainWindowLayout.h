// Where everything of the main window sits, in the window's logical pixels, and which picture
// draws it. The skin's art is drawn to fit these numbers.
#pragma once

#include <cstdint>

namespace ui::layout {

inline constexpr int kWindowWidth = 1154;
inline constexpr int kWindowHeight = 711;

// Pictures (embedded as "BMP/<id>" and "BMP2X/<id>"; the icon as "ICON/<id>").
inline constexpr uint32_t kSkinPicture = 180;
inline constexpr uint32_t kStartPicture = 183;
inline constexpr uint32_t kCheckPicture = 179;
inline constexpr uint32_t kOptionPicture = 181;
inline constexpr uint32_t kSocialPicture = 182;
inline constexpr uint32_t kClosePicture = 146;
inline constexpr uint32_t kTrackPicture = 157;
inline constexpr uint32_t kFileFillPicture = 148;
inline constexpr uint32_t kTotalFillPicture = 176;
inline constexpr uint32_t kIconPicture = 207;

struct Place {
  int x;
  int y;
};

inline constexpr Place kClose{881, 140};
inline constexpr Place kOption{956, 613};
inline constexpr Place kStart{888, 449};
inline constexpr Place kCheck{1054, 590};
inline constexpr Place kSocial{857, 590};

// The news page: the visible area. The view fills it: it has no border to hide, and a wider
// view would lay a page out for a width the player cannot see.
inline constexpr int kPageLeft = 172, kPageTop = 160, kPageRight = 888, kPageBottom = 595;

// The status line (m_rcStatus), its text position, and the skin strip behind a session's texts.
inline constexpr int kStatusLeft = 280, kStatusTop = 620, kStatusRight = 793, kStatusBottom = 637;
inline constexpr int kStatusTextLeft = kStatusLeft + 10;
inline constexpr int kBackdropLeft = 262, kBackdropFromTop = 521, kBackdropToTop = 621;
inline constexpr int kBackdropWidth = 513, kBackdropHeight = 17;

// The two bars: 0 file, 1 overall.
inline constexpr Place kFileBar{262, 645};
inline constexpr Place kTotalBar{262, 670};
inline constexpr int kBarWidth = 513, kBarHeight = 17;

}  // namespace ui::layout
