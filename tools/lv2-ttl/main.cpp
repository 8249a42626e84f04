// vorna-lv2ttl: writes the LV2 bundle's Turtle from the parameter table and the factory bank, so that
// the ports and presets never drift from the code.
//
//   vorna-lv2ttl OUTPUT_DIR FACTORY_BANK [--no-ui]
//
// OUTPUT_DIR gets manifest.ttl, vorna.ttl (the plug-in, its ports and its UI) and presets/NN.ttl (one
// per factory program: the port values and the program chunk as state).
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "instrument/instrument.h"
#include "lv2/lv2_ports.h"
#include "patch/param_table.h"
#include "platform/error_report.h"

namespace {

using namespace vorna;

const char* const kPrefixes =
    "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi:  <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix param: <http://lv2plug.in/ns/ext/parameters#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix time:  <http://lv2plug.in/ns/ext/time#> .\n"
    "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n\n";

// A Turtle string literal.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\')
      out += '\\', out += char(c);
    else if (c < 0x20 || c >= 0x7f)
      out += '?';
    else
      out += char(c);
  }
  return out + "\"";
}

// The port symbol of a parameter name: lower case, words joined by '_' ("Osc1 FM Ring1" osc1_fm_ring1).
std::string symbolOf(const std::string& name) {
  std::string s;
  for (unsigned char c : name) {
    if (std::isalnum(c))
      s += char(std::tolower(c));
    else if (!s.empty() && s.back() != '_')
      s += '_';
  }
  while (!s.empty() && s.back() == '_') s.pop_back();
  if (s.empty() || std::isdigit((unsigned char)s[0])) s = "p_" + s;
  return s;
}

std::string number(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", double(v));
  std::string s = text;
  if (s.find_first_of(".eE") == std::string::npos) s += ".0";
  return s;
}

std::string base64(const uint8_t* data, size_t size) {
  static const char* const digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < size; i += 3) {
    uint32_t v = uint32_t(data[i]) << 16;
    if (i + 1 < size) v |= uint32_t(data[i + 1]) << 8;
    if (i + 2 < size) v |= data[i + 2];
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    out += i + 1 < size ? digits[(v >> 6) & 63] : '=';
    out += i + 2 < size ? digits[v & 63] : '=';
  }
  return out;
}

