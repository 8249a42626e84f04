// A host for tests that loads the LV2 bundle through lilv, as LV2 hosts do: URID map, options, the atom
// port fed with MIDI, control ports, state to and from Turtle, presets by URI.
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vorna::test {

// The world with the bundle loaded and the URID map every instance shares.
class LilvBundle {
 public:
  // Loads this one bundle into a fresh world. The added slash makes the path a directory URI, the
  // form lilv expects of a bundle. plugin_ stays null when the bundle doesn't declare the URI.
  // Both map handles hold this object's address, so it has to stay where it was built.
  explicit LilvBundle(const std::string& bundleDir) : world_(lilv_world_new()) {
    LilvNode* uri = lilv_new_file_uri(world_, nullptr, (bundleDir + "/").c_str());
    lilv_world_load_bundle(world_, uri);
    lilv_node_free(uri);
    LilvNode* pluginUri = lilv_new_uri(world_, "urn:kestrum:vorna");
    plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), pluginUri);
    lilv_node_free(pluginUri);
    map_.handle = this;
    // Ids count up from 1, because LV2 keeps 0 for "no URID". The first URI goes to uris_[0] and
    // gets 1, the second gets 2, and a URI seen before gets its old id back.
    map_.map = [](LV2_URID_Map_Handle h, const char* uri) -> LV2_URID {
      auto* self = static_cast<LilvBundle*>(h);
      auto it = self->ids_.find(uri);
      if (it != self->ids_.end()) return it->second;
      self->uris_.push_back(uri);
      return self->ids_[uri] = LV2_URID(self->uris_.size());
    };
    unmap_.handle = this;
    unmap_.unmap = [](LV2_URID_Unmap_Handle h, LV2_URID id) -> const char* {
      auto* self = static_cast<LilvBundle*>(h);
      // The inverse of map: id 1 reads uris_[0]. Zero and ids not handed out yet give null.
      return id >= 1 && id <= self->uris_.size() ? self->uris_[id - 1].c_str() : nullptr;
    };
  }
  // The plug-in description belongs to the world and goes with it, so instances made from this
  // bundle have to be destroyed first.
  ~LilvBundle() { lilv_world_free(world_); }

  LilvWorld* world() { return world_; }
  const LilvPlugin* plugin() { return plugin_; }
  LV2_URID_Map* map() { return &map_; }
  LV2_URID_Unmap* unmap() { return &unmap_; }
  // Uses the same callback the plug-in is given, so ids on both sides agree.
  LV2_URID id(const char* uri) { return map_.map(this, uri); }

 private:
  LilvWorld* world_;
  const LilvPlugin* plugin_ = nullptr;
  LV2_URID_Map map_{};
  LV2_URID_Unmap unmap_{};
  std::map<std::string, LV2_URID> ids_;
  std::vector<std::string> uris_;
};

// One instance, activated, with its ports connected.
class Lv2Instance {
 public:
  // Options and features are filled in first because instantiation reads them, then every port is
  // connected, and activation comes last. Port 0 takes events, 1 and 2 are the audio outputs, and
  // controls start at 3. If instantiation fails, the constructor stops early and ok() answers
  // false; check it before using the other methods.
  Lv2Instance(LilvBundle& bundle, double rate, int block = 256) : bundle_(bundle), block_(block) {
    rate_ = float(rate);
    const LV2_URID atomInt = bundle.id(LV2_ATOM__Int), atomFloat = bundle.id(LV2_ATOM__Float);
    // The options carry pointers to block_ and rate_, not values, so those are members that live
    // as long as the instance. The entry with key 0 ends the list.
    options_[0] = {LV2_OPTIONS_INSTANCE, 0, bundle.id(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), atomInt, &block_};
    options_[1] = {LV2_OPTIONS_INSTANCE, 0, bundle.id(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), atomInt,
                   &block_};
    options_[2] = {LV2_OPTIONS_INSTANCE, 0, bundle.id(LV2_PARAMETERS__sampleRate), sizeof(float), atomFloat, &rate_};
    options_[3] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
    features_[0] = {LV2_URID__map, bundle.map()};
    features_[1] = {LV2_URID__unmap, bundle.unmap()};
    features_[2] = {LV2_OPTIONS__options, options_};
    featureList_[0] = &features_[0];
    featureList_[1] = &features_[1];
    featureList_[2] = &features_[2];
    featureList_[3] = nullptr;
    instance_ = lilv_plugin_instantiate(bundle.plugin(), rate, featureList_);
    if (!instance_) return;
    const uint32_t ports = lilv_plugin_get_num_ports(bundle.plugin());
    // Sized once, before the addresses of its elements go to the plug-in; growing it later would
    // leave the ports pointing at freed memory.
    controls_.assign(ports, 0.0f);
    std::vector<float> defaults(ports);
    lilv_plugin_get_port_ranges_float(bundle.plugin(), nullptr, nullptr, defaults.data());
    for (uint32_t i = 3; i < ports; ++i) {
      controls_[i] = defaults[i];
      lilv_instance_connect_port(instance_, i, &controls_[i]);
    }
    events_.resize(1 << 16);
    left_.resize(size_t(block_));
    right_.resize(size_t(block_));
    lilv_instance_connect_port(instance_, 0, events_.data());
    lilv_instance_connect_port(instance_, 1, left_.data());
    lilv_instance_connect_port(instance_, 2, right_.data());
    midiEvent_ = bundle.id(LV2_MIDI__MidiEvent);
    lv2_atom_forge_init(&forge_, bundle.map());
    // The event port holds a valid empty sequence before the plug-in is activated.
    clearEvents();
    lilv_instance_activate(instance_);
  }
  ~Lv2Instance() {
    if (!instance_) return;
    lilv_instance_deactivate(instance_);
    lilv_instance_free(instance_);
  }

