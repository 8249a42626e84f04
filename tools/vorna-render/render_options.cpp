#include "render_options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "render_error.h"

namespace vorna {
namespace {

constexpr int kMaxBlock = 65536;

[[noreturn]] void usage(const std::string& what) { throw RenderError(ExitCode::kUsage, what); }

double parseNumber(const std::string& option, const std::string& text, double lo, double hi) {
  errno = 0;
  char* end = nullptr;
  double v = text.empty() ? 0.0 : std::strtod(text.c_str(), &end);
  if (text.empty() || *end != 0 || errno == ERANGE || !std::isfinite(v) ||
      std::isspace((unsigned char)text[0]))
    usage(option + ": '" + text + "' is not a number");
  if (v < lo || v > hi) {
    char range[96];
    std::snprintf(range, sizeof range, " is outside %g to %g", lo, hi);
    usage(option + ": " + text + range);
  }
  return v;
}

int parseInteger(const std::string& option, const std::string& text, int lo, int hi) {
  bool digits = !text.empty() &&
                std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit((unsigned char)c); });
  if (!digits) usage(option + ": '" + text + "' is not a whole number");
  if (text.size() > 9 || std::stoi(text) < lo || std::stoi(text) > hi)
    usage(option + ": " + text + " is outside " + std::to_string(lo) + " to " + std::to_string(hi));
  return std::stoi(text);
}

std::vector<int> parsePattern(const std::string& text) {
  std::vector<int> sizes;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    sizes.push_back(parseInteger("--block-pattern", part, 1, kMaxBlock));
    if (sizes.size() > 256) usage("--block-pattern: more than 256 sizes");
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return sizes;
}

ParamSetting parseSetting(const std::string& text) {
  size_t eq = text.rfind('=');
  if (eq == std::string::npos) usage("--set: '" + text + "' is not NAME=VALUE or INDEX=VALUE");
  ParamSetting s;
  s.key = text.substr(0, eq);
  if (s.key.empty()) usage("--set: '" + text + "' names no parameter");
  s.value = (float)parseNumber("--set " + s.key, text.substr(eq + 1), 0.0, 1.0);
  return s;
}

}  // namespace

int RenderOptions::maxBlockSize() const {
  return *std::max_element(blockPattern.begin(), blockPattern.end());
}

