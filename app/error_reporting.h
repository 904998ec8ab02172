#pragma once
// A failure that escapes a handler ends that handler and is shown in one
// error box; the program carries on.

#include <QApplication>

#include <exception>
#include <functional>

namespace vantoro::app {

// The message of the exception being handled, for the user.
QString exceptionMessage(std::exception_ptr error);

class VantoroApplication : public QApplication {
 public:
  using Reporter = std::function<void(const QString& message)>;
  VantoroApplication(int& argc, char** argv);
  void setReporter(Reporter reporter) { m_reporter = std::move(reporter); }
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  Reporter m_reporter;
};

}  // namespace vantoro::app
