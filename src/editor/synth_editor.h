// SynthEditor: the instrument's editor window. Checks the shared skin when it
// is made and loads its pixels when the first editor opens, builds the frame, the page containers and their controls each time the
// host opens it, and carries values between the controls and the plug-in.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "editor/control_registry.h"
#include "editor/controls/editor_context.h"
#include "editor/editor_tags.h"
#include "editor/editor_view_state.h"
#include "editor/skin.h"
#include "gui/aeff_gui_editor.h"
#include "gui/c_control.h"
#include "instrument/object_files.h"
#include "instrument/instrument.h"

namespace vorna {

class CViewContainer;
class PageButton;
class WaveDisplay;

class SynthEditor : public AEffGUIEditor, public CControlListener, public EditorLink, public EditorContext {
 public:
  static constexpr int kNumPages = 13;
  static constexpr int kBankPage = 0;
  static constexpr int kSequencerPage = 9;
  static constexpr int kEffectsPage = 10;
  static constexpr int kNoPage = 11;          // as the current page: none shown
  static constexpr int kPitchPopup = 11;      // operator fixed-pitch pop-up
  static constexpr int kAdditivePopup = 12;   // additive editor pop-up
  static constexpr int kClosePopup = 13;      // for showPopup: remove the pop-up
  static constexpr CPoint kPageOrigin{12, 22};
  // The zooms the window can be shown at, in percent; the menu on the product
  // logo (tag::kZoomMenu) picks one (its value: the index chosen).
  static constexpr int kZooms[3] = {100, 150, 200};
  static constexpr const char* kZoomSetting = "Zoom";

  // Checks the skin's files (their pixels are loaded at the first open); isUsable tells whether
  // every one of them would load.
  explicit SynthEditor(Instrument* plugin);
  ~SynthEditor() override;

  // ---- EditorLink
  bool isUsable() const override { return usable_; }
  int connectionFd() const override { return AEffGUIEditor::connectionFd(); }
  bool keyDown(const EditorKey& key) override;
  bool keyUp(const EditorKey& key) override;
  void setEditKnobMode(int mode) override { AEffGUIEditor::setKnobMode(mode); }
  void setParameter(long index, float value) override;
  bool onWheel(float distance) override;
  void setTempo(float bpm) override;
  void objectChanged(int object) override;
  void programNamesChanged() override;
  void writeViewState(uint8_t*& p) override;
  void readViewState(const uint8_t*& p, const Program& shown) override;

  // ---- EditorContext
  Instrument& plugin() override { return *plugin_; }
  const Program& shownProgram() override;
  void takeShownObject(int k) override;
  bool midiLearnMode() const override { return learnMode_; }
  bool userAssignMode() const override { return assignMode_; }
  CControl* control(long tag) const override { return registry_.at(tag); }
  InPlaceTextField* textField(long tag) override;
  void openPitchPopup(int op, const CPoint& where) override;
  // Shows page 11 or 12 over everything, moved to rect when given; 13 removes it.
  CViewContainer* showPopup(int page, const CRect* rect) override;
  void* dialogOwner() const override;
  TuningDialogMemory* tuningMemory() override { return &tuningMemory_; }
  void postUpdate() override { AEffGUIEditor::postUpdate(); }
  float beatsPerSecond() const override { return sharedBeatsPerSecond(); }

  // ---- the kit editor
  // parentWindow: the host's X11 window, or null for a headless frame.
  bool open(void* parentWindow) override;
  // The window's size at the zoom it opens (or is open) at.
  void getSize(int& width, int& height) override;
  void close() override;
  void idle() override;
  bool isOpen() const override { return AEffGUIEditor::isOpen(); }
  void update() override {}

  // ---- controls and pages
  void valueChanged(CDrawContext* context, CControl* control) override;
  // Adds control to container (the frame when null) and registers it; a host
  // parameter's control takes the parameter's range and current value.
  bool addControl(CControl* control, CViewContainer* container);
  ControlRegistry& registry() { return registry_; }
  // Shows page 0 to 10 (11: none); answers its container.
  CViewContainer* switchPage(int page);
  // The additive pop-up centred in the window, on additive wave number (1 to 6).
  void openAdditivePage(int number);
  // Page buttons and their lights from the program, and a repaint of everything.
  void refresh();
  CViewContainer* page(int index) const;
  int currentPage() const { return currentPage_; }
  PageButton* pageButton(int page) const;
  virtual void releaseTextFields();
  virtual void showStepCount(long index, float value);

