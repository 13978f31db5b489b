/*
 * TTabSheet and TPageControl keep three lists at the same positions: pages_, the tab bar's tabs
 * and the stack's widgets, which InsertControl and RemoveControl update together. A sheet joins or
 * leaves a page control through SetParent. Every tab change the code makes itself runs under a
 * QSignalBlocker, so only a tab the user picks reaches TabChosen, and only TabChosen fires
 * OnChange. ChangeActivePage switches the shown page and can refuse when the focus will not leave
 * it.
 */
#include "framework/ui/PageControl.h"

#include "framework/ui/Application.h"
#include "platform/Exceptions.h"

#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>

namespace vx {

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) {}

// The sheet leaves its page control while it is still a sheet.
TTabSheet::~TTabSheet() {
  SetParent(nullptr);
}

void TTabSheet::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (pageControl_ == nullptr) return;
  // The tab shares the page's position in pages_, so PageIndex is also the tab's index.
  pageControl_->tabBar_->setTabText(PageIndex(), QString::fromStdString(caption));
  pageControl_->TabsChanged();
}

void TTabSheet::SetPageControl(TPageControl* pageControl) {
  SetParent(pageControl);
}

int TTabSheet::PageIndex() const {
  if (pageControl_ == nullptr) return -1;
  const auto& pages = pageControl_->pages_;
  return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner) {
  tabBar_ = new QTabBar(&Widget());
  tabBar_->setDrawBase(false);
  stack_ = new QStackedWidget(&Widget());
  stack_->setFrameShape(QFrame::StyledPanel);
  auto* layout = new QVBoxLayout(&Widget());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(tabBar_);
  // Stretch 1 gives the stack all the height the tab bar does not need.
  layout->addWidget(stack_, 1);
  QObject::connect(tabBar_, &QTabBar::currentChanged,
                   [this](int index) { RunHandled([this, index] { TabChosen(index); }); });
}

TPageControl::~TPageControl() {
  // Each pass detaches the last page; the loop ends only as RemoveControl erases pages from
  // pages_.
  while (!pages_.empty())
    pages_.back()->SetParent(nullptr);
}

int TPageControl::ActivePageIndex() const {
  return active_ != nullptr ? active_->PageIndex() : -1;
}

void TPageControl::SetActivePageIndex(int index) {
  if (index >= 0 && index < PageCount()) SetActivePage(pages_[static_cast<size_t>(index)]);
}

void TPageControl::SetActivePage(TTabSheet* page) {
  if (page != nullptr && page->pageControl_ == this) ChangeActivePage(page);
}

bool TPageControl::ChangeActivePage(TTabSheet* page) {
  if (page == active_) return true;
  // Moving the focus to the tab bar lets the page's controls see the focus leave; if one of them
  // takes it back, the switch is refused and the page stays shown.
  if (active_ != nullptr && active_->ContainsFocus()) {
    tabBar_->setFocus(Qt::OtherFocusReason);
    if (active_->ContainsFocus()) return false;
  }
  active_ = page;
  // Keeps this change made by the code from emitting currentChanged and re-entering TabChosen.
  const QSignalBlocker blocker(tabBar_);
  if (active_ != nullptr) {
    tabBar_->setCurrentIndex(active_->PageIndex());
    stack_->setCurrentWidget(&active_->Widget());
  }
  return true;
}

void TPageControl::TabChosen(int index) {
  TTabSheet* page =
      index >= 0 && index < PageCount() ? pages_[static_cast<size_t>(index)] : nullptr;
  if (page == active_) return;
  if (!ChangeActivePage(page)) {
    // The page shown kept the focus: its tab stays chosen.
    const QSignalBlocker blocker(tabBar_);
    // Puts the tab bar back on the tab of the page still shown.
    tabBar_->setCurrentIndex(ActivePageIndex());
    return;
  }
  if (OnChange) OnChange(this);
}

// A hidden tab bar does not tell the layout that its size changed with its tabs, and the
// layout would keep the height it had without tabs.
void TPageControl::TabsChanged() {
  tabBar_->updateGeometry();
}

void TPageControl::InsertControl(TControl& control) {
  auto* page = dynamic_cast<TTabSheet*>(&control);
  // A control that is not a sheet is rejected before anything is recorded.
  if (page == nullptr) RaiseError("Only tab sheets can be placed on a page control");
  pages_.push_back(page);
  page->pageControl_ = this;
  stack_->addWidget(&page->Widget());
  {
    // Adding a tab to an empty bar makes it current, which would emit currentChanged.
    const QSignalBlocker blocker(tabBar_);
    tabBar_->addTab(QString::fromStdString(page->Caption()));
  }
  TabsChanged();
  // The first page placed becomes the page shown.
  if (active_ == nullptr) ChangeActivePage(page);
}

void TPageControl::RemoveControl(TControl& control) {
  auto it = std::find_if(pages_.begin(), pages_.end(),
                         [&](TTabSheet* page) { return static_cast<TControl*>(page) == &control; });
  if (it == pages_.end()) return;
  TTabSheet* page = *it;
  // Taken before the erase, because it is also the index of the tab to remove.
  const int index = static_cast<int>(it - pages_.begin());
  pages_.erase(it);
  page->pageControl_ = nullptr;
  stack_->removeWidget(&page->Widget());
  {
    const QSignalBlocker blocker(tabBar_);
    tabBar_->removeTab(index);
  }
  TabsChanged();
  if (page == active_) {
    // Cleared first so that ChangeActivePage does not try to move the focus off the removed page.
    // The next page is at min(index, count - 1): removing index 2 of three pages shows the new
    // last page at index 1, and removing index 0 shows the former page 1, now at index 0.
    active_ = nullptr;
    if (!pages_.empty())
      ChangeActivePage(pages_[static_cast<size_t>(std::min(index, PageCount() - 1))]);
  }
}

} // namespace vx
