/*
 * Checks how a page control built in code moves the focus when its page changes, by clicking a tab
 * and by code, and that a control which takes the focus back on leaving keeps its page shown and
 * stops the change. SetUp builds two sheets, each filled by a control backed by a FocusProbe,
 * shows the form and puts the focus in the first control; OnChange counts completed changes in
 * changes_. ClickTab clicks the centre of a tab in the form's only tab bar.
 */
#include "framework/ui/PageControl.h"

#include "framework/ui/Forms.h"

#include <QFocusEvent>
#include <QTabBar>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace vx {
namespace {

// A control that counts how often the focus left it and, when told, takes it back at once,
// as a grid does when the value it holds cannot be written.
class FocusProbe : public QWidget {
public:
  // StrongFocus lets the probe take the focus both by SetFocus and by click.
  FocusProbe() { setFocusPolicy(Qt::StrongFocus); }
  int FocusOuts = 0;
  bool KeepFocus = false;

protected:
  // Counts before passing the event on; with KeepFocus the probe takes the focus straight back,
  // which the page control must treat as a refusal to leave.
  void focusOutEvent(QFocusEvent* event) override {
    ++FocusOuts;
    QWidget::focusOutEvent(event);
    if (KeepFocus) setFocus();
  }
};

class TProbeControl : public TWinControl {
public:
  // The control owns its probe widget; Probe's cast holds because this constructor always passes a
  // FocusProbe.
  explicit TProbeControl(TComponent* owner) : TWinControl(owner, std::make_unique<FocusProbe>()) {}
  FocusProbe& Probe() const { return static_cast<FocusProbe&>(Widget()); }
};

class PageControlTest : public ::testing::Test {
protected:
  void SetUp() override {
    form_ = std::make_unique<TForm>(nullptr);
    form_->SetBounds(0, 0, 400, 300);
    pages_ = TComponent::Create<TPageControl>(*form_);
    pages_->SetParent(form_.get());
    pages_->SetAlign(alClient);
    for (TProbeControl*& control : controls_) {
      auto* sheet = TComponent::Create<TTabSheet>(*form_);
      // The loop runs over controls_ in order, so sheet 0 holds controls_[0] and sheet 1 holds
      // controls_[1].
      sheet->SetCaption(&control == &controls_[0] ? "Формулы" : "Переменные");
      sheet->SetPageControl(pages_);
      control = TComponent::Create<TProbeControl>(*form_);
      control->SetParent(sheet);
      control->SetAlign(alClient);
    }
    pages_->OnChange = [this](TComponent*) { ++changes_; };
    form_->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form_->Widget()));
    controls_[0]->SetFocus();
    // Each test starts with the focus in the page shown first.
    ASSERT_TRUE(controls_[0]->Focused());
  }

  void ClickTab(int index) {
    QTabBar* tabs = form_->Widget().findChild<QTabBar*>();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
  }

  std::unique_ptr<TForm> form_;
  TPageControl* pages_ = nullptr;
  TProbeControl* controls_[2] = {};
  int changes_ = 0;
};

TEST_F(PageControlTest, ChoosingAnotherTabMovesTheFocusOutOfThePageLeft) {
  EXPECT_EQ(pages_->ActivePage(), pages_->Pages(0));
  EXPECT_EQ(pages_->Widget().size(), form_->ClientWidget().size());
  EXPECT_EQ(controls_[0]->Widget().size(), pages_->Pages(0)->Widget().size());
  // The tabs are shown above the page.
  QTabBar* tabs = form_->Widget().findChild<QTabBar*>();
  EXPECT_GT(tabs->height(), 0);
  // The page's top edge, mapped into the page control, lies at or below the tab bar's height.
  EXPECT_GE(pages_->Pages(0)->Widget().mapTo(&pages_->Widget(), QPoint()).y(), tabs->height());

  ClickTab(1);
  EXPECT_EQ(pages_->ActivePage(), pages_->Pages(1));
  // Leaving the page takes the focus out of its control once, and the focus stays inside the page
  // control.
  EXPECT_EQ(controls_[0]->Probe().FocusOuts, 1);
  EXPECT_FALSE(pages_->Pages(0)->ContainsFocus());
  EXPECT_TRUE(pages_->ContainsFocus());
  EXPECT_TRUE(controls_[1]->Widget().isVisible());
  EXPECT_FALSE(controls_[0]->Widget().isVisible());
  EXPECT_EQ(changes_, 1);

  // Choosing the page by code leaves the page the same way.
  controls_[1]->SetFocus();
  // Switching by code with the focus in the second page also takes the focus out first.
  pages_->SetActivePage(pages_->Pages(0));
  EXPECT_EQ(controls_[1]->Probe().FocusOuts, 1);
  EXPECT_EQ(pages_->ActivePageIndex(), 0);
  // The tab bar follows a change made by code.
  EXPECT_EQ(form_->Widget().findChild<QTabBar*>()->currentIndex(), 0);
}

TEST_F(PageControlTest, AControlThatTakesTheFocusBackKeepsItsPageShown) {
  controls_[0]->Probe().KeepFocus = true;
  ClickTab(1);
  EXPECT_EQ(controls_[0]->Probe().FocusOuts, 1);
  // The refused change leaves the active page, the tab bar and the visible control unchanged, and
  // OnChange is not called.
  EXPECT_EQ(pages_->ActivePage(), pages_->Pages(0));
  EXPECT_EQ(form_->Widget().findChild<QTabBar*>()->currentIndex(), 0);
  EXPECT_TRUE(controls_[0]->Focused());
  EXPECT_TRUE(controls_[0]->Widget().isVisible());
  EXPECT_EQ(changes_, 0);

  controls_[0]->Probe().KeepFocus = false;
  ClickTab(1);
  EXPECT_EQ(pages_->ActivePage(), pages_->Pages(1));
  EXPECT_EQ(changes_, 1);
}

} // namespace
} // namespace vx