bool writeFile(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

std::string presetUri(int i) {
  char text[64];
  std::snprintf(text, sizeof text, "%s#preset%02d", lv2::kPluginUri, i + 1);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "Usage: vorna-lv2ttl OUTPUT_DIR FACTORY_BANK [--no-ui]\n");
    return 2;
  }
  const std::string out = argv[1];
  const std::string bank = argv[2];
  const bool withUi = !(argc > 3 && std::string(argv[3]) == "--no-ui");

  // Symbols: stable, unique, never those of the other ports.
  std::vector<std::string> symbols;
  std::set<std::string> taken = {"midi_in", "out_left", "out_right"};
  for (int i = 0; i < kNumParams; ++i) {
    symbols.push_back(symbolOf(paramInfo(i).name));
    if (!taken.insert(symbols.back()).second) {
      std::fprintf(stderr, "vorna-lv2ttl: two ports named %s\n", symbols.back().c_str());
      return 3;
    }
  }

  // An instance that starts from the factory bank in a private folder and writes nothing elsewhere.
  char folder[] = "/tmp/vorna-lv2ttl-XXXXXX";
  if (!mkdtemp(folder)) {
    std::perror("vorna-lv2ttl");
    return 3;
  }
  const std::string settings = std::string(folder) + "/settings.conf";
  if (FILE* f = std::fopen(settings.c_str(), "w")) {
    std::fprintf(f, "path=%s/\n", folder);
    std::fclose(f);
  }
  setenv("VORNA_SETTINGS", settings.c_str(), 1);
  setenv("XDG_DATA_HOME", folder, 1);
  if (symlink(bank.c_str(), (std::string(folder) + "/tmp.sav").c_str()) != 0) {
    std::perror("vorna-lv2ttl: the factory bank");
    return 3;
  }
  int failures = 0;
  setErrorReporter([&](const std::string& text, const std::string&) {
    std::fprintf(stderr, "vorna-lv2ttl: %s\n", text.c_str());
    ++failures;
  });

  struct Preset {
    std::string name;
    std::vector<float> values;
    std::string chunk;
  };
  std::vector<Preset> presets(kNumPrograms);
  {
    Instrument instrument;
    for (int p = 0; p < kNumPrograms; ++p) {
      instrument.setProgram(p);
      char name[64] = {};
      instrument.getProgramNameIndexed(p, name);
      presets[p].name = name;
      for (int i = 0; i < kNumParams; ++i) presets[p].values.push_back(instrument.getParameter(i));
      int size = 0;
      std::unique_ptr<uint8_t[]> chunk = instrument.makeChunk(true, size);
      if (!chunk || size <= 0) {
        std::fprintf(stderr, "vorna-lv2ttl: no chunk for program %d\n", p + 1);
        ++failures;
        continue;
      }
      presets[p].chunk = base64(chunk.get(), size_t(size));
    }
  }
  setErrorReporter(nullptr);
  std::system((std::string("rm -rf '") + folder + "'").c_str());
  if (failures) return 3;

  // ---- manifest.ttl: what a host reads when it scans
  std::string manifest = kPrefixes;
  manifest += "<" + std::string(lv2::kPluginUri) + ">\n  a lv2:Plugin , lv2:InstrumentPlugin ;\n  lv2:binary <" +
              lv2::kBinaryName + "> ;\n  rdfs:seeAlso <vorna.ttl> .\n\n";
  for (int p = 0; p < kNumPrograms; ++p) {
    char file[32];
    std::snprintf(file, sizeof file, "presets/%02d.ttl", p + 1);
    manifest += "<" + presetUri(p) + ">\n  a pset:Preset ;\n  lv2:appliesTo <" + lv2::kPluginUri +
                "> ;\n  rdfs:label " + quoted(presets[p].name) + " ;\n  rdfs:seeAlso <" + file + "> .\n\n";
  }

  // ---- vorna.ttl: the plug-in, its ports, its UI
  const Preset& first = presets[0];
  std::string plugin = kPrefixes;
  plugin += "<" + std::string(lv2::kPluginUri) + ">\n";
  plugin +=
      "  a lv2:Plugin , lv2:InstrumentPlugin ;\n"
      "  doap:name \"Vorna\" ;\n"
      "  rdfs:comment \"Polyphonic phase-modulation synthesizer\" ;\n"
      "  lv2:minorVersion 104 ;\n  lv2:microVersion 0 ;\n"
      "  lv2:project <" + std::string(lv2::kPluginUri) + "#project> ;\n"
      "  lv2:requiredFeature urid:map ;\n"
      "  lv2:optionalFeature lv2:isLive , lv2:hardRTCapable , opts:options , bufsz:boundedBlockLength ;\n"
      "  opts:supportedOption param:sampleRate , bufsz:maxBlockLength , bufsz:nominalBlockLength ;\n"
      "  lv2:extensionData state:interface ;\n";
  if (withUi) plugin += "  ui:ui <" + std::string(lv2::kUiUri) + "> ;\n";
  plugin +=
      "  lv2:port [\n"
      "    a lv2:InputPort , atom:AtomPort ;\n"
      "    atom:bufferType atom:Sequence ;\n"
      "    atom:supports midi:MidiEvent , time:Position ;\n"
      "    lv2:designation lv2:control ;\n"
      "    lv2:index 0 ;\n    lv2:symbol \"midi_in\" ;\n    lv2:name \"MIDI In\"\n"
      "  ] , [\n"
      "    a lv2:OutputPort , lv2:AudioPort ;\n"
      "    lv2:index 1 ;\n    lv2:symbol \"out_left\" ;\n    lv2:name \"Out Left\"\n"
      "  ] , [\n"
      "    a lv2:OutputPort , lv2:AudioPort ;\n"
      "    lv2:index 2 ;\n    lv2:symbol \"out_right\" ;\n    lv2:name \"Out Right\"\n"
      "  ]";
  for (int i = 0; i < kNumParams; ++i) {
    const ParamInfo& info = paramInfo(i);
    // The default is the value of the program every instance starts with.
    float def = first.values[i];
    if (def < info.minValue) def = info.minValue;
    if (def > info.maxValue) def = info.maxValue;
    plugin += " , [\n    a lv2:InputPort , lv2:ControlPort ;\n    lv2:index " +
              std::to_string(lv2::kFirstParamPort + i) + " ;\n    lv2:symbol " + quoted(symbols[i]) +
              " ;\n    lv2:name " + quoted(info.name) + " ;\n    lv2:default " + number(def) +
              " ;\n    lv2:minimum " + number(info.minValue) + " ;\n    lv2:maximum " + number(info.maxValue);
    if (!info.automatable) plugin += " ;\n    lv2:portProperty pprops:notAutomatic , pprops:notOnGUI";
    plugin += "\n  ]";
  }
  plugin += " .\n\n<" + std::string(lv2::kPluginUri) + "#project>\n  a doap:Project ;\n  doap:name \"Vorna\" ;\n"
            "  doap:maintainer [ foaf:name \"Kestrum\" ] .\n";
  // The state's keys.
  plugin += "\n<" + std::string(lv2::kBankKey) +
            ">\n  a rdf:Property ;\n  rdfs:label \"bank\" ;\n"
            "  rdfs:comment \"The bank and the edited program, as the instrument's bank chunk\" .\n";
  plugin += "\n<" + std::string(lv2::kProgramKey) +
            ">\n  a rdf:Property ;\n  rdfs:label \"program\" ;\n"
            "  rdfs:comment \"One program, as the instrument's program chunk\" .\n";
  if (withUi) {
    plugin += "\n<" + std::string(lv2::kUiUri) + ">\n  a ui:X11UI ;\n  ui:binary <" + lv2::kBinaryName +
              "> ;\n"
              "  lv2:requiredFeature <http://lv2plug.in/ns/ext/instance-access> , ui:parent , ui:idleInterface ;\n"
              "  lv2:optionalFeature ui:resize , ui:touch , ui:noUserResize ;\n"
              "  lv2:extensionData ui:idleInterface .\n";
  }

  if (!writeFile(out + "/manifest.ttl", manifest) || !writeFile(out + "/vorna.ttl", plugin)) {
    std::fprintf(stderr, "vorna-lv2ttl: cannot write into %s\n", out.c_str());
    return 3;
  }
  // ---- presets/NN.ttl: one per factory program
  for (int p = 0; p < kNumPrograms; ++p) {
    std::string text = kPrefixes;
    text += "<" + presetUri(p) + ">\n  a pset:Preset ;\n  lv2:appliesTo <" + lv2::kPluginUri +
            "> ;\n  rdfs:label " + quoted(presets[p].name) + " ;\n  lv2:port";
    for (int i = 0; i < kNumParams; ++i) {
      float v = presets[p].values[i];
      const ParamInfo& info = paramInfo(i);
      if (v < info.minValue) v = info.minValue;
      if (v > info.maxValue) v = info.maxValue;
      text += std::string(i ? " ,\n" : "\n") + "    [ lv2:symbol " + quoted(symbols[i]) + " ; pset:value " +
              number(v) + " ]";
    }
    text += " ;\n  state:state [\n    <" + std::string(lv2::kProgramKey) + "> \"" + presets[p].chunk +
            "\"^^xsd:base64Binary\n  ] .\n";
    char file[64];
    std::snprintf(file, sizeof file, "/presets/%02d.ttl", p + 1);
    if (!writeFile(out + file, text)) {
      std::fprintf(stderr, "vorna-lv2ttl: cannot write %s%s\n", out.c_str(), file);
      return 3;
    }
  }
  std::printf("vorna-lv2ttl: %d ports, %d presets into %s\n", int(lv2::kPortCount), kNumPrograms, out.c_str());
  return 0;
}