  EditorViewState& viewState() { return viewState_; }
  // The zoom in percent the window is shown at (or opens at).
  int zoom() const { return zoom_; }
  // Remembers percent (100, 150 or 200) in the settings; an open window asks
  // the host for the new size at the next idle and keeps its size when the
  // host refuses.
  void chooseZoom(int percent);
  // The text of the bank file field: "default" until a bank file is loaded or saved.
  const char* bankFileName() const { return bankFileName_; }

  // The host tempo in beats per second, shared by every editor.
  static float sharedBeatsPerSecond();

 protected:
  // The controls of the pages and of the frame (page_layouts.cpp).
  virtual bool buildPageControls();
  virtual bool buildFrameControls();

 private:
  friend class ControlPlacer;

  void setParamFromEditor(int index, float value);
  // The "Zoom" setting: 100, 150 or 200; an unknown value 100; none yet, what
  // the X server's resolution asks for.
  int zoomFromSettings() const;
  void sizeRect();
  void applyZoom(int percent);
  // The zoom menu marks the zoom shown.
  void showZoom();
  // Runs a command tag; true when the control must repaint at once.
  bool command(CControl* control, long tag, float value);
  // The commands of the page controls (editor_commands.cpp); false when tag is none of them.
  bool pageCommand(CControl* control, long tag, float value);
  void updateLights(int object);
  // Operator op's wave display from the wave set it plays (cleared without one).
  void refillWaveDisplay(int op);
  // The additive page's display from the object its fields show.
  void refillPartialDisplay();
  void notifyObject(int object);
  // Zoom, view start and curves of the page controls to and from viewState_.
  void applyViewState();
  void collectViewState();
  bool buildTextFields();
  bool buildBankPage();
  bool buildAdditivePage();
  // Exchanges the two effect slots: types, parameters and mixes.
  void swapEffects();
  void destroyPages();
  // True on the thread that opened the editor. Reports of the plug-in from any
  // other thread (host automation, chunks, the audio thread) never touch the
  // controls: they are noted and shown at the next idle.
  bool onEditorThread() const { return std::this_thread::get_id() == editorThread_.load() && frame; }
  // In learn mode: repaints the fields when the learn target moved or was bound.
  void showLearnTarget();
  // The changes noted from other threads, now on the editor's thread.
  void showNotedChanges();
  // The page of the view state (the chunk may change it on another thread).
  int shownPage();

  Instrument* plugin_;
  // The edited program as the controls show it: copied whole under the instance lock when the editor
  // opens, then object by object (each in one short hold) as objects change, on the editor's thread.
  std::unique_ptr<Program> shown_;
  CViewContainer* pages_[kNumPages] = {};
  int currentPage_ = kNoPage;
  int skinWidth_ = 0;  // the window's size at 100 %: "bg.bmp"'s
  int skinHeight_ = 0;
  int zoom_ = 100;
  int pendingZoom_ = 0;  // chosen in the open window, applied at the next idle
  ControlRegistry registry_;
  bool learnMode_ = false;
  bool assignMode_ = false;
  bool usable_ = false;
  bool held_[kNumSkinBitmaps] = {};
  EditorViewState viewState_;  // shared with the chunk: read and written under the instance lock
  InPlaceTextField* textFields_[3] = {};
  int shownLearnTarget_ = -1;   // the learn target the fields show
  int pitchPopupOperator_ = 0;  // the operator the fixed-pitch pop-up shows
  int additiveObject_ = -1;     // the object the additive page shows
  char bankFileName_[33] = "default";
  // Set from the audio thread (a new host tempo); the repaint waits for idle.
  std::atomic<bool> refreshPending_{false};
  // The thread that opened the frame (none while closed).
  std::atomic<std::thread::id> editorThread_{};
  // Noted from other threads, shown at idle: parameters, objects, program
  // names, a page from the chunk's view block.
  std::atomic<bool> changesNoted_{false};
  std::atomic<bool> paramNoted_[kNumParams] = {};
  std::atomic<bool> objectNoted_[kNumObjects] = {};
  std::atomic<bool> namesNoted_{false};
  std::atomic<bool> pageNoted_{false};
  // The last scale file the tuning dialog read: a keyboard mapping chosen later maps it anew.
  TuningDialogMemory tuningMemory_;
};

// Makes Instrument create this editor for every new instance.
void registerSynthEditor();
// Once per process, when the module is entered: the editor, and the kit's
// message window for the instrument's error reports.
void startEditorModule();

}  // namespace vorna
