/*
 * Runs the instrument's editor window and carries values both ways between its controls and the
 * plug-in. A moved control enters through valueChanged, which sets a parameter or runs a command;
 * the plug-in reports back through calls such as setParameter and objectChanged. Those reports
 * touch controls only on the thread that opened the frame. From other threads they just set atomic
 * flags, which idle turns into control updates. Lights read shown_, a private copy of the edited
 * program, so painting needs no lock on the original.
 */
#include "editor/synth_editor.h"

#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <string>

#include "editor/bitmap_font.h"
#include "editor/color_table.h"
#include "editor/controls/menu_kinds.h"
#include "editor/controls/page_button.h"
#include "editor/controls/text_fields.h"
#include "editor/editor_tags.h"
#include "gui/c_frame.h"
#include "gui/c_option_menu.h"
#include "gui/message_window.h"
#include "gui/platform_window.h"
#include "instrument/controller_map.h"
#include "patch/int_param.h"
#include "patch/param_index.h"
#include "patch/param_table.h"
#include "patch/program.h"
#include "patch/text_param.h"
#include "platform/debug_log.h"
#include "platform/error_report.h"
#include "platform/settings_store.h"

namespace vorna {

namespace {

// Starts at 2 beats per second, that is 120 bpm. There is one value for all editors, so the last
// setTempo from any instance wins.
std::atomic<float> gBeatsPerSecond{2.0f};

// Background of each page, by page number.
constexpr int kPageBackgrounds[SynthEditor::kNumPages] = {
    kSkinBankBack, kSkinOscBack,        kSkinOscBack,     kSkinOscBack, kSkinOscBack,
    kSkinOscBack,  kSkinOscBack,        kSkinFltBack,     kSkinFltBack, kSkinSeqBack,
    kSkinFxBack,   kSkinPitchPopupBack, kSkinAdditiveBack};

// An operator counts as sounding when its shape is not muted and its text is neither empty nor
// exactly "Off"; the comparison is case-sensitive.
bool waveSounds(const Program& program, int op) {
  const auto& shape = program.objectAs<ShapeParam>(obj::kShape + op);
  const char* text = shape.getText();
  return !shape.isMuted() && text[0] != 0 && std::strcmp(text, "Off") != 0;
}

int intObject(const Program& program, int k) { return program.objectAs<IntParam>(k).value(); }

}  // namespace

float SynthEditor::sharedBeatsPerSecond() { return gBeatsPerSecond.load(std::memory_order_relaxed); }

// An early return leaves usable_ false, which makes open refuse. The object can still be destroyed
// normally, because held_ records how far the loop got.
SynthEditor::SynthEditor(Instrument* plugin)
    : AEffGUIEditor(&plugin->host()), plugin_(plugin), shown_(std::make_unique<Program>()) {
  for (int i = 0; i < kNumSkinBitmaps; ++i) {
    SkinBitmap* bitmap = skin::bitmap(i);
    std::optional<std::string> path;
    // A bitmap that is already in the shared skin needs no file lookup; it is acquired with empty
    // paths, so this editor holds it too.
    if (!bitmap) {
      path = pluginPath(plugin_->settings(), kSkinFileNames[i], kSkinFolder);
      if (!path) {
        reportError(ErrorCode::kBitmapNotLoaded, kErrorCaption);
        return;
      }
    }
    std::string highDensity;
#ifndef _WIN32  // the GDI backend draws at 100 % only
    if (path) highDensity = pluginPath(plugin_->settings(), kSkinFileNames[i], kHighDensitySkinFolder).value_or("");
#endif
    bitmap = skin::acquire(i, path.value_or(""), highDensity);
    if (!bitmap) {
      reportError(ErrorCode::kBitmapNotLoaded, kErrorCaption, path.value_or(""));
      return;
    }
    // Marked one by one, so the destructor releases exactly what was acquired even when a later
    // bitmap fails.
    held_[i] = true;
  }
  const auto colors = pluginPath(plugin_->settings(), "colors.txt", kSkinFolder);
  // Unlike a missing bitmap, a missing colour file is only reported: the constructor goes on and
  // the editor stays usable.
  if (!colors || !loadSkinColors(*colors))
    reportError(ErrorCode::kColorsNotLoaded, kErrorCaption, colors.value_or(""));

  const SkinBitmap* window = skin::bitmap(kSkinWindowBack);
  skinWidth_ = window->getWidth();
  skinHeight_ = window->getHeight();
  sizeRect();
  skin::addLiveEditor();
  usable_ = true;
}

SynthEditor::~SynthEditor() {
  // The views draw with skin bitmaps, so the window must go before the bitmaps are released.
  if (frame) close();
  for (int i = 0; i < kNumSkinBitmaps; ++i)
    if (held_[i]) skin::release(i);
  // Only a constructor that reached its end counted this editor, so only then is it taken off the
  // count.
  if (usable_) skin::removeLiveEditor();
  // The font slots are shared and point at skin bitmaps. They are emptied once no live editor is
  // left to draw with them.
  if (skin::liveEditors() == 0)
    for (int slot = 0; slot < BitmapFont::kSlots; ++slot) BitmapFont::slot(slot).setBitmap(nullptr);
}

// ---- EditorContext -----------------------------------------------------------

InPlaceTextField* SynthEditor::textField(long tag) {
  // Three consecutive tags map to the three entries of textFields_. Any other tag, or a closed
  // window, gives null.
  if (!frame || tag < tag::kTextField || tag >= tag::kTextField + 3) return nullptr;
  return textFields_[tag - tag::kTextField];
}

const Program& SynthEditor::shownProgram() { return *shown_; }

// Takes no lock itself. objectChanged and valueChanged hold the instance lock around it, because
// the edited program can change on another thread.
void SynthEditor::takeShownObject(int k) { shown_->assignObject(plugin_->editedProgram(), k); }

void* SynthEditor::dialogOwner() const { return frame ? frame->getOuterWindow() : nullptr; }

// ---- window ------------------------------------------------------------------

bool SynthEditor::open(void* parentWindow) {
  if (!usable_) return false;
  // The skin's pixels are loaded when the first editor opens (an instance is made with its files
  // checked only), then shared by every editor.
  SkinBitmap* failed = nullptr;
  // Done before an already open frame is closed, so a failed decode leaves that window as it was.
  if (!skin::decodeAll(&failed)) {
    reportError(ErrorCode::kBitmapNotLoaded, kErrorCaption, failed ? failed->path() : std::string());
    return false;
  }
  if (frame) close();
  AEffGUIEditor::open(parentWindow);
  // The controls are built with the plug-in's current values: nothing noted
  // before is left to show.
  editorThread_ = std::this_thread::get_id();
  // Cleared before the program is copied. Clearing afterwards could throw away the note of a
  // change that the copy had missed.
  changesNoted_ = namesNoted_ = pageNoted_ = false;
  for (auto& noted : paramNoted_) noted = false;
  for (auto& noted : objectNoted_) noted = false;
  {
    // A change made after this copy on another thread is noted and taken at the next idle.
    std::lock_guard<std::recursive_mutex> guard(plugin_->lock());
    shown_->assign(plugin_->editedProgram());
  }
  zoom_ = zoomFromSettings();
  sizeRect();
  // A zoom still waiting was already stored in the settings by chooseZoom, so the line above has
  // picked it up.
  pendingZoom_ = 0;
  // The frame gets its size at 100 % and the zoom as a factor, 150 becoming 1.5. Views are
  // therefore laid out in unzoomed coordinates.
  frame = new (std::nothrow) CFrame(CRect(0, 0, skinWidth_, skinHeight_), parentWindow, this, zoom_ / 100.0);
  if (!frame || !frame->isValid()) {
    // The frame is dropped by hand and only the base class is closed: there are no pages, controls
    // or view state to take down yet.
    if (frame) frame->forget();
    frame = nullptr;
    AEffGUIEditor::close();
    reportError(ErrorCode::kOutOfMemory, kErrorCaption);
    return false;
  }
  frame->setBackground(skin::bitmap(kSkinWindowBack));
  setTempo(plugin_->tempo());
  // setTempo has just raised this flag. The switchPage at the end of open repaints everything
  // anyway, so the next idle need not do it again.
  refreshPending_ = false;

  BitmapFont::slot(0).setBitmap(skin::bitmap(kSkinFont));
  BitmapFont::slot(1).setBitmap(skin::bitmap(kSkinFontDisabled));
  for (int k = 0; k < kNumPages; ++k) {
    CBitmap* background = skin::bitmap(kPageBackgrounds[k]);
    CRect size(0, 0, background->getWidth(), background->getHeight());
    // Pages 0 to 10 sit at the page origin: a background of 100 by 50 covers 12, 22 to 112, 72.
    // The two pop-ups stay at 0, 0 until showPopup is given a rectangle.
    if (k < kNoPage) size.offset(kPageOrigin.x, kPageOrigin.y);
    // The container is not added to the frame here; switchPage or showPopup does that when it is
    // to be seen.
    pages_[k] = new (std::nothrow) CViewContainer(size, frame, background);
    if (!pages_[k]) {
      reportError(ErrorCode::kOutOfMemory, kErrorCaption);
      // close copes with a half-built window, since destroyPages skips the entries that are still
      // null.
      close();
      return false;
    }
  }
  if (!buildPageControls() || !buildFrameControls()) {
    close();
    return false;
  }
  applyViewState();
  // The page left last time (the bank page at first).
  switchPage(shownPage());
  return true;
}

void SynthEditor::close() {
  if (frame) {
    // Must come first: the view state is read from the controls, which the steps below destroy.
    collectViewState();
    // A pop-up is one of the containers in pages_, so it has to leave the frame before
    // destroyPages deletes them.
    frame->setModalView(nullptr);
    releaseTextFields();
    frame->setFocusView(nullptr);
    // Takes the current page off the frame. No page is written to viewState_ for kNoPage, so the
    // next open returns to the page shown now.
    switchPage(kNoPage);
    destroyPages();
    frame->forget();
    frame = nullptr;
  }
  // The registry still lists controls that went away with their containers and the frame, so it is
  // emptied before anyone can look one up.
  registry_.clear();
  currentPage_ = kNoPage;
  // A default id matches no running thread. Reports that arrive while closed are therefore only
  // noted, and the next open clears them.
  editorThread_ = std::thread::id();
  AEffGUIEditor::close();
}

void SynthEditor::destroyPages() {
  for (CViewContainer*& page : pages_) {
    if (!page) continue;
    // Passing false keeps the container alive when it leaves the frame; the forget below gives up
    // the editor's own hold on it.
    if (frame && frame->isChild(page)) frame->removeView(page, false);
    page->removeAll(true);
    page->forget();
    page = nullptr;
  }
}

void SynthEditor::idle() {
  if (frame) {
    if (const int zoom = pendingZoom_) {
      // Cleared before the attempt, so a zoom the host refuses is asked for once and not at every
      // idle.
      pendingZoom_ = 0;
      applyZoom(zoom);
    }
    showNotedChanges();
    // Exchange reads and clears in one step: a tempo that arrives during the repaint raises the
    // flag again for the next idle.
    if (refreshPending_.exchange(false)) refresh();
    if (learnMode_) showLearnTarget();
    // The chunk may be taken on another thread: it gets the view as it was at the last idle.
    collectViewState();
  }
  AEffGUIEditor::idle();
}

void SynthEditor::showLearnTarget() {
  int target;
  {
    std::lock_guard<std::recursive_mutex> guard(plugin_->lock());
    // Only the number is copied under the lock; the controls are marked after it is released.
    target = plugin_->controllers().learnTarget();
  }
  if (target == shownLearnTarget_) return;
  // A new target, or a controller just bound to the old one: the fields show
  // controllers in learn mode.
  shownLearnTarget_ = target;
  for (long tag = tag::kSecondControl; tag < tag::kFirstCommand; ++tag)
    if (CControl* field = registry_.at(tag)) field->setDirty(true);
  postUpdate();
}

void SynthEditor::showNotedChanges() {
  // Reporters set the flag of the item first and this summary flag last. Clearing the summary
  // before the scan means a note that arrives during it raises the flag again, so it is found at
  // the next idle at the latest.
  if (!changesNoted_.exchange(false)) return;
  // The value is read now, not when it was noted, so many changes between two idles cost one
  // update and show the latest value.
  for (int i = 0; i < kNumParams; ++i)
    if (paramNoted_[i].exchange(false)) setParameter(i, plugin_->getParameter(i));
  for (int k = 0; k < kNumObjects; ++k)
    if (objectNoted_[k].exchange(false)) objectChanged(k);
  if (namesNoted_.exchange(false)) programNamesChanged();
  if (pageNoted_.exchange(false)) {
    applyViewState();
    // The view state may name the page already on screen; then applyViewState was enough.
    if (shownPage() != currentPage_) switchPage(shownPage());
  }
}

int SynthEditor::shownPage() {
  std::lock_guard<std::recursive_mutex> guard(plugin_->lock());
  return viewState_.page();
}

bool SynthEditor::onWheel(float distance) {
  if (frame && frame->getModalView()) return true;  // a pop-up page swallows the wheel
  return AEffGUIEditor::onWheel(distance);
}

bool SynthEditor::keyDown(const EditorKey& key) {
  KeyCode code{key.character, key.virtualKey, key.modifiers};
  return onKeyDown(code) > 0;
}

bool SynthEditor::keyUp(const EditorKey& key) {
  KeyCode code{key.character, key.virtualKey, key.modifiers};
  return onKeyUp(code) > 0;
}

void SynthEditor::setTempo(float bpm) {
  // 120 bpm is stored as 2.
  gBeatsPerSecond.store(bpm / 60.0f, std::memory_order_relaxed);
  // May come from the audio thread: the repaint waits for the next idle.
  refreshPending_ = true;
  if (onEditorThread()) postUpdate();
}

// ---- zoom ---------------------------------------------------------------------

int SynthEditor::zoomFromSettings() const {
  const std::optional<std::string> chosen = plugin_->settings().getString(kZoomSetting);
  if (!chosen) {
#ifdef _WIN32
    return 100;
#else
    return x11ZoomForScreen();  // none chosen yet: what the screen's resolution asks for
#endif
  }
  // The stored text must match exactly: "150" gives 150, while "150%" falls through to 100.
  for (int zoom : kZooms)
    if (*chosen == std::to_string(zoom)) return zoom;
  return 100;  // a value we do not know
}

void SynthEditor::sizeRect() {
  rect.left = rect.top = 0;
  // Whole-number division rounds down: a width of 801 at 150 % gives 1201.
  rect.right = skinWidth_ * zoom_ / 100;
  rect.bottom = skinHeight_ * zoom_ / 100;
}

void SynthEditor::getSize(int& width, int& height) {
  // A closed editor opens at the zoom chosen last; an open one keeps its own.
  if (!frame) {
    zoom_ = zoomFromSettings();
    sizeRect();
  }
  AEffGUIEditor::getSize(width, height);
}

// Percentages outside kZooms are ignored, so neither the settings nor the window can take one from
// here.
void SynthEditor::chooseZoom(int percent) {
  bool known = false;
  for (int zoom : kZooms) known = known || zoom == percent;
  if (!known) return;
  // Stored before the host is asked. If it refuses, the open window keeps its size, but the next
  // opening uses the new zoom.
  plugin_->settings().setString(kZoomSetting, std::to_string(percent));
  if (!frame) {
    zoom_ = percent;
    sizeRect();
    return;
  }
  // The window changes size at the next idle, outside the click that chose it.
  pendingZoom_ = percent;
  postUpdate();
}

void SynthEditor::applyZoom(int percent) {
  if (!frame || percent == zoom_) return;
  // The same formula as sizeRect, worked out separately because zoom_ and rect must keep the old
  // size until the change is accepted.
  const int width = skinWidth_ * percent / 100, height = skinHeight_ * percent / 100;
  // A window of the host's own: the host must agree to the new size first.
  if (!frame->isHeadless() && !plugin_->host().requestEditorSize(width, height)) {
    debugLog("editor: the host keeps the window at %d %%\n", zoom_);
    // The menu already shows the choice just made, so it is set back to the zoom really in use.
    showZoom();
    return;
  }
  if (!frame->setZoom(percent / 100.0)) {
    showZoom();
    return;
  }
  zoom_ = percent;
  sizeRect();
  showZoom();
}

void SynthEditor::showZoom() {
  // The cast also gives null when no menu is registered, so this does nothing before the controls
  // are built.
  if (auto* menu = dynamic_cast<COptionMenu*>(registry_.at(tag::kZoomMenu)))
    for (int k = 0; k < int(std::size(kZooms)); ++k)
      if (kZooms[k] == zoom_) menu->setCurrent(k);
}

// ---- building ----------------------------------------------------------------

bool SynthEditor::addControl(CControl* control, CViewContainer* container) {
  // Callers can pass the result of a non-throwing new directly: null is reported here as out of
  // memory and ends the build.
  if (!control) {
    reportError(ErrorCode::kOutOfMemory, kErrorCaption);
    return false;
  }
  if (container)
    container->addView(control);
  else
    frame->addView(control);
  const long tag = control->getTag();
  // A control with a negative tag is only drawn: it is not registered, so no lookup by tag finds
  // it.
  if (tag < 0) return true;
  registry_.add(control, tag);
  if (tag < kNumParams) {
    const ParamInfo& info = paramInfo(int(tag));
    control->setDefaultValue(info.defaultValue);
    control->setMin(info.minValue);
    control->setMax(info.maxValue);
    // Comes after registration, because setParameter finds the control by its tag, and after the
    // range is set, so the value meets the right limits.
    setParameter(tag, plugin_->getParameter(int32_t(tag)));
  } else if (tag >= tag::kSecondControl && tag < tag::kFirstCommand) {
    // A second control of a parameter (a read-out, a field of its own) drags
    // from the value it shows: it holds the parameter's value from the start.
    control->setValue(plugin_->getParameter(int32_t(tag - tag::kSecondControl)));
  }
  return true;
}

// ---- pages -------------------------------------------------------------------

CViewContainer* SynthEditor::page(int index) const {
  return index >= 0 && index < kNumPages ? pages_[index] : nullptr;
}

PageButton* SynthEditor::pageButton(int page) const {
  // Only pages 0 to 10 have a button; the pop-ups have none.
  if (page < 0 || page >= kNoPage) return nullptr;
  return dynamic_cast<PageButton*>(registry_.at(tag::kPageButton + page));
}

// Detaches the old page and attaches the new one without destroying either, so controls keep their
// state between visits. Page 11 detaches only and answers null, as do numbers out of range.
CViewContainer* SynthEditor::switchPage(int page) {
  if (page < 0 || page > kNoPage || !frame) return nullptr;
  if (currentPage_ < kNoPage && pages_[currentPage_] && frame->isChild(pages_[currentPage_]))
    frame->removeView(pages_[currentPage_], false);
  currentPage_ = page;
  CViewContainer* shown = page < kNoPage ? pages_[page] : nullptr;
  if (shown) {
    frame->addView(shown);
    shown->setDirty(true);
    // The chunk may be using viewState_ on another thread. The block ends before refresh, so the
    // lock is not held while drawing.
    std::lock_guard<std::recursive_mutex> guard(plugin_->lock());
    viewState_.setPage(page);
  }
  refresh();
  return shown;
}

// Pop-ups go in as the frame's modal view, on top of the current page, so currentPage_ does not
// change. Without a rectangle the pop-up keeps the place it had last.
CViewContainer* SynthEditor::showPopup(int page, const CRect* size) {
  if (!frame) return nullptr;
  if (page == kClosePopup) {
    frame->setModalView(nullptr);
    frame->draw();
    return nullptr;
  }
  if (page != kPitchPopup && page != kAdditivePopup) return nullptr;
  CViewContainer* popup = pages_[page];
  if (!popup) return nullptr;
  if (size) {
    popup->setViewSize(*size);
    // The area that takes the mouse is separate from the view's size; left alone, clicks would
    // still go by the old position.
    popup->setMouseableArea(*size);
  }
  frame->setModalView(popup);
  refresh();
  return popup;
}

void SynthEditor::refresh() {
  if (!frame) return;
  for (int k = 0; k < kNoPage; ++k)
    if (PageButton* button = pageButton(k)) {
      button->setValue(k == currentPage_ ? 1.0f : 0.0f);
      button->setDirty(true);
    }
  // These two loops cover the objects that updateLights knows, so every light and menu that
  // depends on one is brought up to date before the draw.
  for (int i = obj::kShape; i < obj::kShape + kNumOperators; ++i) updateLights(i);
  for (int i : {obj::kFilterMode, obj::kFilterMode + 1, obj::kFxType, obj::kFxType + 1, obj::kTimbreRouting})
    updateLights(i);
  frame->draw();
}

void SynthEditor::updateLights(int i) {
  const Program& program = *shown_;
  // The menus show their object too: a program change or a loaded file moves them.
  auto reread = [&](long tag) {
    if (CControl* menu = registry_.at(tag)) {
      menu->setValue(menu->getValue());
      menu->setDirty(true);
    }
  };
  if (i >= obj::kShape && i < obj::kShape + kNumOperators) {
    const int op = i - obj::kShape;
    // Page 0 is the bank, so operator 0 belongs to page 1.
    if (PageButton* b = pageButton(1 + op)) b->setLight(waveSounds(program, op));
    reread(tag::kWaveMenu + op);
    refillWaveDisplay(op);
  } else if (i == obj::kFilterMode || i == obj::kFilterMode + 1) {
    // The two filters have pages 7 and 8, so the second filter mode object lights button 8.
    if (PageButton* b = pageButton(7 + i - obj::kFilterMode)) b->setLight(intObject(program, i) != 0);
    reread(tag::kFilterModeMenu + i - obj::kFilterMode);
  } else if (i == obj::kFxType || i == obj::kFxType + 1) {
    // Both effect slots share one button: types 0 and 3 light it, and only 0 and 0 turn it off.
    // Both are read whichever slot changed.
    if (PageButton* b = pageButton(kEffectsPage))
      b->setLight(intObject(program, obj::kFxType) != 0 || intObject(program, obj::kFxType + 1) != 0);
    reread(tag::kEffectTypeMenu + i - obj::kFxType);
  } else if (i == obj::kTimbreRouting) {
    reread(tag::kTimbreMenu);
  }
}

// ---- plug-in to controls -------------------------------------------------------

void SynthEditor::setParameter(long index, float value) {
  if (index == -1) return;
  // Off the editor's thread the value is dropped and only the index is noted; showNotedChanges
  // asks the plug-in for it later. The item flag must be set before changesNoted_, or idle could
  // clear the summary and miss the item.
  if (!onEditorThread()) {
    if (index >= 0 && index < kNumParams) {
      paramNoted_[index] = true;
      changesNoted_ = true;
    }
    return;
  }
  // A parameter can have two controls, the second registered at its index plus kSecondControl. The
  // range test stops a second control's tag from being shifted again.
  CControl* controls[2] = {registry_.at(index),
                           index < tag::kSecondControl ? registry_.at(index + tag::kSecondControl) : nullptr};
  bool shown = false;
  for (CControl* control : controls) {
    if (!control) continue;
    control->setValue(value);
    control->setDirty(true);
    shown = true;
  }
  // The step count has lights in place of a control with its own tag, so it ends up here;
  // showStepCount ignores the other parameters.
  if (!shown) showStepCount(index, value);
  postUpdate();
}

void SynthEditor::showStepCount(long index, float value) {
  if (index != param::kSteps) return;
  // At most one light is on, so all 16 are cleared before the right one is set.
  for (int k = 0; k < 16; ++k)
    if (CControl* light = registry_.at(tag::kStepLight + k)) {
      light->setValue(0.0f);
      light->setDirty(true);
    }
  // A value below one step lights no step (it is not a step count).
  const int step = int(16.0f * value) - 1;
  if (value != 0.0f && step >= 0 && step < 16)
    if (CControl* light = registry_.at(tag::kStepLight + step)) {
      light->setValue(1.0f);
      light->setDirty(true);
    }
  // Goes by the value alone, so 0.05 lights the button although no step light is on.
  if (PageButton* button = pageButton(kSequencerPage)) button->setLight(value != 0.0f);
}

void SynthEditor::objectChanged(int object) {
  if (!onEditorThread()) {
    if (object >= 0 && object < kNumObjects) {
      objectNoted_[object] = true;
      changesNoted_ = true;
    }
    return;
  }
  if (object < 0 || object >= kNumObjects) return;
  {
    std::lock_guard<std::recursive_mutex> guard(plugin_->lock());
    // shown_ has to be brought up to date before updateLights, which reads only the copy.
    takeShownObject(object);
  }
  updateLights(object);
  if (CControl* control = registry_.at(tag::kObject + object)) {
    control->setValue(control->getValue());
    control->setDirty(true);
  }
  postUpdate();
}

void SynthEditor::programNamesChanged() {
  if (!onEditorThread()) {
    namesNoted_ = true;
    changesNoted_ = true;
    return;
  }
  {
    std::lock_guard<std::recursive_mutex> guard(plugin_->lock());
    // Only the name is copied; the objects in shown_ stay as they are.
    shown_->setName(plugin_->editedProgram().name());
  }
  for (int i = 0; i < kNumPrograms; ++i)
    if (CControl* entry = registry_.at(tag::kProgramEntry + i)) entry->setDirty(true);
  postUpdate();
}

// Writes what the last collectViewState gathered, without looking at the controls, so it can run
// off the editor's thread. The caller holds the instance lock.
void SynthEditor::writeViewState(uint8_t*& p) { viewState_.write(p); }

void SynthEditor::readViewState(const uint8_t*& p, const Program& shown) {
  // Called under the instance lock, by the chunk's reader.
  viewState_.read(p, shown);
  // viewState_ already has its new contents here; only the controls and the page wait for the next
  // idle.
  if (!onEditorThread()) {
    pageNoted_ = true;
    changesNoted_ = true;
  } else {
    applyViewState();
    if (currentPage_ != viewState_.page()) switchPage(viewState_.page());
  }
}

// ---- controls to plug-in -------------------------------------------------------

void SynthEditor::valueChanged(CDrawContext* context, CControl* control) {
  // A null control is a plain request for an update and changes no value.
  if (!control) {
    postUpdate();
    return;
  }
  const long tag = control->getTag();
  const float value = control->getValue();
  if (tag >= 0 && tag < kNumParams) {
    setParamFromEditor(int(tag), value);
  } else if (tag >= tag::kSecondControl && tag < tag::kFirstCommand) {
    // A second control sets the same parameter as the first: the tag kSecondControl + 5 sets
    // parameter 5.
    setParamFromEditor(int(tag - tag::kSecondControl), value);
  } else if (command(control, tag, value) && context && control->isAttached()) {
    // A command may take the control off the screen (a pop-up's close box): drawn only while shown.
    control->draw(context);
  }

  // A user control moved in assignment mode takes the parameter moved last.
  if (tag >= param::kUser && tag < kNumParams && assignMode_ && plugin_->userKnobParameter() != -1) {
    // The edited program is written here, so other threads must be kept out until the target, both
    // ends and the copy in shown_ agree.
    std::lock_guard<std::recursive_mutex> guard(plugin_->lock());
    auto& assign = plugin_->editedProgram().objectAs<UserAssignParam>(obj::kUserAssign);
    const int k = int(tag) - param::kUser;
    assign.setTarget(k, plugin_->userKnobParameter());
    assign.setFrom(k, plugin_->userKnobLow());
    assign.setTo(k, plugin_->userKnobHigh());
    takeShownObject(obj::kUserAssign);
    // With -1 nothing is captured any more, so the next user control moved takes no target until
    // another parameter has been moved.
    plugin_->setUserKnobCapture(-1, 1.0f, 0.0f);
  }
}

void SynthEditor::setParamFromEditor(int index, float value) {
  plugin_->setParameterAutomated(index, value);
  if (index < kNumParams && learnMode_) plugin_->controllers().setLearnTarget(index);
  // User controls are left out, so moving one keeps the captured parameter for valueChanged to
  // assign.
  if (index < param::kUser && assignMode_) {
    // A new parameter only starts a capture, with the reversed range 1 to 0 that any later value
    // replaces. Moves to 0.4, 0.3 and 0.6 leave 0.3 to 0.6; the 0.4 did no more than start it.
    if (index != plugin_->userKnobParameter())
      plugin_->setUserKnobCapture(index, 1.0f, 0.0f);
    else
      plugin_->setUserKnobCapture(index, std::min(plugin_->userKnobLow(), value),
                                  std::max(plugin_->userKnobHigh(), value));
  }
}

bool SynthEditor::command(CControl* control, long tag, float value) {
  // The file buttons act when their value goes back to 0, so pressing and releasing one opens a
  // single dialog.
  const bool released = value == 0.0f;
  void* owner = dialogOwner();
  // Page controls are asked first; a tag they handle does not reach the tests below.
  if (pageCommand(control, tag, value)) {
    // done
  } else if (tag >= tag::kPageButton && tag < tag::kPageButton + kNoPage) {
    switchPage(int(tag - tag::kPageButton));
  } else if (tag == tag::kZoomMenu) {
    const int k = int(value);
    // The menu's value is an index into kZooms, checked because it is used to read the array.
    if (k >= 0 && k < int(std::size(kZooms))) chooseZoom(kZooms[k]);
  } else if (tag == tag::kMidiOut) {
    plugin_->controllers().setMidiOut(value != 0.0f);
  } else if (tag == tag::kMpe) {
    plugin_->setMpe(value != 0.0f);
  } else if (tag == tag::kMidiLearn) {
    learnMode_ = value != 0.0f;
    if (frame) frame->draw();
    // The controller map is saved once, when learn mode is switched off, and not after each
    // binding.
    if (!learnMode_) ControllerMap::save(plugin_->settings());
  } else if (tag == tag::kUserAssign) {
    assignMode_ = value != 0.0f;
    if (frame) frame->draw();
  } else if (tag >= tag::kStepLight && tag < tag::kStepLight + 16) {
    // Light 7 switched on gives 8 / 16 = 0.5, which showStepCount turns back into light 7.
    // Switched off, any light gives 0.
    plugin_->setParameter(param::kSteps, float(tag - tag::kStepLight + 1) * value / 16.0f);
  } else if (tag >= tag::kProgramEntry && tag < tag::kProgramEntry + kNumPrograms) {
    plugin_->setProgram(int32_t(tag - tag::kProgramEntry));
  } else if (released && tag == tag::kLoadPatch) {
    plugin_->presetFiles().loadPatchDialog(owner);
  } else if (released && tag == tag::kSavePatch) {
    plugin_->presetFiles().savePatchDialog(owner);
  } else if (released && (tag == tag::kLoadBank || tag == tag::kSaveBank)) {
    // Starts out all zero, so a dialog that writes no name leaves bankFileName_ and its field
    // unchanged.
    char name[sizeof bankFileName_] = {};
    if (tag == tag::kLoadBank)
      plugin_->presetFiles().loadBankDialog(owner, name, sizeof name);
    else
      plugin_->presetFiles().saveBankDialog(owner, name, sizeof name);
    // Only a file that loaded or saved names the bank.
    if (name[0]) {
      std::memcpy(bankFileName_, name, sizeof bankFileName_);
      if (auto* field = dynamic_cast<TextDisplay*>(registry_.at(tag::kBankName)))
        field->setText(bankFileName_);
    }
  }
  postUpdate();
  // True also for a tag that no branch knows, so valueChanged redraws the control as long as it is
  // attached.
  return true;
}

// ---- registration --------------------------------------------------------------

namespace {

// Gives null when the editor's memory cannot be had. An editor whose skin failed is still
// returned, and isUsable tells it apart.
EditorLink* makeSynthEditor(Instrument& plugin) { return new (std::nothrow) SynthEditor(&plugin); }

}  // namespace

void registerSynthEditor() { Instrument::setEditorFactory(&makeSynthEditor); }

void startEditorModule() {
  static std::once_flag once;
  // Later calls do nothing, and a call made while the first is running waits for it, so the
  // factory is set when any of them returns.
  std::call_once(once, [] {
    registerSynthEditor();
    installMessageWindowReporter();
  });
}

}  // namespace vorna
