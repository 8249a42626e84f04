// Reference counting shared by bitmaps and views.
#pragma once

namespace vorna {

// Starts with one reference, held by whoever created the object. remember()
// takes one more; forget() drops one and deletes the object at zero.
class CBaseObject {
 public:
  CBaseObject() = default;
  CBaseObject(const CBaseObject&) = delete;
  CBaseObject& operator=(const CBaseObject&) = delete;
  virtual ~CBaseObject() = default;

  void remember() { ++nbReference_; }
  void forget() {
    if (--nbReference_ <= 0) delete this;
  }
  int getNbReference() const { return nbReference_; }

 private:
  int nbReference_ = 1;
};

}  // namespace vorna
