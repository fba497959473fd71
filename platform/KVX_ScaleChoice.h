// Which scale an editor opens at. Three parties may have a say, and the first that has one wins:
// the user (the Size menu of the editor, kept for the rest of the process), the host (the factor
// it sends because it scales its own windows), the system (the density the desktop is set to:
// Xft.dpi on X11, the window's DPI on Windows); otherwise 100 %. Whatever the source, the factor
// is rounded to the nearest of the five steps the artwork is drawn at, so a host's factor is
// never multiplied by the system's: a host that sends 1.5 on a 192 dpi desktop gets 150 %.
//
// Scales are whole percentages throughout (the steps are CUiScales, platform/KVX_Scale.h); 0
// means "this party has no say".
#pragma once

#include <cstdint>
#include <string>

#include "platform/KVX_Scale.h"

namespace kvx {

// The factor the Xft.dpi entry of an X resource database text stands for (dpi / 96), or 0 when
// the text has no such entry or its value is not a positive number. The text is what xrdb
// stores in the root window's RESOURCE_MANAGER property: one "name:\tvalue" entry per line.
double XftDpiFactor(const std::string& Resources);

// What each party asks for, as steps (0: nothing).
struct TScaleSources {
  int32_t User = 0;
  int32_t Host = 0;
  int32_t System = 0;
};

// The scale an editor is shown at: the user's choice, else the host's, else the system's, else
// 100 %.
int32_t ChooseScale(const TScaleSources& Sources);

// The user's choice from the Size menu: it holds for every editor the process opens afterwards
// and is kept nowhere else (the plug-in writes no files). 0 until the user chose. Safe from any
// thread; a value that is not one of the steps is rounded to one.
int32_t UserScaleChoice();
void SetUserScaleChoice(int32_t Percent);

}  // namespace kvx
