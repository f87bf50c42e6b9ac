// The bars' percentage rule and the value assistive software reads; GTK needs a display (a
// private Xvfb), so without one the test is skipped.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#include <limits>
#include <memory>

#include "tests/support/XvfbProcess.h"
#include "ui/CSkinProgress.h"

namespace ui {
namespace {

class SkinProgressTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    xvfb_ = std::make_unique<testing_support::XvfbProcess>();
    // DISPLAY has to be set before gtk_init_check, which opens the display it names.
    if (!xvfb_->display().empty()) setenv("DISPLAY", xvfb_->display().c_str(), 1);
    gtkReady_ = !xvfb_->display().empty() && gtk_init_check(nullptr, nullptr);
  }
  static void TearDownTestSuite() { xvfb_.reset(); }

  void SetUp() override {
    if (!gtkReady_) GTEST_SKIP() << "no display for GTK";
    // Sinking the floating reference makes the fixture an owner, so fixed_ stays valid until
    // TearDown releases it.
    fixed_ = GTK_WIDGET(g_object_ref_sink(gtk_fixed_new()));
    bar_ = std::make_unique<CSkinProgress>(GTK_FIXED(fixed_), 0, 0, 513, 17, "bar");
  }
  void TearDown() override {
    bar_.reset();
    // TearDown also runs after a skipped SetUp, when no widget was made.
    if (fixed_ != nullptr) {
      gtk_widget_destroy(fixed_);
      g_object_unref(fixed_);
    }
  }
  double Fraction() const {
    return gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(bar_->Widget()));
  }

  static std::unique_ptr<testing_support::XvfbProcess> xvfb_;
  static bool gtkReady_;
  GtkWidget* fixed_ = nullptr;
  std::unique_ptr<CSkinProgress> bar_;
};

std::unique_ptr<testing_support::XvfbProcess> SkinProgressTest::xvfb_;
bool SkinProgressTest::gtkReady_ = false;

TEST_F(SkinProgressTest, PercentageRules) {
  struct Row {
    const char* what;
    int32_t upper;
    int32_t position;
    int64_t percent;
    double fraction;  // what assistive software reads, 0..1
  };
  // Fractions follow the truncated percentage: 1 of 3 gives 33 and 0.33, not 0.3333. Position -1
  // reads as 4294967295, and times 100 / 100 that stays 4294967295, which needs 64 bits, while the
  // fraction stops at 1.0.
  const Row rows[] = {
      {"ordinary", 200, 50, 25, 0.25},
      {"truncated", 3, 1, 33, 0.33},
      {"full", 80, 80, 100, 1.0},
      {"range 0, position 0 equals the upper bound", 0, 0, 100, 1.0},
      {"range 0 reads as 1", 0, 1, 100, 1.0},
      {"negative upper bound: range is its absolute value", -50, 25, 50, 0.5},
      {"negative position read unsigned", 100, -1, int64_t{std::numeric_limits<uint32_t>::max()},
       1.0},
  };
  for (const Row& row : rows) {
    // One bar serves all the rows, so each row sets both range and position before anything is
    // read.
    bar_->SetRange(row.upper);
    bar_->SetPos(row.position);
    EXPECT_EQ(bar_->m_nLower, 0) << row.what;
    EXPECT_EQ(bar_->m_nRange, row.upper == 0 ? 1 : std::abs(row.upper)) << row.what;
    EXPECT_EQ(bar_->Percent(), row.percent) << row.what;
    EXPECT_NEAR(Fraction(), row.fraction, 1e-9) << row.what;
  }
}

TEST_F(SkinProgressTest, PositionAtUpperBoundIsFullEvenWhenRangeDisagrees) {
  // The fields are written directly because SetRange would make the range follow the upper bound.
  // By ratio alone position 50 would give 50 * 100 / 400 = 12, so the 100 below can only come from
  // the comparison with the upper bound.
  bar_->m_nUpper = 50;
  bar_->m_nRange = 400;
  bar_->SetPos(50);
  EXPECT_EQ(bar_->Percent(), 100);
  bar_->SetPos(49);
  EXPECT_EQ(bar_->Percent(), 12);  // 49 * 100 / 400, truncated
}

}  // namespace
}  // namespace ui
