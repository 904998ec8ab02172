#include "desktop_platform.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>

#include "wave_sound.h"

#ifdef _WIN32
#include <windows.h>
#include <mmsystem.h>
#include <shobjidl.h>

#include <QGuiApplication>
#include <QWindow>
#else
#include "desktop_notification.h"
#include "launcher_entry.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#endif

namespace vantoro::app {
namespace {

#ifdef _WIN32
// Turns a privilege of this process's token on or off; true when the change was accepted.
bool SetPrivilege(const wchar_t* PrivilegeName, bool Enable) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
  bool accepted = false;
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  if (LookupPrivilegeValueW(nullptr, PrivilegeName, &privileges.Privileges[0].Luid)) {
    privileges.Privileges[0].Attributes = Enable ? SE_PRIVILEGE_ENABLED : 0;
    TOKEN_PRIVILEGES previous{};
    DWORD previousSize = sizeof previous;
    accepted = AdjustTokenPrivileges(token, FALSE, &privileges, sizeof previous, &previous, &previousSize) != FALSE;
  }
  CloseHandle(token);
  return accepted;
}
#else
QDBusInterface loginManager() {
  return QDBusInterface(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                        QStringLiteral("org.freedesktop.login1.Manager"), QDBusConnection::systemBus());
}
#endif

class DesktopPlatform : public Platform {
 public:
  ~DesktopPlatform() override {
    setTaskbarProgress({});
    setSleepInhibited(false);
  }

  bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }

  bool openFolder(const QString& folder) override {
    // Only a folder: the shell would run a program or open a document that the
    // path names just as readily.
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir()) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
  }

  bool shutdown() override {
#ifdef _WIN32
    SetPrivilege(L"SeShutdownPrivilege", true);
    if (ExitWindowsEx(EWX_SHUTDOWN | EWX_FORCE | EWX_POWEROFF, 0)) return true;
    SetPrivilege(L"SeShutdownPrivilege", false);
    return false;
#else
    // logind powers the machine off for the user of the active session,
    // without asking (interactive = false).
    if (!QDBusConnection::systemBus().isConnected()) return false;
    QDBusInterface manager = loginManager();
    manager.setTimeout(5000);
    const QDBusMessage reply = manager.call(QStringLiteral("PowerOff"), false);
    return reply.type() == QDBusMessage::ReplyMessage;
#endif
  }

  bool playSound(const QString& file) override {
    if (!QFileInfo(file).isFile()) return false;
#ifdef _WIN32
    return PlaySoundW(reinterpret_cast<LPCWSTR>(file.utf16()), nullptr, SND_ASYNC);
#else
    // In this process, on a thread of its own: the call returns at once, and a
    // machine without sound stays silent, on the terminal too.
    return m_sound.play(QFile::encodeName(file).toStdString());
#endif
  }

  void notify(const CompletionNotice& notice) override {
#ifdef _WIN32
    // Windows would show it as a toast of the task bar; the completion action
    // already tells the user there.
    (void)notice;
#else
    if (!m_notifier) {
      // Without a session bus (a plain console login) there is no desktop to tell.
      QDBusConnection bus = QDBusConnection::sessionBus();
      if (!bus.isConnected()) return;
      m_notifier = std::make_unique<DesktopNotifier>(bus, [this](const QString& folder) { openFolder(folder); });
    }
    m_notifier->notify(notice);
#endif
  }

  void setSleepInhibited(bool inhibited) override {
#ifdef _WIN32
    SetThreadExecutionState(inhibited ? (ES_CONTINUOUS | ES_SYSTEM_REQUIRED) : ES_CONTINUOUS);
#else
    InhibitState& state = *m_inhibit;
    state.wanted = inhibited;
    if (!inhibited) {
      state.lock = QDBusUnixFileDescriptor();  // closing the descriptor ends the inhibition
      return;
    }
    if (state.lock.isValid() || state.asking || !QDBusConnection::systemBus().isConnected()) return;
    // Asked without blocking the window's thread; the answer is the lock.
    state.asking = true;
    QDBusInterface manager = loginManager();
    const QDBusPendingCall call =
        manager.asyncCall(QStringLiteral("Inhibit"), QStringLiteral("sleep:idle"), QStringLiteral("Vantoro"),
                          QStringLiteral(u"正在转换文件"), QStringLiteral("block"));
    auto* watcher = new QDBusPendingCallWatcher(call);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [shared = m_inhibit](QDBusPendingCallWatcher* w) {
                       const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
                       shared->asking = false;
                       // A lock that comes after the batch has ended is closed at once.
                       if (!reply.isError() && shared->wanted) shared->lock = reply.value();
                       w->deleteLater();
                     });
#endif
  }

  void setTaskbarProgress(const TaskbarProgress& progress) override {
#ifdef _WIN32
    // The bar on the task bar button of the program's window; Windows has no
    // number on the button short of drawing an overlay icon, so the count is left out.
    const QWindowList windows = QGuiApplication::topLevelWindows();
    const auto main = std::find_if(windows.begin(), windows.end(), [](QWindow* w) { return w->isVisible(); });
    if (main == windows.end()) return;
    const HWND window = reinterpret_cast<HWND>((*main)->winId());
    if (!m_taskbar) {
      if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&m_taskbar)))) return;
      if (FAILED(m_taskbar->HrInit())) {
        m_taskbar->Release();
        m_taskbar = nullptr;
        return;
      }
    }
    if (!progress.visible) {
      m_taskbar->SetProgressState(window, TBPF_NOPROGRESS);
      return;
    }
    m_taskbar->SetProgressState(window, TBPF_NORMAL);
    m_taskbar->SetProgressValue(window, static_cast<ULONGLONG>(std::clamp(progress.fraction, 0.0, 1.0) * 1000), 1000);
#else
    // Without a session bus (a plain console login) there is no dock to tell.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    if (const std::optional<QDBusMessage> signal = m_launcherEntry.update(progress)) bus.send(*signal);
#endif
  }

 private:
#ifdef _WIN32
  ITaskbarList3* m_taskbar = nullptr;  // released with the process
#else
  engine::WaveSound m_sound;
  std::unique_ptr<DesktopNotifier> m_notifier;
  LauncherEntry m_launcherEntry;
  struct InhibitState {
    QDBusUnixFileDescriptor lock;  // logind's inhibitor lock, held while a batch runs
    bool wanted = false;
    bool asking = false;
  };
  std::shared_ptr<InhibitState> m_inhibit = std::make_shared<InhibitState>();
#endif
};

}  // namespace

std::unique_ptr<Platform> makeDesktopPlatform() { return std::make_unique<DesktopPlatform>(); }

}  // namespace vantoro::app
