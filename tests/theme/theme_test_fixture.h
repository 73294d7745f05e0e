// The start of a visual-style test: the library present, visual styles on and the theme data
// opened; afterwards the services are freed, so that the next test starts afresh.
#pragma once

#include <gtest/gtest.h>

#include "theme/theme_services.h"

struct ThemeTest : ::testing::Test {
  void SetUp() override {
    SetThemeLibraryPresent(true);
    SetVisualStylesEnabled(true);
    ThemeServices()->UpdateThemes();
  }
  void TearDown() override {
    SetThemeLibraryPresent(true);
    SetVisualStylesEnabled(true);
    FreeThemeServices();
  }
};
