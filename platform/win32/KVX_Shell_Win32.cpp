// Windows: the shell's "open" of an address (ShellExecuteExW, which hands it to the user's
// browser and returns at once; with no dialog of the shell's, since it runs inside a host). A
// program set by SetShellOpenProgram is started instead, with the address as its one argument
// and no handles inherited, and reaped without waiting.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/KVX_Shell.h"
#include "platform/win32/KVX_WideText_Win32.h"

namespace kvx {

namespace {

// Guards the opener's name and the openers still running: every editor's pump reaps them, on
// whichever thread it runs.
std::mutex& ShellMutex() {
  static std::mutex M;
  return M;
}

std::string& OpenProgram() {
  static std::string Program;
  return Program;
}

std::vector<HANDLE>& Children() {
  static std::vector<HANDLE> List;
  return List;
}

// How many openers Children() holds, so that a pump with none to reap takes no lock.
std::atomic<size_t> GChildCount{0};

bool StartProgram(const std::string& Program, const std::string& Address) {
  const std::wstring Application = WideFromUtf8(Program);
  std::wstring CommandLine = QuoteArgument(Application) + L" " + QuoteArgument(WideFromUtf8(Address));
  STARTUPINFOW Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Process{};
  if (!CreateProcessW(Application.c_str(), CommandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                      nullptr, nullptr, &Startup, &Process))
    return false;
  CloseHandle(Process.hThread);
  std::lock_guard<std::mutex> Lock(ShellMutex());
  Children().push_back(Process.hProcess);
  GChildCount.store(Children().size(), std::memory_order_relaxed);
  return true;
}

}  // namespace

void SetShellOpenProgram(const std::string& Program) {
  // The desktop's own opener is the shell itself here.
  std::lock_guard<std::mutex> Lock(ShellMutex());
  OpenProgram() = Program == "xdg-open" ? std::string() : Program;
}

bool ShellOpen(const std::string& Address) {
  if (Address.empty()) return false;
  std::string Program;
  {
    std::lock_guard<std::mutex> Lock(ShellMutex());
    Program = OpenProgram();
  }
  if (!Program.empty()) return StartProgram(Program, Address);
  // The shell's handlers may be COM objects that need an apartment on this thread. A thread that
  // has one already keeps it, whichever kind it is (RPC_E_CHANGED_MODE: the host chose the
  // multi-threaded one); only an apartment entered here is left again.
  const HRESULT Com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const std::wstring Wide = WideFromUtf8(Address);
  SHELLEXECUTEINFOW Info{};
  Info.cbSize = sizeof Info;
  Info.fMask = SEE_MASK_FLAG_NO_UI;
  Info.lpVerb = L"open";
  Info.lpFile = Wide.c_str();
  Info.nShow = SW_SHOWNORMAL;
  const bool Opened = ShellExecuteExW(&Info) != FALSE;
  if (SUCCEEDED(Com)) CoUninitialize();
  return Opened;
}

void ReapShellChildren() {
  if (GChildCount.load(std::memory_order_relaxed) == 0) return;
  std::lock_guard<std::mutex> Lock(ShellMutex());
  auto& L = Children();
  L.erase(std::remove_if(L.begin(), L.end(),
                         [](HANDLE Process) {
                           if (WaitForSingleObject(Process, 0) == WAIT_TIMEOUT) return false;
                           CloseHandle(Process);
                           return true;
                         }),
          L.end());
  GChildCount.store(L.size(), std::memory_order_relaxed);
}

int ShellChildrenPending() {
  std::lock_guard<std::mutex> Lock(ShellMutex());
  return static_cast<int>(Children().size());
}

}  // namespace kvx
