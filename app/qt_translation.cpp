#include "qt_translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace vantoro::app {

QString qtTranslationsFolder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

QTranslator* installQtTranslation(QCoreApplication& app, const QString& folder, QString* missing) {
  // Every text of the program is simplified Chinese, whatever the system's
  // language: Qt's are made to match, not chosen by the locale.
  const QString name = QStringLiteral("qtbase_zh_CN");
  auto* translator = new QTranslator(&app);
  if (!translator->load(name, folder) || !QCoreApplication::installTranslator(translator)) {
    delete translator;
    if (missing) *missing = QDir(folder).filePath(name + QStringLiteral(".qm"));
    return nullptr;
  }
  return translator;
}

}  // namespace vantoro::app
