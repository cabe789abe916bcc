#pragma once
// The seven pages of an open project, for the tab that owns them, and the library's batch judge.
#include "gui/projects/batch.hpp"
#include "gui/projects/judge.hpp"
#include "gui/projects/overview.hpp"
#include "gui/projects/samples.hpp"
#include "gui/projects/source.hpp"
#include "gui/projects/statement.hpp"
#include "gui/projects/stress.hpp"
#include "gui/projects/submit.hpp"
