#include <gtest/gtest.h>
#include "outside/xlsx/Formula.h"
