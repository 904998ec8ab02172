#pragma once
// The file-type filter of the two open dialogs.

#include <QString>
#include <QStringList>

#include <span>

namespace vantoro::app {

struct FileTypeFilter {
  const char16_t* description;
  const char16_t* patterns;  // ";"-separated
};

std::span<const FileTypeFilter> openDialogFilters();

// "description|patterns|" for every entry, in order (the whole text ends with "|").
QString openDialogFilterText();

// The same entries as Qt file dialog name filters: "description (p1 p2 ...)".
QStringList qtNameFilters(const QString& filterText);

}  // namespace vantoro::app
