#pragma once
// Every picture of the windows, drawn by the program itself.

#include <QIcon>
#include <QPixmap>

namespace vantoro::app {

enum class PictureStyle { Category, Preset };

// The picture of a category code (0..34, 40..43) for the category list or the preset list.
QPixmap categoryPicture(int categoryCode, PictureStyle style, int size);

enum class ToolPicture { Add, Start, Stop, Pause, Resume, Options, Skin };
QIcon toolbarIcon(ToolPicture picture);

enum class PreviewPicture { Play, Pause, Stop, Mute, Unmute, Snapshot, Settings };
QIcon previewIcon(PreviewPicture picture);

// The usage hint shown over the empty job list.
QPixmap hintPicture(const QSize& size);

// The product's emblem (about box, window icon).
QPixmap productPicture(int size);

}  // namespace vantoro::app
