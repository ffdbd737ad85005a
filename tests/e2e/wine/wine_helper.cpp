// The end-to-end tests' hands inside Wine, where the uninstaller runs:
//   wine_helper layout FOLDER HOOK_LIBRARY RUN_FILE
//       lays the demo installation out in FOLDER (existing, empty; its
//       registry key goes into Wine's registry through the API) and prints
//       its paths, one NAME=VALUE a line, with the code pages in use;
//   wine_helper key-exists KEY
//       exit code 0 when the key exists below HKEY_LOCAL_MACHINE, else 1;
//   wine_helper run TEMP_FOLDER PROGRAM
//       starts PROGRAM with TEMP and TMP naming TEMP_FOLDER (Wine takes
//       neither from the Unix environment), waits for it and ends with its
//       exit code;
//   wine_helper end PROGRAM
//       ends every process started from the program file PROGRAM (a test
//       that failed half-way leaves its uninstaller running);
//   wine_helper probe SECONDS
//       for SECONDS, every half second, asks the wizard's window to answer
//       as Windows does before it calls a window "Not Responding": WM_NULL
//       sent with SendMessageTimeoutA and SMTO_ABORTIFHUNG, a second to
//       answer. Prints one line a probe ("answered" or "unanswered", and
//       the milliseconds into the probing); exit code 0 when every probe was
//       answered, 1 when one was not, 2 when there is no wizard window;
//   wine_helper cover MILLISECONDS
//       shows a window of the class "WineHelperCover", named "Cover", over the
//       whole screen, makes it the foreground window, and ends after
//       MILLISECONDS;
//   wine_helper foreground
//       prints the class and the name of the foreground window, as
//       "CLASS|NAME" (an empty line when there is none);
//   wine_helper render FACE HEIGHT WIDTH LINES FORMAT TEXT OUTPUT
//       draws TEXT as GDI draws it, in the font FACE of HEIGHT pixels
//       character height, white on black into a WIDTH x LINES pixels
//       rectangle with DrawTextA and FORMAT ("wrap": word-wrapped from the
//       top left; "centre": one line, centred), and saves the coverage as a
//       binary PGM picture: what a control showing TEXT must show.
//   wine_helper hold MARKER SECONDS FILE MAPPED_FILE
//       plays the simulator holding an add-on's files: opens FILE sharing
//       nothing and maps MAPPED_FILE into its memory, then creates the
//       empty file MARKER and ends after SECONDS (or when it is killed);
// Paths are 8-bit texts in the ANSI code page, as Wine hands them over;
// "run" reads its own through the wide API.
#include "platform/win32/windows_api.h"
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>
#include <utility>

#include "app/texts.h"
#include "app/win32/handles.h"
#include "demo/installation.h"
#include "platform/win32/handles_win32.h"

namespace {

int layout(const std::string& folder, const std::string& hookLibrary, const std::string& runFile) {
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  demo::Options options;
  options.hookLibrary = hookLibrary;
  options.runFile = runFile;
  const demo::Installation in = demo::layOut(*system, folder, options);
  auto lines = demo::namedPaths(in);
  lines.emplace_back("SCENERY_ORIGINAL", in.sceneryLibraryOriginal);
  lines.emplace_back("SCENERY_EXPECTED", in.sceneryLibraryExpected);
  lines.emplace_back("ANSI_CODE_PAGE", std::to_string(::GetACP()));
  lines.emplace_back("OEM_CODE_PAGE", std::to_string(::GetOEMCP()));
  // Texts with line breaks go as C escapes, so every value is one line.
  for (const auto& [name, value] : lines) {
    std::string escaped;
    for (char c : value) {
      if (c == '\r')
        escaped += "\\r";
      else if (c == '\n')
        escaped += "\\n";
      else if (c == '\\')
        escaped += "\\\\";
      else
        escaped += c;
    }
    std::printf("%s=%s\n", name.c_str(), escaped.c_str());
  }
  return 0;
}

int keyExists(const std::string& key) { return demo::registryKeyExists(key) ? 0 : 1; }

// "run TEMP PROGRAM ARGUMENTS...": the arguments are read again through the
// wide API, so that a program or a path outside the 8-bit code page is
// started and passed on as it is.
int run() {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr || count < 4) return 120;
  const std::wstring tempFolder = wide[2];
  const std::wstring program = wide[3];
  std::wstring commandLine = L"\"" + program + L"\"";
  for (int index = 4; index < count; ++index)
    commandLine += L" \"" + std::wstring(wide[index]) + L"\"";
  ::LocalFree(wide);
  ::SetEnvironmentVariableW(L"TEMP", tempFolder.c_str());
  ::SetEnvironmentVariableW(L"TMP", tempFolder.c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
    std::fprintf(stderr, "wine_helper: cannot start %ls (%lu)\n", program.c_str(),
                 static_cast<unsigned long>(::GetLastError()));
    return 120;
  }
  const platform::win32::ScopedFile processHandle(process.hProcess);
  const platform::win32::ScopedFile threadHandle(process.hThread);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  // A Unix exit status keeps 8 bits of the code (3010 reads as 194); the
  // whole code goes to the file the test names, where it asks for it.
  char codeFile[MAX_PATH] = {};
  if (::GetEnvironmentVariableA("UNINSTALLER_TEST_EXIT_CODE_FILE", codeFile, sizeof codeFile) > 0) {
    if (std::FILE* file = std::fopen(codeFile, "wb")) {
      std::fprintf(file, "%lu\n", static_cast<unsigned long>(code));
      std::fclose(file);
    }
  }
  return static_cast<int>(code);
}

