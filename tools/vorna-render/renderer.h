// Plays a render plan through a loaded plug-in block by block.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "plugin_host.h"
#include "render_plan.h"

namespace vorna {

using BlockSink = std::function<void(const float* left, const float* right, int frames)>;
using ProgressFn = std::function<void(int64_t framesDone, int64_t framesTotal)>;

// Resumes the plug-in, renders plan.totalFrames in blocks whose sizes follow
// blockPattern (repeated; each at most the host's block size), hands each
// block's events with deltaFrames inside that block before it is processed,
// and suspends the plug-in at the end. A plug-in with one output gives the
// same signal on both sides.
void renderPlan(PluginHost& host, const RenderPlan& plan, const std::vector<int>& blockPattern,
                const BlockSink& sink, const ProgressFn& progress = {});

}  // namespace vorna
