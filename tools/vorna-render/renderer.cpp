#include "renderer.h"

#include <algorithm>

namespace vorna {

void renderPlan(PluginHost& host, const RenderPlan& plan, const std::vector<int>& blockPattern,
                const BlockSink& sink, const ProgressFn& progress) {
  std::vector<vst::VstMidiEvent> block;
  host.resume();
  size_t next = 0;
  size_t patternIndex = 0;
  for (int64_t start = 0; start < plan.totalFrames;) {
    int frames = blockPattern.empty() ? host.maxBlockSize() : blockPattern[patternIndex];
    if (!blockPattern.empty()) patternIndex = (patternIndex + 1) % blockPattern.size();
    frames =
        (int)std::min<int64_t>(std::max(1, std::min(frames, host.maxBlockSize())), plan.totalFrames - start);

    block.clear();
    for (; next < plan.events.size() && plan.events[next].frame < start + frames; ++next) {
      const TimedMidiEvent& t = plan.events[next];
      vst::VstMidiEvent e{};
      e.type = vst::kVstMidiType;
      e.byteSize = sizeof(vst::VstMidiEvent);
      e.deltaFrames = (vst::VstInt32)std::max<int64_t>(0, t.frame - start);
      for (int i = 0; i < t.size; ++i) e.midiData[i] = (char)t.bytes[i];
      block.push_back(e);
    }

    double seconds = (double)start / host.sampleRate();
    host.setTransport((double)start, plan.tempo.bpmAt(seconds), plan.tempo.beatsAt(seconds));
    host.process(block.data(), (int)block.size(), frames);
    const float* left = host.output(0);
    const float* right = host.numOutputs() > 1 ? host.output(1) : left;
    sink(left, right, frames);
    start += frames;
    if (progress) progress(start, plan.totalFrames);
  }
  host.suspend();
}

}  // namespace vorna
