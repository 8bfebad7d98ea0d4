// platform_test.h - the tests' name for the headless backend's scripting (app/platform/platform_headless.h).
#pragma once

#include "app/platform/platform_headless.h"

namespace testplatform = headless;
