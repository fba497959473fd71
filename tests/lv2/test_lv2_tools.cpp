// The built bundle through Debian's LV2 tools: lv2_validate accepts it without a word, lv2info
// and sordi read the effect's parameter table back from it (order, names, symbols, ranges,
// defaults, units), and lv2apply renders, frame by frame, exactly what vsthost renders through
// the VST 2.4 plug-in with all ten values set in index order. The tools cannot load a
// sanitizer-built binary: these checks run in the plain build only.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "effect/Process.h"
#include "lv2/KVX_Lv2Ports.h"
#include "support/KVX_ChildProcess.h"
#include "support/KVX_TestHost.h"

using namespace kvx;
using kvx::test::RunChild;
using kvx::test::SplitLines;
namespace fs = std::filesystem;

namespace {

#ifndef KVX_LV2_EXTERNAL_TOOLS
#define KVX_LV2_EXTERNAL_TOOLS 0
#endif

const std::string CBundle = KVX_LV2_BUNDLE;
const std::string CWork = KVX_BUILD_DIR "/tests/lv2-tools";

std::string Tool(const char* Name) {
  const std::string path = std::string("/usr/bin/") + Name;
  return fs::exists(path) ? path : std::string();
}

class Lv2Tools : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!KVX_LV2_EXTERNAL_TOOLS) GTEST_SKIP() << "the LV2 tools cannot load a sanitizer build; run in the plain build";
    for (const char* t : {"lv2_validate", "lv2info", "lv2apply", "sordi"})
      ASSERT_FALSE(Tool(t).empty()) << t << " is missing: tools/deps.sh installs lv2-dev, lilv-utils and sordi";
    // lilv finds bundles in the folders of LV2_PATH: one that holds only ours, and Debian's
    // LV2 vocabulary bundles (which name the plug-in classes).
    fs::create_directories(CWork + "/path");
    const fs::path link = CWork + "/path/ub37t.lv2";
    std::error_code ec;
    fs::remove(link, ec);
    fs::create_directory_symlink(CBundle, link);
    FEnv = std::make_unique<test::TScopedEnv>("LV2_PATH", (CWork + "/path:/usr/lib/lv2").c_str());
  }
  std::unique_ptr<test::TScopedEnv> FEnv;
};

TEST_F(Lv2Tools, ValidatesWithoutErrorOrWarning) {
  const auto r = RunChild({Tool("lv2_validate"), CBundle + "/manifest.ttl", CBundle + "/ub37t.ttl"});
  const std::string all = r.Stdout + r.Stderr;
  EXPECT_EQ(r.ExitCode, 0) << all;
  EXPECT_NE(all.find("Found 0 errors"), std::string::npos) << all;
  for (const std::string& line : SplitLines(all)) {
    EXPECT_EQ(line.find("warning"), std::string::npos) << line;
    EXPECT_EQ(line.find("error:"), std::string::npos) << line;
  }
}

// The ports as lv2info reports them, by index: each field ("Symbol", "Type", "Properties",
// "Scale Points", ...) with its lines, continuation lines included.
struct TInfoPort {
  std::map<std::string, std::vector<std::string>> Fields;
  std::string Field(const std::string& Name) const {
    const auto it = Fields.find(Name);
    return it == Fields.end() || it->second.empty() ? std::string() : it->second[0];
  }
  std::vector<std::string> Lines(const std::string& Name) const {
    const auto it = Fields.find(Name);
    return it == Fields.end() ? std::vector<std::string>() : it->second;
  }
};

std::map<int, TInfoPort> ReadInfo(const std::string& Text) {
  std::map<int, TInfoPort> ports;
  TInfoPort* port = nullptr;
  std::string last;
  for (const std::string& raw : SplitLines(Text)) {
    const size_t start = raw.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    const std::string line = raw.substr(start);
    int index = 0;
    if (std::sscanf(line.c_str(), "Port %d:", &index) == 1) {
      port = &ports[index];
      continue;
    }
    if (!port) continue;
    const size_t colon = line.find(':');
    // "Name: value" starts a field; a URI or a scale point continues the last one.
    if (colon != std::string::npos && line.find("http") != 0 && line.find('"') == std::string::npos) {
      last = line.substr(0, colon);
      const size_t v = line.find_first_not_of(" \t", colon + 1);
      auto& lines = port->Fields[last];
      if (v != std::string::npos) lines.push_back(line.substr(v));
    } else {
      port->Fields[last].push_back(line);
    }
  }
  return ports;
}

bool Has(const std::vector<std::string>& List, const std::string& Item) {
  return std::find(List.begin(), List.end(), Item) != List.end();
}

