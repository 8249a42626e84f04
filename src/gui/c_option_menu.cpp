/*
 * Builds a menu of texts, separators and submenus and runs it as a modal pop-up painted straight
 * into the frame. popup keeps a stack of panels, where the entry hovered in one panel opened the
 * panel after it, and loops over mouse input until a choice or a cancel. layoutPanel works out the
 * row rectangles once; drawPanel and the hit test both read them, so picture and mouse agree. A
 * choice is kept as a path of indices, which takeFocus replays to set the current entries before
 * it tells the listener.
 */
#include "gui/c_option_menu.h"

#include <memory>

#include "gui/c_bitmap.h"
#include "gui/c_draw_context.h"
#include "gui/c_frame.h"

namespace vorna {

namespace {

constexpr int kRowHeight = COptionMenu::kRowHeight;
constexpr int kSeparatorHeight = COptionMenu::kSeparatorHeight;
constexpr int kMarkWidth = 16;   // room for the current-entry mark
constexpr int kArrowWidth = 16;  // room for the submenu arrow
constexpr CFont kPopupFont = kNormalFontSmall;
constexpr CColor kPanelColor{240, 240, 240, 0};
constexpr CColor kPanelFrameColor{96, 96, 96, 0};
constexpr CColor kHighlightColor{51, 102, 204, 0};
constexpr CColor kSeparatorColor{176, 176, 176, 0};

// One open menu panel of a pop-up.
struct Panel {
  COptionMenu* menu = nullptr;
  CRect rect;
  std::vector<CRect> rows;
  long hover = -1;
};

// Lays a panel out at `at`, kept inside bounds; a menu taller than bounds
// breaks into columns of equal width.
Panel layoutPanel(COptionMenu* menu, CDrawContext& context, CPoint at, const CRect& bounds,
                  const CRect* beside, int minWidth = 0) {
  Panel p;
  p.menu = menu;
  context.setFont(kPopupFont);
  int columnWidth = 60;
  for (long i = 0; i < menu->getNbEntries(); ++i)
    if (!menu->isSeparator(i))
      columnWidth =
          std::max(columnWidth, context.getStringWidth(menu->getEntry(i)) + kMarkWidth + kArrowWidth + 2);
  // Rows relative to the panel's inner corner, column by column.
  const int maxHeight = std::max(kRowHeight, bounds.height() - 2);
  int x = 0, y = 0, height = 0, columns = 1;
  for (long i = 0; i < menu->getNbEntries(); ++i) {
    const int h = menu->isSeparator(i) ? kSeparatorHeight : kRowHeight;
    // With bounds 100 high, maxHeight is 98: six rows of 16 end at 96 and a seventh would end at
    // 112, so it starts the next column.
    if (y + h > maxHeight && y > 0) {
      x += columnWidth;
      y = 0;
      ++columns;
    }
    p.rows.push_back(CRect(x, y, x + columnWidth, y + h));
    y += h;
    height = std::max(height, y);
  }
  // minWidth counts for a single column only. The 2 taken off are the borders: minWidth 100 gives
  // rows of at least 98 and a panel of at least 100.
  if (columns == 1) columnWidth = std::max(columnWidth, minWidth - 2);
  const int width = columns * columnWidth + 2;
  height += 2;
  // A parent panel with its left edge at 200 and a submenu 80 wide give x 122, so the submenu ends
  // at 202 and overlaps the parent by 2 on this side as well.
  if (beside && at.x + width > bounds.right) at.x = beside->left - width + 2;  // open to the left instead
  if (at.x + width > bounds.right) at.x = bounds.right - width;
  if (at.y + height > bounds.bottom) at.y = bounds.bottom - height;
  if (at.x < bounds.left) at.x = bounds.left;
  if (at.y < bounds.top) at.y = bounds.top;
  p.rect = CRect(at, width, height);
  for (CRect& r : p.rows) {
    // The rows were built before minWidth could widen the column, so they are stretched here.
    if (columns == 1) r.right = r.left + columnWidth;
    r.offset(p.rect.left + 1, p.rect.top + 1);
  }
  return p;
}

void drawPanel(const Panel& p, CDrawContext& context) {
  context.setFillColor(kPanelColor);
  context.fillRect(p.rect);
  context.setLineStyle(kLineSolid);
  context.setFrameColor(kPanelFrameColor);
  context.drawRect(CRect(p.rect.left, p.rect.top, p.rect.right - 1, p.rect.bottom - 1));
  context.setFont(kPopupFont);
  for (long i = 0; i < long(p.rows.size()); ++i) {
    const CRect& r = p.rows[size_t(i)];
    if (p.menu->isSeparator(i)) {
      context.setFrameColor(kSeparatorColor);
      const int y = (r.top + r.bottom) / 2;
      context.drawLine(CPoint(r.left + 4, y), CPoint(r.right - 5, y));
      continue;
    }
    const bool hot = i == p.hover;
    if (hot) {
      context.setFillColor(kHighlightColor);
      context.fillRect(r);
    }
    const CColor ink = hot ? kWhiteCColor : kBlackCColor;
    if (i == p.menu->getCurrent()) {
      context.setFillColor(ink);
      const int cy = (r.top + r.bottom) / 2;
      context.fillEllipse(CRect(r.left + 5, cy - 3, r.left + 11, cy + 3));
    }
    context.setFontColor(ink);
    context.drawString(p.menu->getEntry(i),
                       CRect(r.left + kMarkWidth, r.top, r.right - kArrowWidth, r.bottom), false, kLeftText);
    if (p.menu->getSubMenu(i)) {
      const int cx = r.right - 10, cy = (r.top + r.bottom) / 2;
      const CPoint arrow[3] = {CPoint(cx, cy - 4), CPoint(cx + 4, cy), CPoint(cx, cy + 4)};
      context.setFillColor(ink);
      context.fillPolygon(arrow, 3);
    }
  }
}

bool selectable(COptionMenu* menu, long i) {
  return i >= 0 && i < menu->getNbEntries() && !menu->isSeparator(i);
}

}  // namespace

COptionMenu::COptionMenu(const CRect& size_, CControlListener* listener, long tag, CBitmap* background)
    : CControl(size_, listener, tag, background) {}

COptionMenu::~COptionMenu() { removeAllEntry(); }

bool COptionMenu::addEntry(const char* text) {
  Entry e;
  e.text = text ? text : "";
  // An empty text makes a blank entry, not a separator. The overload for submenus leaves separator
  // false whatever its text starts with.
  e.separator = !e.text.empty() && e.text[0] == '-';
  entries_.push_back(e);
  return true;
}

bool COptionMenu::addEntry(COptionMenu* submenu, const char* text) {
  if (!submenu || submenu == this) return false;
  submenu->remember();
  Entry e;
  e.text = text ? text : "";
  e.submenu = submenu;
  entries_.push_back(e);
  return true;
}

bool COptionMenu::removeAllEntry() {
  for (Entry& e : entries_)
    if (e.submenu) e.submenu->forget();
  entries_.clear();
  current_ = -1;
  setDirty(true);
  return true;
}

// The pointer leads into the entry's own string, so adding or removing entries can leave it
// dangling.
const char* COptionMenu::getEntry(long index) const {
  return index >= 0 && index < long(entries_.size()) ? entries_[size_t(index)].text.c_str() : nullptr;
}

bool COptionMenu::isSeparator(long index) const {
  return index >= 0 && index < long(entries_.size()) && entries_[size_t(index)].separator;
}

COptionMenu* COptionMenu::getSubMenu(long index) const {
  return index >= 0 && index < long(entries_.size()) ? entries_[size_t(index)].submenu : nullptr;
}

bool COptionMenu::setCurrent(long index) {
  if (index < -1 || index >= long(entries_.size())) return false;
  current_ = index;
  setDirty(true);
  return true;
}

COptionMenu* COptionMenu::getLastItemMenu(long& index) const {
  index = lastResult_;
  if (lastPath_.empty()) return nullptr;
  const COptionMenu* m = this;
  // Each index but the last names a submenu to step into. Path {2, 0, 3} goes to the submenu of
  // entry 2, then to that of its entry 0, where 3 was chosen. The menus must not have changed
  // since the choice.
  for (size_t i = 0; i + 1 < lastPath_.size(); ++i) m = m->getSubMenu(lastPath_[i]);
  return const_cast<COptionMenu*>(m);
}

bool COptionMenu::popup(CFrame* frame, const CPoint& where, int minWidth) {
  // Cleared before the early return, so a pop-up that cannot open leaves no older choice behind.
  lastResult_ = -1;
  lastPath_.clear();
  if (!frame || !frame->isValid() || entries_.empty()) return false;
  std::unique_ptr<CDrawContext> context = frame->createDrawContext();
  const CRect bounds = frame->getViewSize();
  std::vector<Panel> panels;
  panels.push_back(layoutPanel(this, *context, where, bounds, nullptr, minWidth));
  CRect covered;  // everything a panel has ever covered, repainted when panels close

  auto paint = [&]() {
    // The frame's own picture goes back first, which wipes closed panels; the open ones follow
    // from first to deepest, so a submenu lies over its parent.
    if (!covered.isEmpty()) frame->drawRect(context.get(), covered);
    for (const Panel& p : panels) {
      drawPanel(p, *context);
      covered.unite(p.rect);
    }
  };
  paint();

  frame->beginModalInput();
  // Starts from the real button state, so a press that opened the menu and is still held does not
  // count as a new one.
  bool down = (frame->getCurrentMouseButtons() & kMouseButtonMask) != 0;
  CPoint start;
  bool first = true, moved = false, pressedInside = false, chosen = false, done = false;
  // One look at the mouse: where it is and which buttons are held. Answers
  // true when the menu ends.
  auto look = [&](const CPoint& p, bool nowDown) {
    if (first) {
      start = p;
      first = false;
    }
    // A drift of 3 pixels is still no drag, so the opening press can be let go without choosing; 4
    // pixels make one, and moved then stays set.
    if (std::abs(p.x - start.x) > 3 || std::abs(p.y - start.y) > 3) moved = true;

    // The deepest panel under the mouse and its row.
    long panelIndex = -1, row = -1;
    // Searched from the deepest panel back, because a submenu overlaps its parent and lies on top.
    for (long i = long(panels.size()) - 1; i >= 0 && panelIndex < 0; --i) {
      if (!panels[size_t(i)].rect.pointInside(p)) continue;
      panelIndex = i;
      const std::vector<CRect>& rows = panels[size_t(i)].rows;
      for (long r = 0; r < long(rows.size()); ++r)
        if (rows[size_t(r)].pointInside(p)) row = r;
    }
    bool changed = false;
    if (panelIndex >= 0) {
      Panel& panel = panels[size_t(panelIndex)];
      const long hover = selectable(panel.menu, row) ? row : -1;
      if (hover != panel.hover) {
        panel.hover = hover;
        changed = true;
      }
      COptionMenu* sub = hover >= 0 ? panel.menu->getSubMenu(hover) : nullptr;
      // The panel at index keep was opened from this one. It stays if it shows the submenu wanted
      // now; otherwise it closes with all deeper ones. Outside the panels this is not reached, so
      // open submenus stay.
      const size_t keep = size_t(panelIndex) + 1;
      const bool subOpen = panels.size() > keep && panels[keep].menu == sub;
      if (!subOpen && panels.size() > keep) {
        panels.resize(keep);
        changed = true;
      }
      if (sub && !subOpen && sub->getNbEntries() > 0) {
        const CRect& r = panel.rows[size_t(hover)];
        // The top is one above the row to allow for the border: row top 33 gives panel top 32 and
        // a first row at 33. push_back may move the panels in memory, so panel and r must not be
        // used after it.
        panels.push_back(
            layoutPanel(sub, *context, CPoint(panel.rect.right - 2, r.top - 1), bounds, &panel.rect));
        changed = true;
      }
    }
    if (changed) paint();

    if (nowDown && !down) {  // a new press
      down = true;
      if (panelIndex < 0) return true;  // outside: cancel
      pressedInside = true;
    } else if (!nowDown && down) {  // a release
      down = false;
      if (moved || pressedInside) {
        // An entry with a submenu cannot be chosen; a release on it, on a separator or on the
        // border leaves the menu open.
        if (panelIndex >= 0 && selectable(panels[size_t(panelIndex)].menu, row) &&
            !panels[size_t(panelIndex)].menu->getSubMenu(row)) {
          // The hovers of the shallower panels spell the path: hover 2 in the first panel and row
          // 1 in the second give {2, 1}, with result 1.
          for (long i = 0; i < panelIndex; ++i) lastPath_.push_back(panels[size_t(i)].hover);
          lastPath_.push_back(row);
          lastResult_ = row;
          chosen = true;
          return true;
        }
        if (panelIndex < 0) return true;  // let go outside after a drag: cancel
      }
    }
    return false;
  };
  while (!done) {
    // First the presses and releases that came since the last look (a quick
    // click may have both), then the mouse as it is now.
    CPoint at;
    long held = 0;
    while (!done && frame->takeMouseEvent(at, held)) done = look(at, (held & kMouseButtonMask) != 0);
    if (done) break;
    CPoint p;
    frame->getCurrentMouseLocation(p);
    const bool nowDown = (frame->getCurrentMouseButtons() & kMouseButtonMask) != 0;
    if (look(p, nowDown) || frame->isInputEnded()) break;
    frame->idleInModalLoop();
  }
  frame->endModalInput();
  frame->drawRect(context.get(), covered);
  frame->present();
  return chosen;
}

void COptionMenu::takeFocus(CDrawContext* context) {
  CFrame* frame = getFrame();
  if (!frame) return;
  const CRect r = getFrameRect();
  if (!popup(frame, r.topLeft(), r.width())) return;
  COptionMenu* m = this;
  // The chosen entry has no submenu, so m turns null after the last index, when the loop is over.
  for (long index : lastPath_) {
    m->setCurrent(index);
    m = m->getSubMenu(index);
  }
  // The value is the index in this menu even when the choice was made deeper: path {2, 1} gives 2.
  setValue(float(lastPath_.front()));
  setDirty(true);
  std::unique_ptr<CDrawContext> own;
  if (!context) {
    own = frame->createDrawContext();
    context = own.get();
  }
  valueChanged(context);
}

void COptionMenu::draw(CDrawContext* context) {
  if (CBitmap* b = getBackground()) {
    b->draw(context, size);
  } else {
    context->setFillColor(backColor_);
    context->fillRect(size);
    context->setFrameColor(frameColor_);
    context->setLineStyle(kLineSolid);
    context->drawRect(CRect(size.left, size.top, size.right - 1, size.bottom - 1));
  }
  if (const char* text = getEntry(current_)) {
    context->setFont(font_);
    context->setFontColor(fontColor_);
    context->drawString(text, CRect(size.left + 4, size.top, size.right - 2, size.bottom), false, kLeftText);
  }
  setDirty(false);
}

void COptionMenu::mouse(CDrawContext* context, CPoint& where, long buttons) {
  if (!getMouseEnabled() || !(buttons & triggerButtons_)) return;
  takeFocus(context);
}

}  // namespace vorna
