#include "editor/controls/menu_field.h"

#include <algorithm>
#include <cstring>

#include "editor/bitmap_font.h"
#include "editor/controls/editor_context.h"
#include "gui/c_frame.h"
#include "platform/debug_log.h"

namespace vorna {

PopupMenu::PopupMenu(const CRect& size, MenuField* owner) : COptionMenu(size, owner, -1) {}

MenuField::MenuField(const CRect& size, CControlListener* listener, long tag, EditorContext& editor)
    : BufferedControl(size, listener, tag), editor_(editor) {}

MenuField::~MenuField() = default;

int MenuField::addEntry(const char* text) {
  Entry e;
  e.text = text ? text : "";
  entries_.push_back(std::move(e));
  setDirty(true);
  return int(entries_.size()) - 1;
}

void MenuField::addPath(const char* text, char separator) {
  if (!text) return;
  const char* sep = separator ? std::strchr(text, separator) : nullptr;
  if (!sep) {
    addEntry(text);
    return;
  }
  const std::string head(text, sep);
  int i = findPart(head, true);
  if (i < 0 || !entries_[size_t(i)].child) {
    i = addEntry(head.c_str());
    entries_[size_t(i)].child = std::make_unique<MenuField>(CRect(), nullptr, -1, editor_);
  }
  entries_[size_t(i)].child->addPath(sep + 1, separator);
}

int MenuField::find(const char* text) const {
  if (!text) return -1;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].text == text) return int(i);
  return -1;
}

int MenuField::findPart(const std::string& text, bool wantChild) const {
  int first = -1;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].text != text) continue;
    if (bool(entries_[i].child) == wantChild) return int(i);
    if (first < 0) first = int(i);
  }
  return first;
}

void MenuField::setCurrent(int index) {
  current_ = index;
  setDirty(true);
}

void MenuField::clearBelow() {
  if (MenuField* c = child(current_)) {
    c->clearBelow();
    c->current_ = -1;
  }
}

void MenuField::selectPath(const char* text, char separator) {
  setDirty(true);
  MenuField* m = this;
  const char* p = text ? text : "";
  for (;;) {
    const char* sep = separator ? std::strchr(p, separator) : nullptr;
    const std::string part = sep ? std::string(p, sep) : std::string(p);
    const int i = m->findPart(part, sep != nullptr);
    m->current_ = i;
    MenuField* below = m->child(i);
    if (!below) return;
    if (!sep) {  // the path names a submenu, not an entry of it
      m->clearBelow();
      return;
    }
    m = below;
    p = sep + 1;
  }
}

bool MenuField::currentPath(char* buffer, size_t size, char separator) const {
  if (!buffer || size == 0) return false;
  const std::string path = currentPath(separator);
  const size_t n = std::min(path.size(), size - 1);
  std::memcpy(buffer, path.data(), n);
  buffer[n] = 0;
  if (n < path.size()) return false;
  // Reaches a leaf?
  const MenuField* m = this;
  while (m->entry(m->current_)) {
    const MenuField* below = m->child(m->current_);
    if (!below) return true;
    m = below;
  }
  return false;
}

std::string MenuField::currentPath(char separator) const {
  std::string path;
  const MenuField* m = this;
  while (const char* text = m->entry(m->current_)) {
    if (m != this) path += separator;
    path += text;
    m = m->child(m->current_);
    if (!m) break;
  }
  return path;
}

void MenuField::setCharCount(int n) {
  charCount_ = n;
  setDirty(true);
}

void MenuField::setShowsText(bool state) {
  showsText_ = state;
  setDirty(true);
}

const char* MenuField::entry(int index) const {
  return index >= 0 && index < int(entries_.size()) ? entries_[size_t(index)].text.c_str() : nullptr;
}

MenuField* MenuField::child(int index) const {
  return index >= 0 && index < int(entries_.size()) ? entries_[size_t(index)].child.get() : nullptr;
}

const char* MenuField::displayText() const {
  const MenuField* m = this;
  for (;;) {
    const char* text = m->entry(m->current_);
    if (!text) return kNotFound;
    const MenuField* below = m->child(m->current_);
    if (!below) return text;
    m = below;
  }
}

void MenuField::drawContents(CDrawContext* offscreen) {
  if (!showsText_) return;
  // Follow the current entries to a leaf; a level without one is reported.
  const MenuField* m = this;
  const char* text = nullptr;
  while (!text) {
    const int index = m->current_;
    if (!m->entry(index)) {
      debugLog("not found: %d %d\n", index, m->entryCount() - 1);
      text = kNotFound;
    } else if (const MenuField* below = m->child(index)) {
      m = below;
    } else {
      text = m->entry(index);
    }
  }
  const BitmapFont& font = BitmapFont::slot(0);
  const int top = std::max(0, (size.height() - font.glyphHeight()) / 2);
  font.drawText(offscreen, CRect(2, top, size.width(), size.height()), text, charCount_, true);
}

namespace {

// Only dashes: a separator line. Any other text that starts with a dash gets a
// leading space, so that the pop-up keeps it a choice.
std::string popupText(const std::string& text) {
  const bool dashes = !text.empty() && text.find_first_not_of('-') == std::string::npos;
  return !dashes && !text.empty() && text[0] == '-' ? " " + text : text;
}

}  // namespace

PopupMenu* MenuField::makePopup(const CRect& where, MenuField* owner) const {
  auto* menu = new PopupMenu(where, owner);
  for (const Entry& e : entries_) {
    const std::string text = popupText(e.text);
    if (e.child) {
      PopupMenu* sub = e.child->makePopup(CRect(), nullptr);
      menu->addEntry(sub, text.c_str());
      sub->forget();  // the menu holds its own reference
    } else {
      menu->addEntry(text.c_str());
    }
  }
  menu->setCurrent(current_ >= 0 && current_ < entryCount() ? current_ : -1);
  return menu;
}

int MenuField::applyChoice(const std::vector<long>& path) {
  if (path.empty()) return -1;
  MenuField* m = this;
  for (long index : path) {
    if (!m) break;
    m->current_ = int(index);
    m = m->child(int(index));
  }
  if (m) m->clearBelow();
  setDirty(true);
  return int(path.front());
}

int MenuField::popupAt(const CPoint& where, CFrame* frame) {
  if (!frame) frame = getFrame();
  if (!frame || entries_.empty()) return -1;
  PopupMenu* menu = makePopup(CRect(where, 0, 0), nullptr);
  int chosen = -1;
  if (menu->popup(frame, where)) chosen = applyChoice(menu->getLastPath());
  menu->forget();
  return chosen;
}

void MenuField::mouse(CDrawContext* context, CPoint& where, long buttons) {
  if (!getMouseEnabled() || !(buttons & triggerButtons_)) return;
  CFrame* frame = getFrame();
  if (!frame || entries_.empty()) return;
  // The pop-up sits over the field, in window coordinates, while it runs.
  PopupMenu* menu = makePopup(getFrameRect(), this);
  menu->setTriggerButtons(triggerButtons_);
  frame->addView(menu);
  menu->takeFocus(context);
  frame->removeView(menu, true);
}

void MenuField::valueChanged(CDrawContext* context, CControl* control) {
  auto* menu = dynamic_cast<PopupMenu*>(control);
  if (!menu) return;
  const int top = applyChoice(menu->getLastPath());
  if (top < 0) return;
  value_ = float(top);
  valueChanged(context);
}

}  // namespace vorna
