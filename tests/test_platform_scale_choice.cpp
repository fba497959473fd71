// Which scale an editor opens at: a factor rounded to a step, the desktop's Xft.dpi read from a
// resource database text, and which party's wish wins.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/KVX_ScaleChoice.h"

using namespace kvx;

TEST(ScaleChoice, FactorsRoundToTheNearestStepHalvesUpward) {
  const double Inf = std::numeric_limits<double>::infinity();
  const struct {
    double Factor;
    int32_t Step;
  } Cases[] = {
      {1.0, 100},   {1.25, 125},  {1.5, 150},   {1.75, 175},  {2.0, 200},
      {1.1, 100},   {1.13, 125},  {1.4, 150},   {1.6, 150},   {1.9, 200},
      // Halfway between two steps takes the larger one.
      {1.125, 125}, {1.375, 150}, {1.625, 175}, {1.875, 200},
      // Outside the steps: the nearest end.
      {0.5, 100},   {0.01, 100},  {3.0, 200},   {1e300, 200},
      // No factor at all.
      {0.0, 0},     {-1.5, 0},    {Inf, 0},     {std::nan(""), 0},
  };
  for (const auto& c : Cases) EXPECT_EQ(NearestUiScale(c.Factor), c.Step) << c.Factor;
  // The densities desktops are set to.
  EXPECT_EQ(NearestUiScale(120 / 96.0), 125);
  EXPECT_EQ(NearestUiScale(144 / 96.0), 150);
  EXPECT_EQ(NearestUiScale(168 / 96.0), 175);
  EXPECT_EQ(NearestUiScale(192 / 96.0), 200);
}

TEST(ScaleChoice, XftDpiIsReadFromTheResourceText) {
  const struct {
    const char* Resources;
    double Factor;
  } Cases[] = {
      {"Xft.dpi:\t192\n", 2.0},
      {"Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 1.5},
      {"Xft.dpi: 120", 1.25},  // no line end, a space
      {"  Xft.dpi :\t96.0\n", 1.0},
      {"Xft.dpi:\t96\nXft.dpi:\t192\n", 2.0},  // the later entry wins, as in the database
      {"", 0.0},
      {"Xft.antialias:\t1\n", 0.0},
      {"Xft.dpi:\t\n", 0.0},
      {"Xft.dpi:\tlarge\n", 0.0},
      {"Xft.dpi:\t192 dots\n", 0.0},
      {"Xft.dpi:\t-96\n", 0.0},
      {"Xft.dpi:\t0\n", 0.0},
      {"Xft.dpiX:\t192\n", 0.0},
      {"MyXft.dpi:\t192\n", 0.0},
      {"*dpi:\t192\n", 0.0},
  };
  for (const auto& c : Cases) EXPECT_DOUBLE_EQ(XftDpiFactor(c.Resources), c.Factor) << c.Resources;
}

TEST(ScaleChoice, TheUsersChoiceThenTheHostsThenTheSystemsThen100) {
  const struct {
    TScaleSources Sources;
    int32_t Scale;
  } Cases[] = {
      {{0, 0, 0}, 100},
      {{0, 0, 200}, 200},
      // The host's factor replaces the system's; it is never multiplied by it.
      {{0, 150, 200}, 150},
      {{0, 100, 200}, 100},
      {{125, 150, 200}, 125},
      {{100, 0, 200}, 100},
  };
  for (const auto& c : Cases)
    EXPECT_EQ(ChooseScale(c.Sources), c.Scale) << c.Sources.User << " " << c.Sources.Host << " " << c.Sources.System;
}

TEST(ScaleChoice, TheUsersChoiceIsKeptAsAStep) {
  EXPECT_EQ(UserScaleChoice(), 0);
  SetUserScaleChoice(175);
  EXPECT_EQ(UserScaleChoice(), 175);
  SetUserScaleChoice(160);
  EXPECT_EQ(UserScaleChoice(), 150);
  SetUserScaleChoice(0);
  EXPECT_EQ(UserScaleChoice(), 0);
}
