#pragma once
// The status word's bits and its ways of change, for the console context's users.
#include "console/core/StatusBits.h"
