// vsthost.exe edit and screenshot on our plug-in, as a user runs them under Wine: both faces of
// the pedal with their captions where the oversampled font puts them, and the gestures a
// click sends. Needs a display for Wine's windows (the Windows stage starts an Xvfb).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gui/KVX_GuiFont.h"
#include "gui/KVX_GuiPixelMap.h"
#include "host/lib/KVX_HostPng.h"
#include "support/KVX_ChildProcess.h"

// After the layer's headers: <windows.h> defines the virtual keys they name as macros, and
// TextOut, a name of the font's too.
#include <windows.h>
#undef TextOut

using namespace kvx;
using namespace kvx::test;

namespace {

const std::string CHost = KVX_BUILD_DIR "/vsthost.exe";
const std::string CPlugin = KVX_BUILD_DIR "/ub37t.dll";

TChildResult Host(std::vector<std::string> Args) {
  Args.insert(Args.begin(), CHost);
  return RunChild(Args);
}

struct TShot {
  int32_t Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
  uint32_t At(int32_t X, int32_t Y) const { return Pixels[size_t(Y) * size_t(Width) + size_t(X)]; }
  // The darkest channel: white text stands out from the coloured artwork.
  int White(int32_t X, int32_t Y) const {
    const uint32_t P = At(X, Y);
    return std::min({int(P >> 16 & 255), int(P >> 8 & 255), int(P & 255)});
  }
};

TShot Screenshot(const std::vector<std::string>& Extra) {
  const std::string Out = (std::filesystem::temp_directory_path() / "kvx_vsthost_editor.png").string();
  std::filesystem::remove(Out);
  std::vector<std::string> Args = {"screenshot", CPlugin, "-o", Out, "--set", "Input=35"};
  Args.insert(Args.end(), Extra.begin(), Extra.end());
  const TChildResult r = Host(Args);
  EXPECT_EQ(r.ExitCode, 0) << r.Stdout << r.Stderr;
  TShot Shot;
  if (r.ExitCode == 0) Shot.Pixels = LoadArgbPng(Out, Shot.Width, Shot.Height);
  std::filesystem::remove(Out);
  return Shot;
}

// The share of the caption's solid pixels (coverage 160 and more, drawn by the oversampled font
// as the editor sets it up) that are near-white in the shot, at the best place within Slack
// pixels of (Left, Top).
double CaptionMatch(const TShot& Shot, const std::string& Text, int32_t Height, bool Bold, int32_t Left, int32_t Top,
                    int32_t Slack) {
  TGuiOversampledGDIFont Font;
  TFont Description;
  Description.SetName("Lucida Console");
  Description.SetHeight(Height);
  Description.SetStyle(Bold ? TFontStyles{fsBold} : TFontStyles{});
  Description.SetColor(0xFFFFFF);
  Font.SetFont(Description);
  Font.SetFontOversampling(fo16x);
  const TTextExtent Extent = Font.TextExtent(Text);
  TGuiPixelMapMemory Map;
  Map.SetSize(Extent.cx + 2, Extent.cy + 2);
  Map.Clear(TPixel32{0, 0, 0, 255});
  Font.TextOut(Text, &Map, 0, 0);
  double Best = 0;
  for (int32_t Dy = -Slack; Dy <= Slack; ++Dy)
    for (int32_t Dx = -Slack; Dx <= 3 * Slack; ++Dx) {
      int Solid = 0, Matched = 0;
      for (int32_t Y = 0; Y < Map.Height(); ++Y)
        for (int32_t X = 0; X < Map.Width(); ++X) {
          if (Map.Pixel(X, Y).R < 160) continue;
          const int32_t Sx = Left + Dx + X, Sy = Top + Dy + Y;
          if (Sx < 0 || Sy < 0 || Sx >= Shot.Width || Sy >= Shot.Height) continue;
          ++Solid;
          Matched += Shot.White(Sx, Sy) >= 150;
        }
      if (Solid > 20) Best = std::max(Best, double(Matched) / Solid);
    }
  return Best;
}

}  // namespace