RenderOptions parseRenderOptions(const std::vector<std::string>& args) {
  RenderOptions o;
  std::vector<std::string> files;
  bool sawBlock = false, sawPattern = false, sawVelocity = false, sawLength = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (arg == "--") {
      files.insert(files.end(), args.begin() + (std::ptrdiff_t)i + 1, args.end());
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      files.push_back(arg);
      continue;
    }
    std::string value;
    bool inlineValue = false;
    size_t eq = arg.find('=');
    if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      inlineValue = true;
    }
    auto flag = [&]() {
      if (inlineValue) usage(arg + " takes no value");
    };
    auto next = [&]() -> std::string {
      if (inlineValue) return value;
      if (i + 1 >= args.size()) usage(arg + " needs a value");
      return args[++i];
    };

    if (arg == "-h" || arg == "--help") {
      flag();
      o.help = true;
    } else if (arg == "--plugin") {
      o.pluginPath = next();
      if (o.pluginPath.empty()) usage("--plugin needs a path");
    } else if (arg == "--clap") {
      flag();
      o.clap = true;
    } else if (arg == "--program") {
      o.program = next();
      if (o.program->empty()) usage("--program needs a number or a name");
    } else if (arg == "--fxp") {
      o.fxpPath = next();
      if (o.fxpPath.empty()) usage("--fxp needs a path");
    } else if (arg == "--fxb") {
      o.fxbPath = next();
      if (o.fxbPath.empty()) usage("--fxb needs a path");
    } else if (arg == "--set") {
      o.settings.push_back(parseSetting(next()));
    } else if (arg == "--rate") {
      o.sampleRate = parseInteger(arg, next(), 8000, 384000);
    } else if (arg == "--block") {
      o.blockPattern = {parseInteger(arg, next(), 1, kMaxBlock)};
      sawBlock = true;
    } else if (arg == "--block-pattern") {
      o.blockPattern = parsePattern(next());
      sawPattern = true;
    } else if (arg == "--tempo") {
      o.tempo = parseNumber(arg, next(), 1.0, 1000.0);
    } else if (arg == "--tail") {
      o.tailSeconds = parseNumber(arg, next(), 0.0, 600.0);
    } else if (arg == "--format") {
      std::string f = next();
      if (f == "16")
        o.format = SampleFormat::kPcm16;
      else if (f == "24")
        o.format = SampleFormat::kPcm24;
      else if (f == "float")
        o.format = SampleFormat::kFloat;
      else
        usage("--format: '" + f + "' is not 16, 24 or float");
    } else if (arg == "--note") {
      o.note = parseInteger(arg, next(), 0, 127);
    } else if (arg == "--velocity") {
      o.velocity = parseInteger(arg, next(), 1, 127);
      sawVelocity = true;
    } else if (arg == "--length") {
      o.lengthSeconds = parseNumber(arg, next(), 0.0, 3600.0);
      sawLength = true;
    } else if (arg == "--list-programs") {
      flag();
      o.listPrograms = true;
    } else if (arg == "--list-params") {
      flag();
      o.listParams = true;
    } else {
      usage("unknown option " + arg);
    }
  }
  if (o.help) return o;

  if (sawBlock && sawPattern) usage("--block and --block-pattern exclude each other");
  if (o.clap && (!o.fxbPath.empty() || !o.fxpPath.empty())) usage("--fxb and --fxp are not for --clap");
  if ((sawVelocity || sawLength) && !o.note) usage("--velocity and --length go with --note");
  if (o.listPrograms || o.listParams) {
    if (!files.empty()) usage("--list-programs and --list-params take no files");
    return o;
  }
  size_t wanted = o.note ? 1 : 2;
  if (files.size() != wanted) {
    if (o.note) usage("with --note give one file: OUTPUT.wav");
    usage(files.size() < 2 ? "give INPUT.mid and OUTPUT.wav"
                           : "too many files: give INPUT.mid and OUTPUT.wav");
  }
  if (!o.note) o.inputPath = files[0];
  o.outputPath = files.back();
  return o;
}

std::string usageText() {
  return R"(Usage: vorna-render [options] INPUT.mid OUTPUT.wav
       vorna-render [options] --note KEY OUTPUT.wav
       vorna-render [options] --list-programs | --list-params

Plays a standard MIDI file (format 0 or 1) or one note through a VST 2
instrument and writes a stereo WAV file.

  --plugin PATH         the plug-in module (default: the build's vorna.so)
  --clap                through the CLAP module instead (default: the build's
                        vorna.clap); programs by the factory bank's presets
  --program N|NAME      program by number or name (names as --list-programs)
  --fxb FILE            load a bank file (.fxb) first
  --fxp FILE            load a program file (.fxp) into the chosen program
  --set NAME=VALUE      set a parameter by name or index, VALUE 0 to 1;
                        may be repeated; applied last, in order
  --rate HZ             sample rate (default 44100)
  --block N             block size (default 512)
  --block-pattern A,B,..  repeat these block sizes
  --tempo BPM           play at this fixed tempo (default: the file's tempo map)
  --tail SECONDS        render on after the music ends (default 2)
  --format 16|24|float  sample format of the WAV file (default 24)
  --note KEY            play one note (0 to 127) instead of a MIDI file
  --velocity V          its velocity, 1 to 127 (default 100)
  --length SECONDS      its length before the note-off (default 1)
  --list-programs       print the programs and exit
  --list-params         print the parameters with their displays and exit
  -h, --help            this text

Exit codes: 0 done, 2 bad argument, 3 file error, 4 plug-in error.
)";
}

}  // namespace vorna
