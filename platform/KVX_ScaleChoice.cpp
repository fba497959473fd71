/*
 * Reads the desktop's density out of X resource text, picks the scale an editor opens at from the
 * user's, host's and system's choices in that order, and keeps the user's choice for the whole
 * process. Every positive choice is rounded through NearestUiScale, so a host asking for 137 %
 * opens at 125 %, and the stored user choice is always 0 or one of the steps.
 */
#include "platform/KVX_ScaleChoice.h"

#include <atomic>
#include <cmath>
#include <cstdlib>

namespace kvx {

namespace {

// The desktop density a factor of 1 stands for.
constexpr double CBaseDpi = 96.0;

// Relaxed order is enough: the value is read on its own and publishes no other data.
std::atomic<int32_t> GUserScale{0};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

double XftDpiFactor(const std::string& Resources) {
  static const std::string CName = "Xft.dpi";
  double Found = 0.0;
  size_t Line = 0;
  while (Line < Resources.size()) {
    size_t End = Resources.find('\n', Line);
    if (End == std::string::npos) End = Resources.size();
    size_t p = Line;
    while (p < End && IsBlank(Resources[p])) ++p;
    // Matches the name at the line's start after blanks; "Xft.dpix: 1" fails later because no
    // colon follows the name.
    if (Resources.compare(p, CName.size(), CName) == 0) {
      p += CName.size();
      while (p < End && IsBlank(Resources[p])) ++p;
      if (p < End && Resources[p] == ':') {
        const std::string Value = Resources.substr(p + 1, End - p - 1);
        char* Rest = nullptr;
        const double Dpi = std::strtod(Value.c_str(), &Rest);
        // The value counts only if strtod read something and only blanks follow it, so
        // "Xft.dpi:\t144" gives 1.5 while "144x" gives 0.
        bool Clean = Rest != Value.c_str();
        for (const char* r = Rest; Clean && *r != 0; ++r) Clean = IsBlank(*r);
        // As in a resource database, a later entry of the same name replaces an earlier one.
        Found = Clean && std::isfinite(Dpi) && Dpi > 0.0 ? Dpi / CBaseDpi : 0.0;
      }
    }
    // Past the newline; at the text's end this leaves Line beyond its size and ends the loop.
    Line = End + 1;
  }
  return Found;
}

int32_t ChooseScale(const TScaleSources& Sources) {
  for (int32_t Choice : {Sources.User, Sources.Host, Sources.System})
    if (Choice > 0) return NearestUiScale(Choice / 100.0);
  return CUiScaleDefault;
}

int32_t UserScaleChoice() { return GUserScale.load(std::memory_order_relaxed); }

void SetUserScaleChoice(int32_t Percent) {
  GUserScale.store(Percent > 0 ? NearestUiScale(Percent / 100.0) : 0, std::memory_order_relaxed);
}

}  // namespace kvx
