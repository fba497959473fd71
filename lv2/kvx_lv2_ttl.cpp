// Writes the bundle's description: manifest.ttl and the plug-in's own file, from the effect's
// parameter table (through Lv2ControlPorts) and its configuration (name, vendor, version).
//   kvx_lv2_ttl BUNDLE_DIR
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "effect/Process.h"
#include "lv2/KVX_Lv2Ports.h"

using namespace kvx;

namespace {

// A decimal literal (Turtle reads "1" as an integer, "1.0" as a decimal).
std::string Number(float Value) {
  // Prints with %.9g, which is enough digits for a float to read back unchanged, and appends ".0"
  // when the text has neither a point nor an exponent; for example 1 prints as "1" and becomes
  // "1.0", while 0.5 and 1e+10 stay as they are.
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(Value));
  std::string s = text;
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

// Puts a backslash before every double quote and backslash and wraps the result in quotes, so a"b
// becomes "a\"b"; no other character is changed.
std::string Quoted(const std::string& Text) {
  std::string s = "\"";
  for (const char c : Text) {
    if (c == '"' || c == '\\') s += '\\';
    s += c;
  }
  return s + "\"";
}

// The prefixes of the plug-in's own file; the manifest declares its own shorter set.
const char* const CPrefixes =
    "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n\n";

// Names the plug-in with its binary and the UI with its binary, and both point through
// rdfs:seeAlso to the description file that holds their details.
std::string Manifest() {
  std::ostringstream s;
  s << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
    << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    << "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .\n\n"
    << "<" << CLv2PluginUri << ">\n"
    << "    a lv2:Plugin ;\n"
    << "    lv2:binary <" << CLv2BinaryName << "> ;\n"
    << "    rdfs:seeAlso <" << CLv2DescriptionName << "> .\n\n"
    << "<" << CLv2UiUri << ">\n"
    << "    a ui:X11UI ;\n"
    << "    ui:binary <" << CLv2UiBinaryName << "> ;\n"
    << "    rdfs:seeAlso <" << CLv2DescriptionName << "> .\n";
  return s.str();
}

// The port's lv2:index is the parameter number itself. Each later property starts with " ;\n", so
// the last statement needs no trailing separator; the block then closes with " ." when it is the
// last port and with " ," otherwise.
void ControlPort(std::ostringstream& s, const TLv2ControlPort& p, bool Last) {
  s << "    [\n"
    << "        a lv2:InputPort , lv2:ControlPort ;\n"
    << "        lv2:index " << p.Parameter << " ;\n"
    << "        lv2:symbol " << Quoted(p.Symbol) << " ;\n"
    << "        lv2:name " << Quoted(p.Name) << " ;\n";
  if (!p.Comment.empty()) s << "        rdfs:comment " << Quoted(p.Comment) << " ;\n";
  s << "        lv2:default " << Number(p.Default) << " ;\n"
    << "        lv2:minimum " << Number(p.Minimum) << " ;\n"
    << "        lv2:maximum " << Number(p.Maximum);
  // Plain and tenths ports get no port properties here; they differ only in the numbers the port
  // table holds.
  switch (p.Kind) {
    case lpkPlain:
    case lpkTenths: break;
    case lpkEnumeration:
      s << " ;\n        lv2:portProperty lv2:integer , lv2:enumeration";
      for (const TLv2ScalePoint& point : p.ScalePoints)
        s << " ;\n        lv2:scalePoint [ rdfs:label " << Quoted(point.Label) << " ; rdf:value "
          << Number(point.Value) << " ]";
      break;
    case lpkToggle: s << " ;\n        lv2:portProperty lv2:integer , lv2:toggled"; break;
    case lpkEnabled:
      s << " ;\n        lv2:portProperty lv2:integer , lv2:toggled ;\n"
        << "        lv2:designation lv2:enabled";
      break;
  }
  // The unit is written as the suffix of the units: prefix, for example units:db when the port's
  // Unit is "db".
  if (!p.Unit.empty()) s << " ;\n        units:unit units:" << p.Unit;
  s << "\n    ]" << (Last ? " .\n" : " ,\n");
}

// Ports are written in the order they are called, not sorted by Index; the host reads the index
// from each block.
void AudioPort(std::ostringstream& s, uint32_t Index, bool Input, const char* Symbol, const char* Name,
               bool Last) {
  s << "    [\n"
    << "        a lv2:AudioPort , " << (Input ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
    << "        lv2:index " << Index << " ;\n"
    << "        lv2:symbol " << Quoted(Symbol) << " ;\n"
    << "        lv2:name " << Quoted(Name) << "\n"
    << "    ]" << (Last ? " .\n" : " ,\n");
}

// A missing effect name or vendor is written as an empty string, and a missing minor version as 0.
std::string Description() {
  const TVSTModuleConfiguration& c = ProcessModuleConfiguration();
  std::ostringstream s;
  s << CPrefixes << "<" << CLv2PluginUri << ">\n"
    << "    a lv2:Plugin , lv2:DistortionPlugin , doap:Project ;\n"
    << "    doap:name " << Quoted(c.EffectName.value_or("")) << " ;\n"
    << "    doap:maintainer [ foaf:name " << Quoted(c.VendorName.value_or("")) << " ] ;\n"
    << "    lv2:minorVersion " << c.VersionMinor.value_or(0) << " ;\n"
    << "    lv2:microVersion 0 ;\n"
    << "    lv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options ;\n"
    << "    opts:supportedOption bufsz:maxBlockLength ;\n"
    << "    ui:ui <" << CLv2UiUri << "> ;\n"
    << "    lv2:port\n";
  // No control port is marked last, because the audio ports follow; only the final audio port
  // closes the lv2:port list with " .".
  for (const TLv2ControlPort& p : Lv2ControlPorts()) ControlPort(s, p, false);
  AudioPort(s, CLv2AudioInLeft, true, "in_l", "In L", false);
  AudioPort(s, CLv2AudioInRight, true, "in_r", "In R", false);
  AudioPort(s, CLv2AudioOutLeft, false, "out_l", "Out L", false);
  AudioPort(s, CLv2AudioOutRight, false, "out_r", "Out R", true);
  // The pedal window: embedded in the host's window and pumped by its idle calls, so both are
  // required; it tells its size and gestures when the host listens, and follows the host's scale.
  s << "\n<" << CLv2UiUri << ">\n"
    << "    a ui:X11UI ;\n"
    << "    lv2:requiredFeature ui:parent , ui:idleInterface ;\n"
    << "    lv2:optionalFeature ui:resize , ui:touch , ui:noUserResize , urid:map , opts:options ;\n"
    << "    lv2:extensionData ui:idleInterface , opts:interface ;\n"
    << "    opts:supportedOption ui:scaleFactor .\n";
  return s.str();
}

// The stream is truncated, and its state is checked only after close, so a failed open, a failed
// write and a failed final flush all give the same message and a false result.
bool WriteFile(const std::string& Path, const std::string& Text) {
  std::ofstream f(Path, std::ios::binary | std::ios::trunc);
  f << Text;
  f.close();
  if (!f) std::fprintf(stderr, "kvx_lv2_ttl: cannot write %s\n", Path.c_str());
  return static_cast<bool>(f);
}

}  // namespace

// Exits with 2 on a wrong argument count and with 1 on a write failure or an exception. The &&
// writes the description only after the manifest has been written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: kvx_lv2_ttl BUNDLE_DIR\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  try {
    return WriteFile(dir + "/manifest.ttl", Manifest()) &&
                   WriteFile(dir + "/" + CLv2DescriptionName, Description())
               ? 0
               : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvx_lv2_ttl: %s\n", e.what());
    return 1;
  }
}
