// Number-field kinds that show text: a plain text display, the text of a
// TextParam object (author, comments, tuning name, user labels) and the
// read-out of a user control.
#pragma once

#include <string>

#include "editor/controls/in_place_text_field.h"
#include "editor/controls/number_field.h"
#include "editor/editor_tags.h"
#include "patch/param_index.h"

namespace vorna {

// Its own text, at most n characters (the bank file name, tag 839). Takes no
// drag and no wheel.
class TextDisplay : public NumberField {
 public:
  TextDisplay(const CRect& size, CControlListener* listener, long tag, EditorContext& editor, int chars);

  // Copies at most n characters.
  void setText(const char* text);
  const char* text() const { return text_.c_str(); }

  void mouse(CDrawContext* context, CPoint& where, long buttons) override {}

 protected:
  void formatText(char* text) const override;
  bool takesWheel() const override { return false; }

 private:
  std::string text_;
};

// The text of a TextParam of the edited program. A right click edits it in
// place (field 612); the tuning kind opens the tuning file dialog on a left click.
class ObjectTextField : public NumberField, public TextEditTarget {
 public:
  ObjectTextField(const CRect& size, CControlListener* listener, long tag, EditorContext& editor, int object,
                  int chars, bool tuning = false);

  int object() const { return object_; }
  // The object's text.
  const char* text() const;
  // Writes the object's text and tells the plug-in.
  void setText(const char* text);

  void mouse(CDrawContext* context, CPoint& where, long buttons) override;

  // TextEditTarget
  std::string editText() const override { return text(); }
  void storeEditText(const char* text) override { setText(text); }
  int editTextCapacity() const override;
  CView* editView() override { return this; }

 protected:
  void formatText(char* text) const override;
  bool takesWheel() const override { return false; }

 private:
  int object_;
  bool tuning_;
};

// The read-out of user slider k = tag - 604 (host parameter 202 + k): the user
// control's label padded to 13 characters, then display text and unit. In
// user-assign mode left + Control clears the assignment and the label; a
// right click renames the control in place (field 611).
class UserReadout : public NumberField, public TextEditTarget {
 public:
  UserReadout(const CRect& size, CControlListener* listener, long tag, EditorContext& editor);

  int userControl() const { return int(getTag() - (tag::kSecondControl + param::kUser)); }
  const char* labelText() const;
  void setText(const char* text);

  void mouse(CDrawContext* context, CPoint& where, long buttons) override;

  // TextEditTarget
  std::string editText() const override { return labelText(); }
  void storeEditText(const char* text) override { setText(text); }
  int editTextCapacity() const override;
  bool isRename() const override { return true; }
  CView* editView() override { return this; }

 protected:
  void formatText(char* text) const override;
  float stepFor(int index) const override;
  void rightClick(CDrawContext* context, CPoint& where) override;

 private:
  bool validControl() const { return userControl() >= 0 && userControl() < 6; }
};

// Opens the editor's in-place field tag (or, while the editor lacks it, none) on target.
bool openTextField(EditorContext& editor, long tag, TextEditTarget* target);

}  // namespace vorna
