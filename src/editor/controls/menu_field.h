// Hierarchical menus: a field that shows the current entry of a tree of
// entries in the bitmap font and pops the tree up as a menu with submenus.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "editor/controls/buffered_control.h"
#include "gui/c_option_menu.h"

namespace vorna {

class CFrame;
class EditorContext;
class MenuField;

// The kit's pop-up menu with submenus, made for one showing of a MenuField's
// tree. It reports the chosen entry to its owner (its listener), which resolves
// the path through the submenus. It draws nothing itself: the field shows the
// current entry.
class PopupMenu : public COptionMenu {
 public:
  PopupMenu(const CRect& size, MenuField* owner);

  void draw(CDrawContext* context) override { setDirty(false); }
};

class MenuField : public BufferedControl, public CControlListener {
 public:
  // Shown when the current entry (at any level) lies outside the entries.
  static constexpr const char* kNotFound = "** NOT FOUND **";

  MenuField(const CRect& size, CControlListener* listener, long tag, EditorContext& editor);
  ~MenuField() override;

  // Appends an entry; answers its index. A text of dashes only ("-") is a
  // separator line in the pop-up; any other text is a choice.
  int addEntry(const char* text);
  // Adds "a<sep>b<sep>c" as entry c of submenu b of submenu a: the part before
  // the first separator names a submenu entry, found or made, and the rest is
  // added inside it.
  void addPath(const char* text, char separator);
  void addPath(const char* text, const char* separator) { addPath(text, separator ? *separator : '\0'); }
  // Index of the first entry with exactly this text, or -1.
  int find(const char* text) const;

  void setCurrent(int index);
  int current() const { return current_; }
  // Makes each part of the path current down the tree. A part that is not
  // there leaves its level without a current entry (the field then shows
  // kNotFound); a path that stops at a submenu clears the levels below.
  void selectPath(const char* text, char separator);
  void selectPath(const char* text, const char* separator) {
    selectPath(text, separator ? *separator : '\0');
  }
  // The current entry's text, then separator and current text for each level
  // below, cut to fit size (always terminated). True when the path reaches a
  // leaf entry and fits.
  bool currentPath(char* buffer, size_t size, char separator) const;
  bool currentPath(char* buffer, size_t size, const char* separator) const {
    return currentPath(buffer, size, separator ? *separator : '\0');
  }
  std::string currentPath(char separator) const;

  // Mouse buttons that open the menu (left by default).
  void setTriggerButtons(long buttons) { triggerButtons_ = buttons; }
  long triggerButtons() const { return triggerButtons_; }
  // Glyphs the field is wide (16 by default).
  void setCharCount(int n);
  int charCount() const { return charCount_; }
  // A field used only as a pop-up shows no text.
  void setShowsText(bool state);
  bool showsText() const { return showsText_; }

  int entryCount() const { return int(entries_.size()); }
  // Text of an entry, or null outside the entries.
  const char* entry(int index) const;
  // The submenu of an entry, or null.
  MenuField* child(int index) const;
  // What the field shows: the text of the leaf reached through the current
  // entries, or kNotFound.
  const char* displayText() const;

  // Pops the menu up with its top left corner at where (window coordinates),
  // on frame or, when null, on the field's own frame. A choice becomes current
  // along its path; the listener is not told. Answers the chosen entry's index
  // at the top level, or -1 when nothing was chosen.
  int popupAt(const CPoint& where, CFrame* frame = nullptr);

  // A press with a trigger button pops the menu up at the field; a choice
  // becomes current and is reported.
  void mouse(CDrawContext* context, CPoint& where, long buttons) override;
  // The wheel does not step through the entries.
  bool onWheel(CDrawContext* context, const CPoint& where, float distance) override { return false; }

  // Reports of the control itself, and the choice of a pop-up.
  using CControl::valueChanged;
  void valueChanged(CDrawContext* context, CControl* control) override;

 protected:
  void drawContents(CDrawContext* offscreen) override;

  EditorContext& editor_;

 private:
  struct Entry {
    std::string text;
    std::unique_ptr<MenuField> child;
  };

  // Entry with this text, preferring one with (or without) a submenu.
  int findPart(const std::string& text, bool wantChild) const;
  // A pop-up menu mirroring this tree, with the current entry marked at each level.
  PopupMenu* makePopup(const CRect& size, MenuField* owner) const;
  // Makes the chosen path current; answers the top-level index.
  int applyChoice(const std::vector<long>& path);
  void clearBelow();

  std::vector<Entry> entries_;
  int current_ = -1;
  long triggerButtons_ = kLButton;
  int charCount_ = 16;
  bool showsText_ = true;
};

}  // namespace vorna