  bool ok() const { return instance_ != nullptr; }
  // Called with true just before the plug-in's run and with false just after.
  std::function<void(bool)> aroundRun;
  LilvInstance* instance() { return instance_; }
  // The very float the plug-in's port is connected to, so a value written here is seen at the next
  // run. The index is the port number, not the parameter number: parameter 0 is port 3.
  float& control(uint32_t port) { return controls_[port]; }

  // MIDI messages for the next block: bytes, at frame.
  void sendMidi(const std::vector<uint8_t>& bytes, int frame = 0) { pending_.push_back({frame, bytes}); }

  // Renders frames more, in blocks, appending to left and right.
  void render(std::vector<float>& left, std::vector<float>& right, int frames) {
    // With blocks of 256, 600 frames run as 256, 256 and 88. Pending MIDI all goes into the first
    // of these blocks, so its frame offsets count from the start of this call and should lie
    // within that block.
    for (int done = 0; done < frames;) {
      const int n = std::min(block_, frames - done);
      writeEvents();
      if (aroundRun) aroundRun(true);
      lilv_instance_run(instance_, uint32_t(n));
      if (aroundRun) aroundRun(false);
      // Only n samples are new; after a short last block the rest of the buffer still holds older
      // output.
      left.insert(left.end(), left_.begin(), left_.begin() + n);
      right.insert(right.end(), right_.begin(), right_.begin() + n);
      clearEvents();
      done += n;
    }
  }

