// An X server for the GUI suites: an Xvfb of the suite's own, on a free display number,
// stopped when the suite ends. Its own, not $DISPLAY's: the suites move the one pointer of the
// server with XTest, and suites run side by side. A suite that needs a display and gets none
// fails.
#pragma once

#include <memory>
#include <string>

namespace kvx {
class THostWindow;
}

namespace kvx::test {

// Starts the suite's server once and points $DISPLAY at it; answers false (after saying why)
// when it cannot.
bool RequireX11Display();

// The display's resource database replaced for the object's lifetime, as `xrdb -load` would
// (for instance "Xft.dpi:\t192\n"), and the old one put back afterwards. Only for the suite's
// own server: every client of the display sees the change. A connection stays open meanwhile,
// as a desktop session's clients do: a server whose last client leaves resets and forgets its
// resources.
class TScopedX11Resources {
 public:
  explicit TScopedX11Resources(const std::string& Resources);
  ~TScopedX11Resources();
  TScopedX11Resources(const TScopedX11Resources&) = delete;
  TScopedX11Resources& operator=(const TScopedX11Resources&) = delete;

 private:
  std::unique_ptr<THostWindow> FKeeper;
  std::string FOld;
  bool FHadDisplay;
};

}  // namespace kvx::test
