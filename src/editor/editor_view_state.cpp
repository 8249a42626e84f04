/*
 * Stores each page's zoom, view start and three curve selections plus the open page, and moves
 * them to and from a byte stream. write and read must keep the same field order, since the stream
 * carries no names or lengths. Loaded values go through the same setters the editor uses; a setter
 * that refuses a value returns false and leaves the old one.
 */
#include "editor/editor_view_state.h"

#include "patch/byte_cursor.h"
#include "patch/envelope.h"
#include "patch/program.h"

namespace vorna {

namespace {

// Must match the tables in curveObject: 3 + 1 envelopes, 8 + 1 key curves and 10 + 2 velocity
// curves.
constexpr int kCurveCounts[EditorViewState::kSelectors] = {4, 9, 12};
constexpr int kLastPage = 10;

}  // namespace

void EditorViewState::reset() {
  for (int o = 0; o < kPages; ++o) {
    zoom_[o] = 1.0f;
    viewStart_[o] = 0.0f;
    for (int32_t& s : selection_[o]) s = 0;
  }
  page_ = 0;
}

void EditorViewState::write(uint8_t*& p) const {
  for (int o = 0; o < kPages; ++o) {
    putWord(p, zoom_[o]);
    putWord(p, viewStart_[o]);
    for (int32_t s : selection_[o]) putWord(p, s);
  }
  putWord(p, page_);
}

void EditorViewState::writeDefault(uint8_t*& p) { EditorViewState().write(p); }

void EditorViewState::read(const uint8_t*& p, const Program& program) {
  for (int o = 0; o < kPages; ++o) {
    // The cursor moves on even if the value is refused, so the following fields stay aligned.
    setZoom(o, getFloat(p));
    setViewStart(o, getFloat(p), program);
    for (int s = 0; s < kSelectors; ++s) setSelection(o, s, getInt(p));
  }
  setPage(getInt(p));
}

int EditorViewState::curveCount(int selector) {
  return selector >= 0 && selector < kSelectors ? kCurveCounts[selector] : 0;
}

int EditorViewState::curveObject(int page, int selector, int curve) {
  static const int kEnvelopes[] = {obj::kOscLevel, obj::kOscWsEnv, obj::kOscPitch};
  static const int kKeyTracking[] = {obj::kKtLevel,        obj::kKtTime,   obj::kKtPitch,
                                     obj::kKtWsLevel,      obj::kKtWsTime, obj::kKtPitchEnvLevel,
                                     obj::kKtPitchEnvTime, obj::kKtPhase};
  static const int kVelocity[] = {
      obj::kVsLevel,        obj::kVsTime,  obj::kVsWs, obj::kVsWt, obj::kVsPitchEnvLevel,
      obj::kVsPitchEnvTime, obj::kVsPhase, obj::kAtWs, obj::kVsFm, obj::kAtFm};
  // An unknown selector has a curve count of 0 and so also ends here, which leaves only selector 2
  // for the default case.
  if (page < 0 || page >= kPages || curve < 0 || curve >= curveCount(selector)) return -1;
  switch (selector) {
    // Curves 0 to 2 have one object per page; curve 3 is shared by all pages, so no page is added.
    case 0: return curve < 3 ? kEnvelopes[curve] + page : obj::kGlobalPitchEnv;
    case 1: return curve < 8 ? kKeyTracking[curve] + page : obj::kGlobalPitchAmount;
    default:
      if (curve < 10) return kVelocity[curve] + page;
      return curve == 10 ? obj::kVibratoAftAmount : obj::kVibratoVelAmount;
  }
}

bool EditorViewState::setZoom(int page, float zoom) {
  // Written as a negated range so that NaN, which fails every comparison, is refused.
  if (page < 0 || page >= kPages || !(zoom >= kMinZoom && zoom <= kMaxZoom)) return false;
  zoom_[page] = zoom;
  return true;
}

bool EditorViewState::setViewStart(int page, float start, const Program& program) {
  if (page < 0 || page >= kPages) return false;
  const int object = curveObject(page, 0, selection_[page][0]);
  const auto* envelope = dynamic_cast<const Envelope*>(&program.object(object));
  // A total time of 4 allows starts from 0 to 8; without an envelope only 0 passes.
  const float limit = envelope ? 2.0f * envelope->totalTime() : 0.0f;
  if (!(start >= 0.0f && start <= limit)) return false;
  viewStart_[page] = start;
  return true;
}

bool EditorViewState::setSelection(int page, int selector, int32_t curve) {
  if (page < 0 || page >= kPages || selector < 0 || selector >= kSelectors) return false;
  if (curve < 0 || curve >= kCurveCounts[selector]) return false;
  selection_[page][selector] = curve;
  return true;
}

bool EditorViewState::setPage(int32_t page) {
  // Pages here are the editor's 0 to 10, not the per-operator pages counted by kPages.
  if (page < 0 || page > kLastPage) return false;
  page_ = page;
  return true;
}

}  // namespace vorna
