// The shared in-place text fields (tags 610 to 612): opened over a control
// whose text they edit, and committed back into it when editing ends.
#pragma once

#include <string>

#include "gui/c_text_edit.h"

namespace vorna {

class EditorContext;
class InPlaceTextField;

// A control whose text an InPlaceTextField edits.
class TextEditTarget {
 public:
  virtual ~TextEditTarget();

  // The text editing starts from.
  virtual std::string editText() const = 0;
  // Takes the edited text.
  virtual void storeEditText(const char* text) = 0;
  // The most characters the text may have.
  virtual int editTextCapacity() const = 0;
  // The view the field is placed over.
  virtual CView* editView() = 0;
  // A rename: the old text opens selected, so that typing replaces it (other
  // texts open with the caret at their end).
  virtual bool isRename() const { return false; }

 private:
  friend class InPlaceTextField;
  InPlaceTextField* editedBy_ = nullptr;
};

// Text and frame in skin colour 19 on colour 20. Belongs to no page: openFor
// adds it to the frame as the modal view, commit removes it again without
// releasing it.
class InPlaceTextField : public CTextEdit {
 public:
  InPlaceTextField(const CRect& size, CControlListener* listener, long tag, EditorContext& editor);
  ~InPlaceTextField() override;

  // Loads the target's text, places the field over it (its rectangle with the
  // height doubled about its centre) and starts editing. A field open for
  // another target commits that first. False when the target is not in a
  // frame or another modal view is shown.
  bool openFor(TextEditTarget* target);
  // Stores the text into the target and takes the field out of the frame.
  // Does nothing more when no target is open.
  void commit();
  TextEditTarget* target() const { return target_; }

  // Ending the editing commits, also when no listener does it.
  void looseFocus(CDrawContext* context = nullptr) override;

 private:
  friend class TextEditTarget;
  void leaveFrame();

  EditorContext& editor_;
  TextEditTarget* target_ = nullptr;
};

}  // namespace vorna
