#include "options.h"

#include "render_error.h"

namespace vorna {
namespace {

[[noreturn]] void usage(const std::string& what) { throw RenderError(ExitCode::kUsage, what); }

}  // namespace

StandaloneOptions parseStandaloneOptions(const std::vector<std::string>& args) {
  StandaloneOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string value;
    bool inlineValue = false;
    if (arg.rfind("--", 0) == 0) {
      size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        inlineValue = true;
      }
    }
    auto flag = [&]() {
      if (inlineValue) usage(arg + " takes no value");
    };
    auto take = [&]() -> std::string {
      if (inlineValue) return value;
      if (i + 1 >= args.size()) usage(arg + " needs a value");
      return args[++i];
    };
    if (arg == "--help" || arg == "-h") {
      flag();
      o.help = true;
    } else if (arg == "--no-gui") {
      flag();
      o.noGui = true;
    } else if (arg == "--connect") {
      flag();
      o.connect = true;
    } else if (arg == "--list-programs") {
      flag();
      o.listPrograms = true;
    } else if (arg == "--fxb") {
      o.fxbPath = take();
      if (o.fxbPath.empty()) usage("--fxb needs a path");
    } else if (arg == "--program") {
      o.program = take();
      if (o.program->empty()) usage("--program needs a number or a name");
    } else if (arg == "--plugin") {
      o.pluginPath = take();
      if (o.pluginPath.empty()) usage("--plugin needs a path");
    } else if (arg.rfind("-", 0) == 0) {
      usage("unknown option " + arg);
    } else {
      usage("unexpected argument '" + arg + "'");
    }
  }
  return o;
}

std::string standaloneUsage() {
  return R"(Usage: vorna [options]

Plays the Vorna synthesizer without a host: MIDI in and stereo audio out
through JACK (or PipeWire's JACK service), with the editor in a window.

Options:
  --connect            connect the outputs to the system playback ports and
                       every hardware MIDI output to the MIDI input
  --no-gui             run without the editor window (no display needed)
  --fxb FILE           start with this bank (.fxb) instead of the saved one
  --program N|NAME     start with this program of the bank (0 to 63, or its name)
  --list-programs      list the bank's programs and exit (no JACK needed)
  --plugin PATH        the plug-in module to play (default: the build's own,
                       else vorna/vorna.so in $VST_PATH, ~/.vst, /usr/local/lib/vst
                       or /usr/lib/vst)
  --help               show this text

The JACK client is called "Vorna", with the ports midi_in, out_left and
out_right; JACK_DEFAULT_SERVER chooses the server. Without --connect nothing
is connected: use a patchbay (qjackctl, Carla, Helvum) or jack_connect.

On exit the bank, the current program and the edited program are saved to
$XDG_DATA_HOME/Kestrum/Vorna/ (standalone.fxb and standalone.fxp; by default
~/.local/share/Kestrum/Vorna/) and restored at the next start.

Exit status: 0 done; 1 the JACK server stopped while playing; 2 a usage error
or no JACK server running; 3 a file error; 4 the plug-in failed to load.
)";
}

}  // namespace vorna
