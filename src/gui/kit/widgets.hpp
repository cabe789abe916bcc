#pragma once
// The whole widget kit in one include: controls, layouts, splitters, the plain viewer, the verdict
// badge and the sidebar's project row.
#include "gui/kit/controls.hpp"
#include "gui/kit/layouts.hpp"
#include "gui/kit/plain_viewer.hpp"
#include "gui/kit/project_row.hpp"
#include "gui/kit/splitters.hpp"
#include "gui/kit/verdict_badge.hpp"