int end(const std::string& program) {
  const platform::win32::ScopedFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return 1;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32First(snapshot.get(), &entry); more;
       more = ::Process32Next(snapshot.get(), &entry)) {
    const platform::win32::ScopedFile process(::OpenProcess(
        PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, entry.th32ProcessID));
    // OpenProcess reports failure with null, not INVALID_HANDLE_VALUE.
    if (process.get() == nullptr) continue;
    char image[MAX_PATH * 2];
    DWORD length = sizeof image;
    if (::QueryFullProcessImageNameA(process.get(), 0, image, &length) &&
        ::lstrcmpiA(image, program.c_str()) == 0) {
      ::TerminateProcess(process.get(), 1);
    }
  }
  return 0;
}

int probe(int seconds) {
  HWND wizard = ::FindWindowA(nullptr, std::string(app::texts::kWindowCaption).c_str());
  if (wizard == nullptr) {
    std::printf("no wizard window\n");
    return 2;
  }
  const DWORD start = ::GetTickCount();
  int unanswered = 0;
  for (DWORD next = start; next - start < static_cast<DWORD>(seconds) * 1000; next += 500) {
    const DWORD now = ::GetTickCount();
    if (static_cast<LONG>(next - now) > 0) ::Sleep(next - now);
    DWORD_PTR result = 0;
    const bool answered =
        ::SendMessageTimeoutA(wizard, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result) != 0;
    unanswered += answered ? 0 : 1;
    std::printf("%s %lu\n", answered ? "answered" : "unanswered",
                static_cast<unsigned long>(::GetTickCount() - start));
    std::fflush(stdout);
  }
  return unanswered == 0 ? 0 : 1;
}

int cover(int milliseconds) {
  constexpr const char* kClass = "WineHelperCover";
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = ::DefWindowProcA;
  windowClass.hInstance = ::GetModuleHandleA(nullptr);
  windowClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
  windowClass.lpszClassName = kClass;
  if (::RegisterClassExA(&windowClass) == 0) return 1;
  const app::win32::ScopedWindow window(::CreateWindowExA(
      0, kClass, "Cover", WS_POPUP | WS_VISIBLE, 0, 0, ::GetSystemMetrics(SM_CXSCREEN),
      ::GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, windowClass.hInstance, nullptr));
  if (!window) return 1;
  ::SetForegroundWindow(window.get());
  const DWORD start = ::GetTickCount();
  for (DWORD waited = 0; waited < static_cast<DWORD>(milliseconds);
       waited = ::GetTickCount() - start) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(milliseconds) - waited,
                                QS_ALLINPUT);
    MSG message{};
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&message);
  }
  return 0;
}

int foreground() {
  HWND window = ::GetForegroundWindow();
  char className[256] = {};
  char name[256] = {};
  if (window != nullptr) {
    ::GetClassNameA(window, className, sizeof className);
    ::GetWindowTextA(window, name, sizeof name);
  }
  std::printf("%s|%s\n", className, name);
  return 0;
}

