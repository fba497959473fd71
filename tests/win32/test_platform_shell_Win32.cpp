// The shell opener on Windows: a substitute opener gets the address as its one argument and
// inherits no handle of ours; the shell's own open leaves the calling thread's COM apartment as
// it found it, whichever kind the host chose, and shows no dialog when nothing can open the
// address. The substitute is this suite's own executable, which writes what it was given and
// exits before any test when started as the opener.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/KVX_Shell.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

using namespace kvx;

namespace {

constexpr wchar_t COutVariable[] = L"KVX_TEST_OPENER_OUT";
constexpr wchar_t CHandleVariable[] = L"KVX_TEST_OPENER_HANDLE";

std::string Narrow(const wchar_t* Text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, Text, -1, nullptr, 0, nullptr, nullptr);
  std::string Result(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, Text, -1, Result.data(), n, nullptr, nullptr);
  return Result;
}

// Started as the opener: writes its arguments after the program's name, one a line, then whether
// the handle the test named is, here, a handle to the test's probe file, and exits.
const bool GOpener = [] {
  wchar_t Out[MAX_PATH] = {};
  if (GetEnvironmentVariableW(COutVariable, Out, MAX_PATH) == 0) return false;
  wchar_t HandleText[32] = {};
  GetEnvironmentVariableW(CHandleVariable, HandleText, 32);
  const auto Handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::wcstoull(HandleText, nullptr, 10)));
  wchar_t Path[MAX_PATH] = {};
  const DWORD Length = GetFinalPathNameByHandleW(Handle, Path, MAX_PATH, 0);
  const bool Inherited = Length > 0 && Length < MAX_PATH && std::wstring(Path).find(L"kvx-inherit-probe") != std::wstring::npos;
  std::ofstream File(Narrow(Out), std::ios::binary);
  int Count = 0;
  wchar_t** Args = CommandLineToArgvW(GetCommandLineW(), &Count);
  for (int i = 1; i < Count; ++i) File << Narrow(Args[i]) << "\n";
  File << (Inherited ? "inherited" : "not inherited") << "\n";
  File.close();
  ExitProcess(0);
}();

std::string ReadAll(const std::string& Name) {
  std::ifstream In(Name, std::ios::binary);
  std::stringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

bool ReapAll() {
  for (int i = 0; i < 1000 && ShellChildrenPending() > 0; ++i) {
    ReapShellChildren();
    if (ShellChildrenPending() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ShellChildrenPending() == 0;
}

// What CoInitializeEx answers on this thread for Mode (and the call undone when it succeeded).
HRESULT ProbeApartment(DWORD Mode) {
  const HRESULT Result = CoInitializeEx(nullptr, Mode);
  if (SUCCEEDED(Result)) CoUninitialize();
  return Result;
}

}  // namespace

TEST(Shell, SubstituteOpenerGetsTheAddressAsOneArgumentAndNoHandles) {
  ASSERT_FALSE(GOpener);
  wchar_t Self[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(nullptr, Self, MAX_PATH), 0u);
  const std::string Out = testing::TempDir() + "kvx-opener.txt";
  std::remove(Out.c_str());
  // A file the host might hold open through an inheritable handle.
  const std::string Probe = testing::TempDir() + "kvx-inherit-probe.txt";
  SECURITY_ATTRIBUTES Inheritable{sizeof Inheritable, nullptr, TRUE};
  HANDLE Event = CreateFileW(std::wstring(Probe.begin(), Probe.end()).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &Inheritable,
                             CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(Event, INVALID_HANDLE_VALUE);
  SetEnvironmentVariableW(COutVariable, std::wstring(Out.begin(), Out.end()).c_str());
  SetEnvironmentVariableW(CHandleVariable, std::to_wstring(reinterpret_cast<uintptr_t>(Event)).c_str());
  SetShellOpenProgram(Narrow(Self));
  const std::string Address = "https://example.org/a b\"c\\\\\" & x %PATH% \xC3\xA9";
  EXPECT_TRUE(ShellOpen(Address));
  EXPECT_TRUE(ReapAll());
  SetEnvironmentVariableW(COutVariable, nullptr);
  SetEnvironmentVariableW(CHandleVariable, nullptr);
  CloseHandle(Event);
  EXPECT_EQ(ReadAll(Out), Address + "\nnot inherited\n");

  SetShellOpenProgram("Z:/nonexistent/opener.exe");
  EXPECT_FALSE(ShellOpen("https://example.org"));
  EXPECT_EQ(ShellChildrenPending(), 0);
  EXPECT_FALSE(ShellOpen(""));
  SetShellOpenProgram("");
  std::remove(Out.c_str());
}

TEST(Shell, ShellOpenLeavesTheThreadsApartmentAsItFoundIt) {
  // An address no handler takes: the shell answers at once, without a dialog.
  SetShellOpenProgram("");
  const std::string Nowhere = "kvx-no-such-scheme:nothing";
  const struct {
    const char* Name;
    DWORD Mode;  // 0: the thread has no apartment
  } Cases[] = {{"none", 0}, {"single-threaded", COINIT_APARTMENTTHREADED}, {"multi-threaded", COINIT_MULTITHREADED}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::thread Thread([&] {
      if (Case.Mode) {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, Case.Mode)));
      }
      EXPECT_FALSE(ShellOpen(Nowhere));
      if (Case.Mode == 0) {
        // Nothing left behind: the thread may still choose either kind.
        EXPECT_EQ(ProbeApartment(COINIT_MULTITHREADED), S_OK);
      } else {
        // The host's apartment is still there, of its kind.
        EXPECT_EQ(ProbeApartment(Case.Mode), S_FALSE);
        const DWORD Other = Case.Mode == COINIT_MULTITHREADED ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED;
        EXPECT_EQ(ProbeApartment(Other), RPC_E_CHANGED_MODE);
        CoUninitialize();
      }
    });
    Thread.join();
  }
}