TEST(VsthostEditorWindows, UsageMistakes) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> Cases = {
      {{"screenshot"}, "screenshot needs a PLUGIN"},
      {{"screenshot", CPlugin}, "screenshot needs -o FILE.png"},
      {{"screenshot", CPlugin, "-o", "x.png", "--click", "10"}, "--click takes X,Y"},
      {{"edit", CPlugin, "--seconds"}, "--seconds needs a value"},
      {{"edit", CPlugin, "--frobnicate"}, "edit takes no option '--frobnicate'"},
      {{"edit", CPlugin, "--scale", "3"}, "--scale takes 1, 1.25, 1.5, 1.75 or 2, not '3'"},
      {{"screenshot", CPlugin, "-o", "x.png", "--scale"}, "--scale needs a value"},
  };
  for (const auto& [Args, Message] : Cases) {
    const TChildResult r = Host(Args);
    EXPECT_EQ(r.ExitCode, 2) << Args.back();
    EXPECT_NE(r.Stderr.find(Message), std::string::npos) << r.Stderr;
  }
}

TEST(VsthostEditorWindows, BothFacesWithReadableCaptions) {
  const TShot Front = Screenshot({});
  ASSERT_EQ(Front.Width, 254);
  ASSERT_EQ(Front.Height, 353);
  // The input slider's caption (left-justified; Input counts tenths of a dB) and the maker's
  // line on the front face.
  EXPECT_GT(CaptionMatch(Front, "INPUT LEVEL 3.5dB", -9, false, 8, 327, 2), 0.9);
  EXPECT_GT(CaptionMatch(Front, "by KVX", 14, true, 158, 172, 3), 0.9);

  // The arrow turns the pedal round: another picture, without the front's captions.
  const TShot Back = Screenshot({"--click", "127,303"});
  ASSERT_EQ(Back.Width, 254);
  ASSERT_EQ(Back.Height, 353);
  int Differ = 0;
  for (int32_t Y = 0; Y < 353; ++Y)
    for (int32_t X = 0; X < 254; ++X) Differ += Front.At(X, Y) != Back.At(X, Y);
  EXPECT_GT(Differ, 254 * 353 / 4);
  EXPECT_LT(CaptionMatch(Back, "INPUT LEVEL 3.5dB", -9, false, 8, 327, 2), 0.6);
}

TEST(VsthostEditorWindows, EditPrintsTheGestureOfAClick) {
  // A click on the footswitch, through the system's input: one gesture around the change.
  const TChildResult r = Host({"edit", CPlugin, "--click", "127,248", "--seconds", "0.2"});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
  std::vector<std::string> Told;
  std::string Line;
  for (char c : r.Stdout + "\n") {
    if (c == '\r') continue;
    if (c != '\n') {
      Line += c;
      continue;
    }
    if (Line.rfind("automate", 0) == 0 || Line.rfind("begin", 0) == 0 || Line.rfind("end", 0) == 0) Told.push_back(Line);
    Line.clear();
  }
  ASSERT_EQ(Told.size(), 3u) << r.Stdout;
  EXPECT_EQ(Told[0], "begin  3 Bypass");
  EXPECT_EQ(Told[1].rfind("automate   3 Bypass           1.000000", 0), 0u) << Told[1];
  EXPECT_EQ(Told[2], "end    3 Bypass");
}

