// Pop-up menus with separators and submenus, drawn by the kit inside the frame.
#pragma once

#include <string>
#include <vector>

#include "gui/c_control.h"

namespace vorna {

// The control shows the current entry's text; a press with one of its trigger
// buttons pops the menu up. In the pop-up a press and release on an entry (or
// a drag from the opening press onto it) chooses it; a press outside every
// panel cancels. Hovering an entry with a submenu opens it beside.
class COptionMenu : public CControl {
 public:
  COptionMenu(const CRect& size, CControlListener* listener = nullptr, long tag = -1,
              CBitmap* background = nullptr);
  ~COptionMenu() override;

  // Appends an entry; a text that starts with "-" makes a separator.
  bool addEntry(const char* text);
  // Appends an entry that opens submenu (a reference to it is kept).
  bool addEntry(COptionMenu* submenu, const char* text);
  bool removeAllEntry();
  long getNbEntries() const { return long(entries_.size()); }
  // The entry's text, or null outside the entries.
  const char* getEntry(long index) const;
  bool isSeparator(long index) const;
  COptionMenu* getSubMenu(long index) const;

  // The current entry (-1: none), marked in the pop-up.
  bool setCurrent(long index);
  long getCurrent() const { return current_; }

  // Pops the menu up at the control and waits for the user. A choice becomes
  // current along its path (this menu and the submenus), the value becomes the
  // index chosen in this menu, and the listener is told.
  void takeFocus(CDrawContext* context = nullptr) override;
  // Pops up with the top-left corner at where (window coordinates), at least
  // minWidth wide, and waits for the user; answers whether an entry was
  // chosen. Nothing becomes current.
  bool popup(CFrame* frame, const CPoint& where, int minWidth = 0);
  // The last choice: the index in the menu where it was made (-1: none) ...
  long getLastResult() const { return lastResult_; }
  // ... that menu ...
  COptionMenu* getLastItemMenu(long& index) const;
  // ... and the indices from this menu down to it.
  const std::vector<long>& getLastPath() const { return lastPath_; }

  void setTriggerButtons(long buttons) { triggerButtons_ = buttons; }
  long getTriggerButtons() const { return triggerButtons_; }
  void setFont(CFont font) {
    font_ = font;
    setDirty(true);
  }
  void setFontColor(const CColor& color) {
    fontColor_ = color;
    setDirty(true);
  }
  void setBackColor(const CColor& color) {
    backColor_ = color;
    setDirty(true);
  }
  void setFrameColor(const CColor& color) {
    frameColor_ = color;
    setDirty(true);
  }

  void draw(CDrawContext* context) override;
  void mouse(CDrawContext* context, CPoint& where, long buttons) override;
  // The wheel does not step through the entries.
  bool onWheel(CDrawContext* context, const CPoint& where, float distance) override { return false; }

  // Pop-up geometry: a panel has a one-pixel border; an entry row is
  // kRowHeight high, a separator kSeparatorHeight; a menu taller than the
  // frame breaks into columns; a submenu opens with its first row level with
  // its entry, overlapping the panel's right edge by 2.
  static constexpr int kRowHeight = 16;
  static constexpr int kSeparatorHeight = 7;

 private:
  struct Entry {
    std::string text;
    COptionMenu* submenu = nullptr;
    bool separator = false;
  };

  std::vector<Entry> entries_;
  long current_ = -1;
  long lastResult_ = -1;
  std::vector<long> lastPath_;
  long triggerButtons_ = kLButton;
  CFont font_ = kNormalFontSmall;
  CColor fontColor_ = kBlackCColor;
  CColor backColor_ = kWhiteCColor;
  CColor frameColor_ = kBlackCColor;
};

}  // namespace vorna
