/*
 * Catches any exception escaping an event's delivery, hands its message to the reporter when one
 * is set, and reports the event unhandled.
 */
#include "error_reporting.h"

#include <stdexcept>

namespace vantoro::app {

QString exceptionMessage(std::exception_ptr error) {
  try {
    // A null pointer or a non-standard exception falls through to the generic message.
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  return QStringLiteral(u"发生未知错误。");
}

VantoroApplication::VantoroApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool VantoroApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    const QString message = exceptionMessage(std::current_exception());
    if (m_reporter) m_reporter(message);
    return false;
  }
}

}  // namespace vantoro::app
