#include "program_places.h"

#include <QDir>
#include <QFileInfo>

namespace vantoro::app {

namespace {
const QString kSoundFile = QStringLiteral("sounds/ring001.wav");
}

QString installedDataFolder(const QString& programFolder) {
  QDir dir(programFolder);
  if (dir.dirName() != QLatin1String("bin") || !dir.cdUp()) return {};
  const QString data = dir.filePath(QStringLiteral("share/vantoro"));
  return QFileInfo(data).isDir() ? QDir::cleanPath(data) : QString();
}

QString completionSoundFile(const QString& programFolder) {
  const QString beside = QDir(programFolder).filePath(kSoundFile);
  if (QFileInfo(beside).isFile()) return beside;
  const QString data = installedDataFolder(programFolder);
  if (!data.isEmpty()) {
    const QString installed = QDir(data).filePath(kSoundFile);
    if (QFileInfo(installed).isFile()) return installed;
  }
  return beside;
}

QString settingsFolder(const QString& programFolder, const QString& userConfigFolder) {
#ifdef _WIN32
  (void)userConfigFolder;
  return programFolder;
#else
  // A system-wide program run by root could write beside itself, but a file
  // there would belong to no package and outlive the program's removal.
  if (!installedDataFolder(programFolder).isEmpty() || !QFileInfo(programFolder).isWritable()) return userConfigFolder;
  return programFolder;
#endif
}

}  // namespace vantoro::app
