#pragma once
// Qt's own texts in Chinese: the buttons of message boxes, the file dialog,
// the menus of edit boxes. The program's own texts are Chinese already.

#include <QString>

class QCoreApplication;
class QTranslator;

namespace vantoro::app {

// Where the system keeps Qt's translations.
QString qtTranslationsFolder();

// Loads Qt's simplified Chinese translation from `folder` and installs it in
// `app`, which owns it. Nothing when the file is missing or unreadable: Qt's
// texts stay English, and `missing` (when given) says which file could not be
// loaded.
QTranslator* installQtTranslation(QCoreApplication& app, const QString& folder = qtTranslationsFolder(),
                                  QString* missing = nullptr);

}  // namespace vantoro::app
