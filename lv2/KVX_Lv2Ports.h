// How the effect's parameters appear as LV2 control ports: one port per parameter, in the
// parameter table's order, with a lowercase symbol, a range in the units a host shows, and the
// conversion of a port value into the value the effect counts. Everything is read from the
// effect's own parameter table; only the presentation that LV2 adds (units, enumerations, the
// host's enable switch) is decided here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvx {

// The plug-in's URI. Written once and frozen: saved sessions find the plug-in under it, so it is
// never derived from anything that may change (the web-address setting included).
inline constexpr const char* CLv2PluginUri = "https://www.kvx.example/plugins/ub37t#overdrive";
// The name of the binary inside the bundle, and of the description file beside it.
inline constexpr const char* CLv2BinaryName = "ub37t.so";
inline constexpr const char* CLv2DescriptionName = "ub37t.ttl";
// The pedal window as the plug-in's user interface: frozen like the plug-in's URI (hosts store
// the UI they showed), in a binary of its own that the DSP binary never loads.
inline constexpr const char* CLv2UiUri = "https://www.kvx.example/plugins/ub37t#pedal";
inline constexpr const char* CLv2UiBinaryName = "ub37t_ui.so";

// What a control port is to a host.
enum TLv2PortKind : uint8_t {
  lpkPlain,        // a number in the effect's own units (Drive, Level: percent; Tone: dB)
  lpkTenths,       // decibels the effect counts in tenths: the port shows real decibels
  lpkEnumeration,  // an integer that takes one of a few labelled values
  lpkToggle,       // 0 or 1 with the effect's own meaning
  lpkEnabled       // the host's enable switch: 1 = effect on, the effect's Bypass inverted
};

struct TLv2ScalePoint {
  float Value;
  std::string Label;
};

struct TLv2ControlPort {
  int32_t Parameter = 0;         // index in the effect's parameter table (= the port's index)
  std::string Name;              // the parameter's name ("Drive"); "Enabled" for the switch
  std::string Symbol;            // lowercase, unique ("drive", "enabled")
  TLv2PortKind Kind = lpkPlain;
  std::string Unit;              // the units extension's unit ("pc", "db"), empty for none
  std::string Comment;           // shown by hosts as the port's description; may be empty
  float Minimum = 0, Maximum = 1, Default = 0;  // in port units
  float EffectMinimum = 0, EffectMaximum = 1;   // the effect's range, in its own units
  std::vector<TLv2ScalePoint> ScalePoints;
};

// The ten control ports; the audio ports follow them.
const std::vector<TLv2ControlPort>& Lv2ControlPorts();

inline constexpr uint32_t CLv2ControlPortCount = 10;
inline constexpr uint32_t CLv2AudioInLeft = CLv2ControlPortCount;
inline constexpr uint32_t CLv2AudioInRight = CLv2ControlPortCount + 1;
inline constexpr uint32_t CLv2AudioOutLeft = CLv2ControlPortCount + 2;
inline constexpr uint32_t CLv2AudioOutRight = CLv2ControlPortCount + 3;
inline constexpr uint32_t CLv2PortCount = CLv2ControlPortCount + 4;

// The effect's value for a port value (NaN stays NaN; the effect ignores it).
float Lv2EffectValue(const TLv2ControlPort& Port, float PortValue);
// The port value for a value the effect counts (the inverse of Lv2EffectValue): what the pedal
// window writes when one of its controls moved.
float Lv2PortValue(const TLv2ControlPort& Port, float EffectValue);
// The host value 0..1 of the effect record for a port value: the effect's value placed linearly
// in its range, as a VST 2.4 host computes it for a displayed number.
float Lv2HostValue(const TLv2ControlPort& Port, float PortValue);

}  // namespace kvx