// Compared with the effect's table itself, not with the port list built from it: what a host
// reads must be the table's order, names, ranges and defaults, with decibel tenths shown as
// decibels and Bypass as the host's enable switch.
TEST_F(Lv2Tools, Lv2infoReadsTheParameterTable) {
  const auto r = RunChild({Tool("lv2info"), CLv2PluginUri});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
  EXPECT_NE(r.Stdout.find("Name:              KVX ub37t v0.7"), std::string::npos) << r.Stdout;
  EXPECT_NE(r.Stdout.find("Class:             Distortion Plugin"), std::string::npos) << r.Stdout;
  EXPECT_NE(r.Stdout.find("http://lv2plug.in/ns/lv2core#hardRTCapable"), std::string::npos);
  const auto ports = ReadInfo(r.Stdout);
  ASSERT_EQ(ports.size(), 14u) << r.Stdout;

  const auto& table = ProcessModuleConfiguration().ParameterProperties;
  ASSERT_EQ(table.size(), 10u);
  const char* const symbols[] = {"drive", "tone", "level", "enabled", "stereo", "symmetric",
                                 "oversampling", "mode", "input", "output"};
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(symbols[i]);
    const TInfoPort& p = ports.at(i);
    const std::string units = table[i].Units.value_or("");
    const double scale = units == "dB *0,1" ? 0.1 : 1.0;
    double min = table[i].Min.value_or(0) * scale, max = table[i].Max.value_or(0) * scale;
    double def = TProcessModule::CDefaultValues[static_cast<size_t>(i)] * scale;
    const bool enable = i == opBypass;
    if (enable) def = 1 - def;
    EXPECT_TRUE(Has(p.Lines("Type"), "http://lv2plug.in/ns/lv2core#ControlPort"));
    EXPECT_EQ(p.Field("Symbol"), symbols[i]);
    EXPECT_EQ(p.Field("Name"), enable ? "Enabled" : table[i].DisplayName.value());
    EXPECT_DOUBLE_EQ(std::stod(p.Field("Minimum")), min);
    EXPECT_DOUBLE_EQ(std::stod(p.Field("Maximum")), max);
    EXPECT_DOUBLE_EQ(std::stod(p.Field("Default")), def);
    if (enable) {
      EXPECT_EQ(p.Field("Designation"), "http://lv2plug.in/ns/lv2core#enabled");
      EXPECT_TRUE(Has(p.Lines("Properties"), "http://lv2plug.in/ns/lv2core#toggled"));
    }
  }
  // Oversampling and Mode are integer enumerations with labelled values.
  for (const int i : {opOversampling, opMode}) {
    EXPECT_TRUE(Has(ports.at(i).Lines("Properties"), "http://lv2plug.in/ns/lv2core#enumeration"));
    EXPECT_TRUE(Has(ports.at(i).Lines("Properties"), "http://lv2plug.in/ns/lv2core#integer"));
  }
  EXPECT_TRUE(Has(ports.at(opOversampling).Lines("Scale Points"), "1.0 = \"1x\""));
  EXPECT_TRUE(Has(ports.at(opOversampling).Lines("Scale Points"), "8.0 = \"8x\""));
  EXPECT_TRUE(Has(ports.at(opOversampling).Lines("Scale Points"), "16.0 = \"16x\""));
  EXPECT_TRUE(Has(ports.at(opMode).Lines("Scale Points"), "0.0 = \"I\""));
  EXPECT_TRUE(Has(ports.at(opMode).Lines("Scale Points"), "1.0 = \"II\""));
  const char* const audio[] = {"in_l", "in_r", "out_l", "out_r"};
  for (int i = 10; i < 14; ++i) {
    EXPECT_TRUE(Has(ports.at(i).Lines("Type"), "http://lv2plug.in/ns/lv2core#AudioPort"));
    EXPECT_EQ(ports.at(i).Field("Symbol"), audio[i - 10]);
  }
}

// lv2info does not print units: sordi reads them from the description as triples.
TEST_F(Lv2Tools, UnitsAreTheTables) {
  const auto r = RunChild({Tool("sordi"), "-o", "ntriples", "file://" + CBundle + "/ub37t.ttl"});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
  std::map<std::string, int> indexOf;
  std::map<std::string, std::string> unitOf;
  for (const std::string& line : SplitLines(r.Stdout)) {
    std::istringstream s(line);
    std::string subject, predicate, object;
    s >> subject >> predicate >> object;
    if (predicate == "<http://lv2plug.in/ns/lv2core#index>") indexOf[subject] = std::stoi(object.substr(1));
    if (predicate == "<http://lv2plug.in/ns/extensions/units#unit>") unitOf[subject] = object;
  }
  std::map<int, std::string> units;
  for (const auto& [node, unit] : unitOf) units[indexOf.at(node)] = unit;
  const std::string pc = "<http://lv2plug.in/ns/extensions/units#pc>";
  const std::string db = "<http://lv2plug.in/ns/extensions/units#db>";
  const std::map<int, std::string> expected = {{opDrive, pc}, {opTone, db}, {opLevel, pc}, {opInput, db}, {opOutput, db}};
  EXPECT_EQ(units, expected);
}

// ---- lv2apply against vsthost ------------------------------------------------------------

