// An entry of the bank page's program list: the program's name, 24
// characters; a left click makes the program current, a right click opens the
// program menu.
#pragma once

#include <string>
#include <vector>

#include "editor/controls/in_place_text_field.h"
#include "editor/controls/number_field.h"
#include "editor/editor_tags.h"

namespace vorna {

class ProgramEntry : public NumberField, public TextEditTarget {
 public:
  // The program menu's entries, by index ("Paste" only while a program was copied).
  enum MenuAction { kWrite = 0, kExport, kImport, kRename, kClear, kCopy, kPaste };

  ProgramEntry(const CRect& size, CControlListener* listener, long tag, EditorContext& editor);

  int program() const { return int(getTag() - tag::kProgramEntry); }
  // Whether the entry's program is the current one.
  bool isCurrent() const;
  int drawSlot() const override { return isCurrent() ? 0 : 1; }

  void mouse(CDrawContext* context, CPoint& where, long buttons) override;
  // The entries of the program menu, in order.
  std::vector<std::string> menuEntries() const;
  // Runs a menu action on this entry's program.
  void runAction(int action);

  // TextEditTarget: the program's name in the bank.
  std::string editText() const override;
  void storeEditText(const char* text) override;
  int editTextCapacity() const override;
  bool isRename() const override { return true; }
  CView* editView() override { return this; }

 protected:
  void formatText(char* text) const override;
  void drawContents(CDrawContext* offscreen) override;
  void rightClick(CDrawContext* context, CPoint& where) override;
  bool takesWheel() const override { return false; }
};

}  // namespace vorna
