#pragma once

// The sounds need Qt Multimedia, so they live in the desktop part of the platform layer
// (library vantler_platform_desktop); this header keeps the short include path.
#include "platform/desktop/ProjectSounds.h"