// Two seconds of a stereo signal with a loud attack, different on both sides.
void WriteInput(const std::string& Path) {
  const int rate = 44100, frames = 2 * rate;
  std::vector<float> data(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double env = std::exp(-2 * t);
    data[2 * i] = static_cast<float>(env * (0.7 * std::sin(2 * M_PI * 110 * t) + 0.2 * std::sin(2 * M_PI * 330 * t)));
    data[2 * i + 1] = static_cast<float>(env * (0.5 * std::sin(2 * M_PI * 82.41 * t) + 0.3 * std::sin(2 * M_PI * 247 * t)));
  }
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(Path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  sf_writef_float(f, data.data(), frames);
  sf_close(f);
}

std::vector<float> ReadSamples(const std::string& Path, int& Channels) {
  SF_INFO info{};
  SNDFILE* f = sf_open(Path.c_str(), SFM_READ, &info);
  if (!f) return {};
  std::vector<float> data(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  sf_readf_float(f, data.data(), info.frames);
  sf_close(f);
  Channels = info.channels;
  return data;
}

std::string Text(double Value) {
  char s[32];
  std::snprintf(s, sizeof s, "%.9g", Value);
  return s;
}

struct TRenderCase {
  const char* Name;
  std::map<std::string, float> Ports;  // by symbol; the others keep their defaults
};

TEST_F(Lv2Tools, Lv2applyRendersWhatVsthostRenders) {
  fs::create_directories(CWork);
  const std::string input = CWork + "/input.wav";
  WriteInput(input);
  const std::vector<TRenderCase> cases = {
      {"defaults", {}},
      {"drive 80 level 100 1x", {{"drive", 80}, {"level", 100}}},
      {"drive 80 level 100 8x", {{"drive", 80}, {"level", 100}, {"oversampling", 8}}},
      {"drive 80 level 100 16x", {{"drive", 80}, {"level", 100}, {"oversampling", 16}}},
      {"stereo", {{"drive", 60}, {"level", 100}, {"stereo", 1}}},
      {"mode II asymmetric", {{"level", 100}, {"mode", 1}, {"symmetric", 0}}},
      {"tone -15", {{"level", 70}, {"tone", -15}}},
      {"tone +15", {{"level", 70}, {"tone", 15}}},
      {"input +20 dB", {{"level", 100}, {"input", 20}, {"output", -6.8f}}},
      {"off", {{"drive", 80}, {"level", 100}, {"enabled", 0}}},
  };
  const auto& ports = Lv2ControlPorts();
  const auto& table = ProcessModuleConfiguration().ParameterProperties;
  std::vector<float> previous;
  for (const TRenderCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string lv2Out = CWork + "/lv2.wav", vstOut = CWork + "/vst.wav";
    fs::remove(lv2Out);
    fs::remove(vstOut);
    std::vector<std::string> lv2 = {Tool("lv2apply"), "-i", input, "-o", lv2Out};
    std::vector<std::string> vst = {KVX_BUILD_DIR "/vsthost", "render", KVX_BUILD_DIR "/ub37t.so",
                                    "-i", input, "-o", vstOut, "--block", "1", "--precision", "32",
                                    "--tail", "0"};
    // vsthost takes the values the VST 2.4 plug-in displays: tenths of a decibel for Input and
    // Output, Bypass for the enable switch.
    for (size_t i = 0; i < ports.size(); ++i) {
      const auto it = c.Ports.find(ports[i].Symbol);
      const float value = it == c.Ports.end() ? ports[i].Default : it->second;
      if (it != c.Ports.end()) lv2.insert(lv2.end(), {"-c", ports[i].Symbol, Text(value)});
      double shown = value;
      if (table[i].Units == "dB *0,1") shown = std::nearbyint(value * 10.0);
      if (ports[i].Symbol == "enabled") shown = value > 0.5f ? 0 : 1;
      vst.push_back("--set");
      vst.push_back(table[i].DisplayName.value() + "=" + Text(shown));
    }
    lv2.push_back(CLv2PluginUri);
    const auto a = RunChild(lv2);
    ASSERT_EQ(a.ExitCode, 0) << a.Stdout << a.Stderr;
    const auto b = RunChild(vst);
    ASSERT_EQ(b.ExitCode, 0) << b.Stdout << b.Stderr;
    int ca = 0, cb = 0;
    const std::vector<float> x = ReadSamples(lv2Out, ca), y = ReadSamples(vstOut, cb);
    ASSERT_EQ(ca, 2);
    ASSERT_EQ(cb, 2);
    ASSERT_EQ(x.size(), 2u * 2 * 44100);
    ASSERT_EQ(x.size(), y.size());
    size_t differ = 0, first = x.size();
    for (size_t i = 0; i < x.size(); ++i)
      if (std::memcmp(&x[i], &y[i], sizeof(float)) != 0 && differ++ == 0) first = i;
    EXPECT_EQ(differ, 0u) << "first at sample " << first / 2 << " channel " << first % 2 << ": "
                          << x[first] << " vs " << y[first];
    // Each setting renders something of its own.
    EXPECT_NE(x, previous);
    previous = x;
  }
}

}  // namespace
