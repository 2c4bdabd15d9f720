#pragma once

#include "platform/platform.h"

// The real services of this machine; they live for the whole run.
Platform realPlatform(const QStringList &arguments);
