/*
 * Implements the recording host, a host callback that only answers amVersion, and the plug-in
 * library loader. Live TTestHost objects form a stack through GCurrentHost and FPrevious, so the
 * static Callback always reaches the newest one. Callback first records the call under FMutex,
 * then answers from the host's public fields. TPluginLibrary looks up both entry symbols once at
 * load, and Close clears them with the handle.
 */
#include "support/KVX_TestHost.h"

#include <cstdlib>
#include <cstring>

#include "host/lib/KVX_HostSystem.h"

namespace kvx::test {

namespace {
// The newest live host, or null when there is none; with null, Callback records nothing and
// answers 0.
TTestHost* GCurrentHost = nullptr;
}

// Pushes this host; hosts must be destroyed in the reverse order of their creation, or the
// destructor restores a host that no longer exists.
TTestHost::TTestHost() : FPrevious(GCurrentHost) { GCurrentHost = this; }
TTestHost::~TTestHost() { GCurrentHost = FPrevious; }

intptr_t TTestHost::Callback(PVSTEffect, int32_t Opcode, int32_t Index, intptr_t Value, void* ptr,
                             float opt) {
  TTestHost* Host = GCurrentHost;
  if (Host == nullptr) return 0;
  {
    // The lock covers only the recording, so Calls, Count and Clear can run on another thread
    // while the plug-in calls back; the answers below read fields without it.
    std::lock_guard<std::mutex> Lock(Host->FMutex);
    Host->FCalls.push_back({Opcode, Index, Value, opt});
  }
  switch (Opcode) {
    case amVersion:
      return Host->VersionAnswer;
    case amGetProductString:
      if (ptr == nullptr) return 0;
      // All CHostStringSize bytes become 'x' with no terminator, to test how the plug-in treats an
      // unterminated answer.
      if (Host->OverfillProduct) {
        std::memset(ptr, 'x', CHostStringSize);
        return 1;
      }
      if (Host->ProductString.empty()) return 0;
      // At most CHostStringSize - 1 bytes are copied, so the buffer's last byte is never written
      // here.
      std::strncpy(static_cast<char*>(ptr), Host->ProductString.c_str(), CHostStringSize - 1);
      return 1;
    case amGetSampleRate:
      return Host->SampleRateAnswer;
    case amGetBlockSize:
      return Host->BlockSizeAnswer;
    case amCanDo:
      return ptr != nullptr && std::strcmp(static_cast<const char*>(ptr), "sizeWindow") == 0 ? Host->SizeWindowCanDo : 0;
    case amSizeWindow:
      return Host->SizeWindowAnswer;
    case amWantMidi:
    case amIOChanged:
    case amUpdateDisplay:
      return 1;
    default:
      return 0;
  }
}

std::vector<THostCall> TTestHost::Calls() const {
  std::lock_guard<std::mutex> Lock(FMutex);
  return FCalls;
}

int TTestHost::Count(int32_t Opcode) const {
  std::lock_guard<std::mutex> Lock(FMutex);
  int n = 0;
  for (const THostCall& c : FCalls) n += c.Opcode == Opcode ? 1 : 0;
  return n;
}

void TTestHost::Clear() {
  std::lock_guard<std::mutex> Lock(FMutex);
  FCalls.clear();
}

intptr_t QuietHostCallback(PVSTEffect, int32_t Opcode, int32_t, intptr_t, void*, float) {
  return Opcode == amVersion ? 2400 : 0;
}

TPluginLibrary::TPluginLibrary(const std::string& Path) {
  FHandle = LoadPluginLibrary(Path, FError);
  if (FHandle == nullptr) return;
  // If either symbol is missing its pointer stays null; if loading failed, neither lookup runs.
  FEntry = reinterpret_cast<TEntry>(PluginLibrarySymbol(FHandle, "VSTPluginMain"));
  FMain = reinterpret_cast<TEntry>(PluginLibrarySymbol(FHandle, "main"));
}

TPluginLibrary::~TPluginLibrary() { Close(); }

void* TPluginLibrary::Symbol(const char* Name) const {
  return FHandle != nullptr ? PluginLibrarySymbol(FHandle, Name) : nullptr;
}

void TPluginLibrary::Close() {
  // Nulling the handle makes a second Close, and the destructor after it, do nothing.
  if (FHandle != nullptr) UnloadPluginLibrary(FHandle);
  FHandle = nullptr;
  FEntry = nullptr;
  FMain = nullptr;
}

}  // namespace kvx::test
