// vorna-render through a CLAP module: the same plan played through the CLAP host.
#pragma once

#include <string>

#include "render_options.h"
#include "render_plan.h"
#include "renderer.h"

namespace vorna {

class ClapHost;

// Loads, creates and activates the module at path for o (program through the factory presets,
// --set through parameter values); throws RenderError. Prints what it did.
void setUpClap(ClapHost& host, const std::string& path, const RenderOptions& o);
void listClapPrograms(ClapHost& host);
void listClapParams(ClapHost& host);
// Renders the plan as renderPlan does, through host (active).
void renderPlanClap(ClapHost& host, const RenderPlan& plan, const std::vector<int>& blockPattern,
                    int maxBlockSize, double sampleRate, const BlockSink& sink, const ProgressFn& progress = {});

}  // namespace vorna
