/*
 * Builds the control-port table once from the effect's parameter table and converts values between
 * port units, the effect's own units and the record's 0..1 host values. MakePorts copies each
 * parameter's name, range and default, then picks the port's kind from its units text, or from its
 * index for Bypass and Mode. Lv2EffectValue and Lv2PortValue undo each other kind by kind.
 * Lv2HostValue places the effect's value linearly within the parameter's range.
 */
#include "lv2/KVX_Lv2Ports.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "effect/Process.h"

namespace kvx {

// Port i is parameter i. ConnectPort and ApplyControls rely on the two counts being equal.
static_assert(CLv2ControlPortCount == opCount, "one control port per parameter");

namespace {

std::string Lowercase(const std::string& Text) {
  std::string s;
  // Each non-alphanumeric character becomes an underscore, so "Low Cut" gives "low_cut".
  for (const char c : Text)
    s += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : '_';
  return s;
}

// "1x/8x/16x": one scale point per alternative, valued by its leading number.
std::vector<TLv2ScalePoint> FactorScalePoints(const std::string& Units) {
  std::vector<TLv2ScalePoint> points;
  size_t start = 0;
  // The last alternative runs to the end of the text, then start passes the size and the loop
  // ends. "1x/8x/16x" yields 1, 8 and 16, each labelled as written.
  while (start <= Units.size()) {
    size_t end = Units.find('/', start);
    if (end == std::string::npos) end = Units.size();
    const std::string label = Units.substr(start, end - start);
    // std::stof reads only the leading number, so "16x" is valued 16.
    points.push_back({std::stof(label), label});
    start = end + 1;
  }
  return points;
}

bool IsFactorList(const std::string& Units) {
  return !Units.empty() && std::isdigit(static_cast<unsigned char>(Units[0])) &&
         Units.find('/') != std::string::npos;
}

std::vector<TLv2ControlPort> MakePorts() {
  const TVSTModuleConfiguration& c = ProcessModuleConfiguration();
  std::vector<TLv2ControlPort> ports;
  for (size_t i = 0; i < c.ParameterProperties.size(); ++i) {
    const TVSTParameterConfiguration& p = c.ParameterProperties[i];
    TLv2ControlPort port;
    port.Parameter = static_cast<int32_t>(i);
    port.Name = p.DisplayName.value_or("");
    port.Symbol = Lowercase(port.Name);
    port.EffectMinimum = p.Min.value_or(0.0f);
    port.EffectMaximum = p.Max.value_or(1.0f);
    // The port range starts equal to the effect's; only a tenths port rescales it below.
    port.Minimum = port.EffectMinimum;
    port.Maximum = port.EffectMaximum;
    port.Default = TProcessModule::CDefaultValues[i];
    const std::string units = p.Units.value_or("");
    if (units == "%") {
      port.Unit = "pc";
    } else if (units == "dB") {
      // The knob's scale, not the filter's: the peak filter's gain is scaled asymmetrically.
      port.Unit = "db";
      port.Comment = "Nominal decibels: the peak filter's gain runs from -13.35 dB to +11.42 dB";
    } else if (units == "dB *0,1") {
      port.Kind = lpkTenths;
      port.Unit = "db";
      // The range and default all shrink by ten. An effect range of 0..200 tenths becomes a port
      // range of 0..20 dB.
      port.Minimum /= 10;
      port.Maximum /= 10;
      port.Default /= 10;
    } else if (IsFactorList(units)) {
      port.Kind = lpkEnumeration;
      port.ScalePoints = FactorScalePoints(units);
    } else if (port.Parameter == opBypass) {
      // Hosts have a bypass button of their own: it drives this port when the port is their
      // enable switch, so the port says "on", the inverse of the effect's Bypass.
      port.Kind = lpkEnabled;
      port.Name = "Enabled";
      port.Symbol = "enabled";
      // The default is inverted, so a Bypass default of 0 becomes an Enabled default of 1.
      port.Default = port.Default > 0.5f ? 0.0f : 1.0f;
    } else if (port.Parameter == opMode) {
      // Two voicings, not an on and an off: hosts show their names.
      port.Kind = lpkEnumeration;
      port.ScalePoints = {{0.0f, "I"}, {1.0f, "II"}};
    } else {
      port.Kind = lpkToggle;
    }
    ports.push_back(std::move(port));
  }
  return ports;
}

}  // namespace

const std::vector<TLv2ControlPort>& Lv2ControlPorts() {
  // A function-local static is built on the first call, and the language makes that initialisation
  // happen once even across threads.
  static const std::vector<TLv2ControlPort> Ports = MakePorts();
  return Ports;
}

float Lv2EffectValue(const TLv2ControlPort& Port, float PortValue) {
  if (std::isnan(PortValue)) return PortValue;
  switch (Port.Kind) {
    // The conversion runs in double, then rounds once to float.
    case lpkTenths: return static_cast<float>(static_cast<double>(PortValue) * 10);
    case lpkToggle: return PortValue > 0.5f ? 1.0f : 0.0f;
    case lpkEnabled: return PortValue > 0.5f ? 0.0f : 1.0f;
    // std::nearbyint follows the current rounding mode. Under the default mode, 1.4 gives 1 and
    // 0.5 gives 0.
    case lpkEnumeration: return static_cast<float>(std::nearbyint(static_cast<double>(PortValue)));
    case lpkPlain: break;
  }
  return PortValue;
}

float Lv2PortValue(const TLv2ControlPort& Port, float EffectValue) {
  if (std::isnan(EffectValue)) return EffectValue;
  switch (Port.Kind) {
    case lpkTenths: return static_cast<float>(static_cast<double>(EffectValue) / 10);
    case lpkToggle: return EffectValue > 0.5f ? 1.0f : 0.0f;
    case lpkEnabled: return EffectValue > 0.5f ? 0.0f : 1.0f;
    case lpkEnumeration: return static_cast<float>(std::nearbyint(static_cast<double>(EffectValue)));
    case lpkPlain: break;
  }
  return EffectValue;
}

float Lv2HostValue(const TLv2ControlPort& Port, float PortValue) {
  const float v = Lv2EffectValue(Port, PortValue);
  if (std::isnan(v)) return v;
  const double range = static_cast<double>(Port.EffectMaximum) - Port.EffectMinimum;
  // An empty or inverted effect range answers 0 rather than dividing by zero.
  if (!(range > 0)) return 0.0f;
  // A tenths port at 3 dB with an effect range of -120..120 gives (30 + 120) / 240 = 0.625. Values
  // outside the range clamp to 0 or 1.
  const double x = (static_cast<double>(v) - Port.EffectMinimum) / range;
  return static_cast<float>(std::clamp(x, 0.0, 1.0));
}

}  // namespace kvx
