// The pedal window as the LV2 plug-in's user interface.
//
// An LV2 host need not give its UI the DSP instance, and many do not: the UI builds the same
// pedal window the VST 2.4 plug-in shows over an overdrive module of its own, which is never
// switched on and processes no audio. The window's controls therefore talk to a real effect
// module, as they require, and the module is a mirror of the host's ports:
// - a port value the host sends (port_event) reaches the module as a host parameter change
//   through its effect record, so the window's controls follow and nothing is told back;
// - a control moved in the window changes the module, which tells its host (this class) with
//   amAutomate: the new value goes to the host's write function in the port's own units, and
//   the amBeginEdit / amEndEdit around it become ui:touch calls when the host offers them.
//
// The window lives in the host's ui:parent window and is pumped at every idle call; its size
// goes to the host's ui:resize. Everything here runs on the host's UI thread.
#pragma once

#include <cstdint>

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "lv2/KVX_Lv2Ports.h"
#include "plugin/KVX_VSTEffect.h"

namespace kvx {

// The URIDs the UI reads options with (0 without the host's urid:map).
struct TLv2UiUrids {
  LV2_URID ScaleFactor = 0, Float = 0, Double = 0;
};

class TLv2Ui {
 public:
  TLv2Ui(LV2UI_Write_Function WriteFunction, LV2UI_Controller Controller, const LV2_Feature* const* Features);
  ~TLv2Ui();
  TLv2Ui(const TLv2Ui&) = delete;
  TLv2Ui& operator=(const TLv2Ui&) = delete;

  // Whether the window is open in the host's window.
  bool Valid() const { return FWidget != 0; }
  // The editor's own X11 window, the widget the host is given.
  uintptr_t Widget() const { return FWidget; }
  // The editor's size as the host is told it.
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  // A new factor from the host: the window takes the nearest of its scales and the host hears
  // the new size.
  void SetHostScale(float Factor);
  // The options interface's set: ui:scaleFactor is the one option read.
  uint32_t SetOptions(const LV2_Options_Option* Options);

  void PortEvent(uint32_t Port, uint32_t BufferSize, uint32_t Format, const void* Buffer);
  // One idle call: the window's input, timers and repaints.
  int Idle();

 private:
  intptr_t Dispatch(int32_t Opcode, int32_t Index = 0, intptr_t Value = 0, void* Ptr = nullptr, float Opt = 0.0f);
  static intptr_t HostCallback(PVSTEffect Effect, int32_t Opcode, int32_t Index, intptr_t Value, void* Ptr,
                               float Opt);
  void Automate(int32_t Index);
  void Touch(int32_t Index, bool Grabbed);
  // Asks the module for its editor's size and tells the host when it changed.
  void ReportSize();

  LV2UI_Write_Function FWrite = nullptr;
  LV2UI_Controller FController = nullptr;
  const LV2UI_Resize* FResize = nullptr;
  const LV2UI_Touch* FTouch = nullptr;
  TLv2UiUrids FUrids;
  PVSTEffect FEffect = nullptr;
  uintptr_t FWidget = 0;
  int32_t FWidth = 0, FHeight = 0;
  // A host's port_event is being mirrored: the module's answer is the host's own value, which
  // goes nowhere.
  bool FMirroring = false;
};

// The UI's descriptor (the one lv2ui_descriptor hands out at index 0).
const LV2UI_Descriptor* Lv2UiDescriptor();

}  // namespace kvx
