#pragma once

#include "RenderResult.h"

#include <optional>
#include <string>
#include <vector>

/** The one line a finished render prints: what went in and out, the figures, the target and the limiter, the speed. */
std::string summaryLine (const RenderResult& result);

/** The results as a JSON array, one object per job that finished. */
std::string reportJson (const std::vector<std::optional<RenderResult>>& results);
