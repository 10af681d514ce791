#include <gtest/gtest.h>
#include "outside/xlsx/Worksheet.h"