int render(const std::string& face, int height, int width, int lines, const std::string& format,
           const std::string& text, const std::string& output) {
  const app::win32::ScopedMemoryDc dc(::CreateCompatibleDC(nullptr));
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -lines;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const app::win32::ScopedBitmap bitmap(
      ::CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  const app::win32::ScopedFont font(::CreateFontA(
      -height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str()));
  if (!dc || !bitmap || !font || bits == nullptr) return 1;
  const HGDIOBJ oldBitmap = ::SelectObject(dc.get(), bitmap.get());
  const HGDIOBJ oldFont = ::SelectObject(dc.get(), font.get());
  RECT area{0, 0, width, lines};
  ::FillRect(dc.get(), &area, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
  ::SetTextColor(dc.get(), RGB(255, 255, 255));
  ::SetBkMode(dc.get(), TRANSPARENT);
  const UINT flags = format == "wrap" ? DT_LEFT | DT_WORDBREAK | DT_NOPREFIX
                                      : DT_CENTER | DT_VCENTER | DT_SINGLELINE;
  ::DrawTextA(dc.get(), text.c_str(), -1, &area, flags);
  ::GdiFlush();
  ::SelectObject(dc.get(), oldFont);
  ::SelectObject(dc.get(), oldBitmap);

  std::FILE* file = std::fopen(output.c_str(), "wb");
  if (file == nullptr) return 1;
  std::fprintf(file, "P5\n%d %d\n255\n", width, lines);
  const auto* pixels = static_cast<const unsigned char*>(bits);
  for (int i = 0; i < width * lines; ++i) {
    // Blue, green, red, unused: the brightest channel is the coverage.
    const unsigned char* pixel = pixels + static_cast<std::size_t>(i) * 4;
    std::fputc(std::max({pixel[0], pixel[1], pixel[2]}), file);
  }
  return std::fclose(file) == 0 ? 0 : 1;
}

}  // namespace

int hold(const std::string& marker, int seconds, const std::string& file,
         const std::string& mappedFile) {
  const platform::win32::ScopedFile held(::CreateFileA(
      file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  const platform::win32::ScopedFile mapped(::CreateFileA(mappedFile.c_str(), GENERIC_READ,
                                                         FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!held || !mapped) return 1;
  const HANDLE mapping = ::CreateFileMappingA(mapped.get(), nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping == nullptr) return 1;
  void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  if (view == nullptr) return 1;
  const platform::win32::ScopedFile made(::CreateFileA(
      marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  ::Sleep(static_cast<DWORD>(seconds) * 1000);
  ::UnmapViewOfFile(view);
  ::CloseHandle(mapping);
  return made ? 0 : 1;
}

int main(int argc, char** argv) {
  try {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "layout" && argc == 5) return layout(argv[2], argv[3], argv[4]);
    if (command == "key-exists" && argc == 3) return keyExists(argv[2]);
    if (command == "run" && argc >= 4) return run();
    if (command == "end" && argc == 3) return end(argv[2]);
    if (command == "probe" && argc == 3) return probe(std::atoi(argv[2]));
    if (command == "cover" && argc == 3) return cover(std::atoi(argv[2]));
    if (command == "foreground" && argc == 2) return foreground();
    if (command == "hold" && argc == 6) return hold(argv[2], std::atoi(argv[3]), argv[4], argv[5]);
    if (command == "render" && argc == 9) {
      return render(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), argv[6],
                    argv[7], argv[8]);
    }
    std::fprintf(stderr,
                 "usage: wine_helper layout FOLDER HOOK_LIBRARY RUN_FILE\n"
                 "       wine_helper key-exists KEY\n"
                 "       wine_helper run TEMP_FOLDER PROGRAM [ARGUMENT]...\n"
                 "       wine_helper end PROGRAM\n"
                 "       wine_helper probe SECONDS\n"
                 "       wine_helper cover MILLISECONDS\n"
                 "       wine_helper foreground\n"
                 "       wine_helper hold MARKER SECONDS FILE MAPPED_FILE\n"
                 "       wine_helper render FACE HEIGHT WIDTH LINES wrap|centre TEXT OUTPUT\n");
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "wine_helper: %s\n", error.what());
    return 1;
  }
}
