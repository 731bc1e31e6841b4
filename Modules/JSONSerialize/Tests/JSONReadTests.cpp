// The JSON reader: parse errors, member lookup, the conversions of every scalar, the range rule
// for integers, vectors, versions and the engine value types.
#include <gtest/gtest.h>

#include "Modules/JSONSerialize/JSONRead.h"