  // The state saved into the folder dir as hosts save a session's (state.ttl); answers the Turtle.
  std::string saveState(const std::string& dir) {
    // Collects the control values through portValue and the plug-in's own properties through its
    // state interface. A failure here or in the save gives an empty string.
    LilvState* state = lilv_state_new_from_instance(bundle_.plugin(), instance_, bundle_.map(), nullptr, nullptr,
                                                    nullptr, nullptr, portValue, this,
                                                    LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, featureList_);
    if (!state) return std::string();
    const int saved =
        lilv_state_save(bundle_.world(), bundle_.map(), bundle_.unmap(), state, nullptr, dir.c_str(), "state.ttl");
    lilv_state_free(state);
    if (saved != 0) return std::string();
    std::ifstream in(dir + "/state.ttl");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool restoreState(const std::string& dir) {
    LilvState* state = lilv_state_new_from_file(bundle_.world(), bundle_.map(), nullptr, (dir + "/state.ttl").c_str());
    if (!state) return false;
    // Control values come back through setPortValue, the rest through the plug-in's restore. lilv
    // reports no result here, so true means only that the file was read as a state; restoreRaw
    // gives the plug-in's own status.
    lilv_state_restore(state, instance_, setPortValue, this, 0, featureList_);
    lilv_state_free(state);
    return true;
  }
  // A preset by URI, as hosts load one from their menu; its label in label.
  bool loadPreset(const std::string& uri, std::string* label = nullptr) {
    LilvNode* node = lilv_new_uri(bundle_.world(), uri.c_str());
    // The bundle's manifest only points to a preset's data, so the preset has to be loaded into
    // the world before a state can be made from it.
    lilv_world_load_resource(bundle_.world(), node);
    LilvState* state = lilv_state_new_from_world(bundle_.world(), bundle_.map(), node);
    lilv_node_free(node);
    if (!state) return false;
    // The label belongs to the state, so it is copied before the state is freed. Without one, the
    // caller's string is left alone.
    if (label && lilv_state_get_label(state)) *label = lilv_state_get_label(state);
    lilv_state_restore(state, instance_, setPortValue, this, 0, featureList_);
    lilv_state_free(state);
    return true;
  }
  // The bytes the plug-in's state interface stores under key.
  std::vector<uint8_t> saveRaw(const char* key) {
    struct Out {
      LV2_URID key;
      std::vector<uint8_t> bytes;
    } out{bundle_.id(key), {}};
    const auto* iface =
        static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance_, LV2_STATE__interface));
    iface->save(
        lilv_instance_get_handle(instance_),
        [](LV2_State_Handle h, uint32_t k, const void* value, size_t size, uint32_t, uint32_t) {
          // Properties under other keys are accepted and dropped, so the plug-in carries on to the
          // wanted one. The bytes are copied because the value need only last for this call. If
          // the key is never stored, the result is empty.
          auto* o = static_cast<Out*>(h);
          if (k == o->key) o->bytes.assign(static_cast<const uint8_t*>(value), static_cast<const uint8_t*>(value) + size);
          return LV2_STATE_SUCCESS;
        },
        &out, LV2_STATE_IS_POD, featureList_);
    return out.bytes;
  }
  // The plug-in's state interface, called directly with one property.
  LV2_State_Status restoreRaw(const char* key, const void* data, size_t size, const char* type) {
    const auto* iface =
        static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance_, LV2_STATE__interface));
    // The type is the caller's choice, which lets a test offer the right key with the wrong type.
    Raw raw{bundle_.id(key), data, size, bundle_.id(type)};
    return iface->restore(lilv_instance_get_handle(instance_), rawRetrieve, &raw, 0, featureList_);
  }

 private:
  struct Raw {
    LV2_URID key;
    const void* data;
    size_t size;
    LV2_URID type;
  };
  static const void* rawRetrieve(LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) {
    const auto* raw = static_cast<const Raw*>(h);
    // Null tells the plug-in that the property is absent.
    if (key != raw->key) return nullptr;
    *size = raw->size;
    *type = raw->type;
    *flags = LV2_STATE_IS_POD;
    return raw->data;
  }
  static const void* portValue(const char* symbol, void* self, uint32_t* size, uint32_t* type) {
    auto* me = static_cast<Lv2Instance*>(self);
    const LilvPort* port = portBySymbol(me, symbol);
    if (!port) return nullptr;
    *size = sizeof(float);
    *type = me->bundle_.id(LV2_ATOM__Float);
    // lilv reads the value through this pointer into controls_; an unknown symbol gave null above.
    return &me->controls_[lilv_port_get_index(me->bundle_.plugin(), port)];
  }
  // Writes into the connected float, so the plug-in sees the value at its next run. Unknown
  // symbols and values that aren't a single float are ignored.
  static void setPortValue(const char* symbol, void* self, const void* value, uint32_t size, uint32_t type) {
    auto* me = static_cast<Lv2Instance*>(self);
    const LilvPort* port = portBySymbol(me, symbol);
    if (port && size == sizeof(float) && type == me->bundle_.id(LV2_ATOM__Float))
      me->controls_[lilv_port_get_index(me->bundle_.plugin(), port)] = *static_cast<const float*>(value);
  }
  static const LilvPort* portBySymbol(Lv2Instance* me, const char* symbol) {
    LilvNode* s = lilv_new_string(me->bundle_.world(), symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol(me->bundle_.plugin(), s);
    lilv_node_free(s);
    return port;
  }
  void clearEvents() {
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(events_.data());
    // An atom's size leaves out its own header, so an empty sequence counts just the body's unit
    // and pad. Unit 0 means time stamps in frames.
    seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
    seq->atom.type = bundle_.id(LV2_ATOM__Sequence);
    seq->body.unit = 0;
    seq->body.pad = 0;
  }
  void writeEvents() {
    lv2_atom_forge_set_buffer(&forge_, events_.data(), events_.size());
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_sequence_head(&forge_, &frame, 0);
    // Events go out in the order they were sent, without sorting. A sequence must run forward in
    // time, so callers send them by ascending frame.
    for (const auto& e : pending_) {
      lv2_atom_forge_frame_time(&forge_, e.first);
      lv2_atom_forge_atom(&forge_, uint32_t(e.second.size()), midiEvent_);
      // Writes the bytes and pads to the next multiple of 8: a three-byte note-on takes 8 for the
      // time, 8 for the atom header, 3 of data and 5 of padding, 24 in all.
      lv2_atom_forge_write(&forge_, e.second.data(), uint32_t(e.second.size()));
    }
    lv2_atom_forge_pop(&forge_, &frame);
    // Emptied so the next block doesn't play the same messages again.
    pending_.clear();
  }

  LilvBundle& bundle_;
  int32_t block_;
  float rate_;
  LV2_Options_Option options_[4];
  LV2_Feature features_[3];
  // The null last entry ends the list. Kept as a member because state calls pass it again after
  // instantiation.
  const LV2_Feature* featureList_[4];
  LilvInstance* instance_ = nullptr;
  // Indexed by port number; the first three entries belong to the event and audio ports and stay
  // unconnected.
  std::vector<float> controls_;
  std::vector<uint8_t> events_;
  std::vector<float> left_, right_;
  LV2_Atom_Forge forge_;
  LV2_URID midiEvent_ = 0;
  std::vector<std::pair<int, std::vector<uint8_t>>> pending_;
};

}  // namespace vorna::test
