// The name the tool's sources still include for codec/engine.h; it goes once
// they include that.
#pragma once

#include "codec/engine.h"
