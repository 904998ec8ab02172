#include "desktop_platform.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#ifdef _WIN32
#include <windows.h>
#include <mmsystem.h>
#endif

namespace vantoro::app {
namespace {

class DesktopPlatform : public Platform {
 public:
  ~DesktopPlatform() override { setSleepInhibited(false); }

  bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }

  bool openFolder(const QString& folder) override { return QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); }

  bool shutdown() override {
#ifdef _WIN32
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    bool granted = LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid);
    if (granted) {
      privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
      granted = AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    }
    CloseHandle(token);
    return granted && ExitWindowsEx(EWX_SHUTDOWN | EWX_FORCE | EWX_POWEROFF, 0);
#else
    // logind powers the machine off for the user of the active session.
    return QProcess::startDetached(QStringLiteral("systemctl"), {QStringLiteral("poweroff")});
#endif
  }

  bool playSound(const QString& file) override {
    if (!QFileInfo::exists(file)) return false;
#ifdef _WIN32
    return PlaySoundW(reinterpret_cast<LPCWSTR>(file.utf16()), nullptr, SND_ASYNC);
#else
    for (const char* player : {"paplay", "pw-play", "aplay"}) {
      const QString program = QStandardPaths::findExecutable(QLatin1String(player));
      if (!program.isEmpty()) return QProcess::startDetached(program, {file});
    }
    return false;
#endif
  }

  void setSleepInhibited(bool inhibited) override {
#ifdef _WIN32
    SetThreadExecutionState(inhibited ? (ES_CONTINUOUS | ES_SYSTEM_REQUIRED) : ES_CONTINUOUS);
#else
    if (inhibited && !m_inhibitor) {
      const QString program = QStandardPaths::findExecutable(QStringLiteral("systemd-inhibit"));
      if (program.isEmpty()) return;
      m_inhibitor = new QProcess;
      m_inhibitor->start(program, {QStringLiteral("--what=sleep:idle"), QStringLiteral("--who=Vantoro"),
                                   QStringLiteral("--why=converting"), QStringLiteral("sleep"),
                                   QStringLiteral("infinity")});
    } else if (!inhibited && m_inhibitor) {
      m_inhibitor->kill();
      m_inhibitor->waitForFinished(1000);
      delete m_inhibitor;
      m_inhibitor = nullptr;
    }
#endif
  }

 private:
#ifndef _WIN32
  QProcess* m_inhibitor = nullptr;
#endif
};

}  // namespace

std::unique_ptr<Platform> makeDesktopPlatform() { return std::make_unique<DesktopPlatform>(); }

}  // namespace vantoro::app