TEST(VsthostEditorWindows, ScaleTwoGivesThePedalAtTwiceItsSize) {
  const TShot Small = Screenshot({});
  const TShot Large = Screenshot({"--scale", "2"});
  ASSERT_EQ(Large.Width, 508);
  ASSERT_EQ(Large.Height, 706);
  ASSERT_EQ(Small.Width, 254);
  // The same pedal drawn larger: each pixel of the small picture is close to the one at twice its
  // place in the large one, almost everywhere (the edges of the artwork differ a little).
  int Close = 0, Samples = 0;
  for (int32_t Y = 1; Y < 352; Y += 4)
    for (int32_t X = 1; X < 253; X += 4) {
      const uint32_t A = Small.At(X, Y), B = Large.At(2 * X, 2 * Y);
      int Worst = 0;
      for (int Shift : {0, 8, 16}) Worst = std::max(Worst, std::abs(int(A >> Shift & 255) - int(B >> Shift & 255)));
      Close += Worst < 48;
      ++Samples;
    }
  EXPECT_GT(Close, Samples * 9 / 10) << Close << " of " << Samples;
}

namespace {

// A click at a client position of a window of another process, through the system's input.
void ClickAt(HWND Window, int32_t X, int32_t Y, bool Right) {
  POINT At{X, Y};
  ClientToScreen(Window, &At);
  const int W = std::max(GetSystemMetrics(SM_CXSCREEN) - 1, 1), H = std::max(GetSystemMetrics(SM_CYSCREEN) - 1, 1);
  INPUT In[3]{};
  for (INPUT& I : In) {
    I.type = INPUT_MOUSE;
    I.mi.dx = static_cast<LONG>((At.x * 65535LL + W / 2) / W);
    I.mi.dy = static_cast<LONG>((At.y * 65535LL + H / 2) / H);
  }
  In[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  In[1].mi.dwFlags = (Right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN) | MOUSEEVENTF_ABSOLUTE;
  In[2].mi.dwFlags = (Right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP) | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &In[0], sizeof(INPUT));
  Sleep(150);
  SendInput(2, &In[1], sizeof(INPUT));
  Sleep(600);
}

}  // namespace

TEST(VsthostEditorWindows, EditPrintsTheSizesTheSizeMenuAsksFor) {
  // The user chooses 200 % and then 100 % in the pedal's Size menu (a right click on the face's
  // background, then the row) while vsthost.exe edit runs; it prints each size it was asked for.
  TChildResult r;
  std::thread Edit([&] { r = Host({"edit", CPlugin, "--seconds", "9"}); });
  HWND Top = nullptr, Editor = nullptr;
  for (int i = 0; i < 200 && Editor == nullptr; ++i) {
    Sleep(50);
    Top = FindWindowW(L"KVXHostEditorWindow", nullptr);
    if (Top != nullptr) Editor = GetWindow(Top, GW_CHILD);
  }
  if (Editor != nullptr) {
    Sleep(1000);  // until it has painted
    SetForegroundWindow(Top);
    // The menu opens at the pointer: its title row, then 100 to 200 % (rows of 18 layout pixels
    // after 2 of padding).
    ClickAt(Editor, 20, 150, true);
    ClickAt(Editor, 60, 150 + 2 + 18 * 5 + 9, false);
    RECT Client{};
    GetClientRect(Top, &Client);
    EXPECT_EQ(Client.right - Client.left, 508);
    EXPECT_EQ(Client.bottom - Client.top, 706);
    ClickAt(Editor, 20, 150, true);
    ClickAt(Editor, 100, 150 + 2 * (2 + 18 * 1 + 9), false);
    GetClientRect(Top, &Client);
    EXPECT_EQ(Client.right - Client.left, 254);
    EXPECT_EQ(Client.bottom - Client.top, 353);
  }
  Edit.join();
  ASSERT_NE(Editor, nullptr) << "no editor window appeared\n" << r.Stdout << r.Stderr;
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
  std::vector<std::string> Sizes;
  for (std::string Line : SplitLines(r.Stdout)) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (Line.rfind("size ", 0) == 0) Sizes.push_back(Line);
  }
  EXPECT_EQ(Sizes, (std::vector<std::string>{"size 508 706", "size 254 353"})) << r.Stdout;
}
