// The plug-in as a host loads it: the overdrive module together with its editor window. This is
// the one place that knows both; the effect and the editor know nothing of each other beyond the
// module's editor link.
#pragma once

#include <memory>

#include "editor/GUI.h"
#include "effect/Process.h"
#include "platform/KVX_System.h"

namespace kvx {

// Constructs the complete plug-in module (the module class InstantiateModule takes).
inline std::unique_ptr<TBasicVSTModule> Ub37tModuleClass() {
  // A build whose window system has no native backend declares no editor, so that no host
  // offers one that cannot open.
  auto Module = std::make_unique<TProcessModule>(NativeEditorAvailable() ? &TWndGUI::Create : nullptr);
  // Hosts that size their window before opening the editor see the whole face, at the scale
  // the window will be built at.
  Module->OnEditGetSize = [](TBasicVSTModule* Sender, int16_t& Width, int16_t& Height) {
    const auto* Custom = static_cast<const TCustomVSTModule*>(Sender);
    const TPoint Size = TWndGUI::ClientSizeAt(Custom->EditorScale());
    Width = static_cast<int16_t>(Size.X);
    Height = static_cast<int16_t>(Size.Y);
  };
  // The editor draws itself at the host's factor, and at the desktop's density when the host
  // gives none.
  Module->SetEditorScalable(NativeEditorAvailable());
  Module->OnSystemScale = [](TBasicVSTModule*, TNativeWindowHandle Parent) { return SystemScaleFactor(Parent); };
  return Module;
}

}  // namespace kvx
