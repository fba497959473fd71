/*
 * Starts the suite's single Xvfb on the first call that finds it not running, and swaps the
 * display's root resources while a one-pixel window holds a connection open.
 */
#include "KVX_X11TestDisplay.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "host/lib/x11/KVX_HostX11.h"

namespace kvx::test {

bool RequireX11Display() {
  static TXvfbServer Server;
  if (!Server.Running()) {
    try {
      Server.Start();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "no X display: %s\n", e.what());
      return false;
    }
  }
  return X11DisplayReachable();
}

TScopedX11Resources::TScopedX11Resources(const std::string& Resources) : FHadDisplay(X11DisplayReachable()) {
  if (!FHadDisplay) return;
  // The window is the client that keeps the server from resetting and forgetting the resources.
  FKeeper = std::make_unique<THostWindow>(1, 1, "resources");
  X11RootResources(FOld);
  SetX11RootResources(Resources);
}

TScopedX11Resources::~TScopedX11Resources() {
  if (FHadDisplay) SetX11RootResources(FOld);
}

}  // namespace kvx::test
