// TPageControl and TTabSheet: pages of controls behind a row of tabs, one page shown at a
// time. When another page is chosen while the focus is on the page shown, the focus first
// leaves that page as a real focus change (the page control takes it), so that the page's
// controls see themselves left; a control that takes the focus back keeps its page shown.
#pragma once

#include "framework/ui/Controls.h"

#include <string>
#include <vector>

class QStackedWidget;
class QTabBar;

namespace vx {

class TPageControl;

class TTabSheet : public TWinControl {
public:
  explicit TTabSheet(TComponent* owner);
  ~TTabSheet() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);

  // The page control the sheet is a page of; placing it there is setting its parent.
  TPageControl* PageControl() const { return pageControl_; }
  void SetPageControl(TPageControl* pageControl);
  // The sheet's position among the pages; -1 when it is on no page control.
  int PageIndex() const;

private:
  friend class TPageControl;
  std::string caption_;
  TPageControl* pageControl_ = nullptr;
};

class TPageControl : public TWinControl {
public:
  explicit TPageControl(TComponent* owner);
  ~TPageControl() override;

  int PageCount() const { return static_cast<int>(pages_.size()); }
  TTabSheet* Pages(int index) const { return pages_.at(static_cast<size_t>(index)); }

  // The page shown; the first page placed until another is chosen.
  TTabSheet* ActivePage() const { return active_; }
  void SetActivePage(TTabSheet* page);
  int ActivePageIndex() const;
  void SetActivePageIndex(int index);

  // Told after the user chose another tab.
  TNotifyEvent OnChange;

protected:
  // Only tab sheets lie on a page control; each becomes a page.
  void InsertControl(TControl& control) override;
  void RemoveControl(TControl& control) override;

private:
  friend class TTabSheet;
  // Shows `page`; false when the focus would not leave the page shown.
  bool ChangeActivePage(TTabSheet* page);
  void TabChosen(int index);
  void TabsChanged();

  QTabBar* tabBar_;
  QStackedWidget* stack_;
  std::vector<TTabSheet*> pages_;
  TTabSheet* active_ = nullptr;
};

} // namespace vx
