// The preview group of the main window: the real player over generated clips
// where pictures and timing matter, the recording player where only the calls
// and the arithmetic do; snapshots from the window into a folder of the test.

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "app_fakes.h"
#include "app_widgets.h"
#include "ff_player_adapter.h"
#include "media_fixtures.h"
#include "preview_control.h"

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace vantoro::app::testing {
namespace {

// No test plays a sound, whoever runs it.
const bool kSilent = [] { return ::setenv("SDL_AUDIODRIVER", "dummy", 1) == 0; }();

// Runs the event loop for the full time given, in slices of at most 10 ms, so queued reports from
// the player, timers and paints arrive; unlike waitUntil it never returns early, which is what the
// tests need when they show that nothing changes.
void settle(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The folder dialog also tells where it was opened.
class FolderDialogs : public FakeDialogs {
 public:
  // Records the start folder before handing over to the fake, which still supplies the answer, so
  // a test can check where each folder dialog was opened.
  void selectFolder(QWidget* parent, const QString& title, const QString& start, Done<QString> done) override {
    startFolders.push_back(start);
    FakeDialogs::selectFolder(parent, title, start, std::move(done));
  }
  // One entry per folder dialog, in call order; back() is the latest.
  std::vector<QString> startFolders;
};

// The clips of the whole suite, made once.
struct Clips {
  // Declared first so it is built before the path() calls in the member initializers below; moving
  // it down would make them use an unconstructed directory.
  QTemporaryDir dir;
  std::string movie = path("movie.mkv");     // 2 s, 320x240, with sound
  std::string other = path("other.clip.mkv");  // 1 s, 160x120
  std::string brief = path("brief.mkv");     // 0.6 s: plays to its end quickly
  std::string tone = path("tone.mka");       // sound only
  std::string text = path("notes.mkv");      // not a media file
  std::string cut = path("cut.mp4");         // 4 s H.264 promised, its second half missing
  std::string wav = path("tone.wav");        // 1 s of sound
  // Joins a bare name to the temporary folder; the tests also use it for names that exist only for
  // one test.
  std::string path(const char* name) const { return dir.filePath(QString::fromUtf8(name)).toStdString(); }
  // Failures are EXPECT, not ASSERT, so one clip that cannot be made is reported and the remaining
  // clips are still built.
  Clips() {
    using testmedia::ClipSpec;
    EXPECT_EQ(testmedia::makeClip(movie, ClipSpec{320, 240, 25, 2.0}), "");
    EXPECT_EQ(testmedia::makeClip(other, ClipSpec{160, 120, 25, 1.0}), "");
    EXPECT_EQ(testmedia::makeClip(brief, ClipSpec{320, 240, 25, 0.6}), "");
    // A default spec with its video turned off serves both sound-only files, the .mka and the
    // .wav.
    ClipSpec sound;
    sound.video = false;
    EXPECT_EQ(testmedia::makeClip(tone, sound), "");
    EXPECT_EQ(testmedia::makeClip(wav, sound), "");
    testmedia::makeTextFile(text);
    // The cut file starts as a complete 4 s clip built with libx264 and indexFirst, then
    // makeTruncatedCopy is called with 0.5; the result still announces its full length while its
    // data ends early.
    ClipSpec whole{320, 180, 25, 4.0};
    whole.indexFirst = true;
    whole.videoEncoder = "libx264";
    const std::string wholeFile = path("whole.mp4");
    EXPECT_EQ(testmedia::makeClip(wholeFile, whole), "");
    testmedia::makeTruncatedCopy(wholeFile, cut, 0.5);
  }
};

// Built on the first call, so the clips are generated once for the whole run, by whichever test
// asks first; the object is never deleted, so its temporary folder is not removed while tests
// still run.
Clips& clips() {
  static Clips* c = new Clips;
  return *c;
}

// Settings must exist before createWindows, which receives it together with this test's player and
// dialogs; start() is called once per test from SetUp.
struct PreviewProgram : Program {
  void start(Player& player, Dialogs& dialogs) {
    settings = std::make_unique<Settings>(places);
    windows = createWindows(*settings, platform, dialogs, player, *engine);
  }
};

// The window over a player of type P. The player outlives the windows.
template <class P>
class PreviewTest : public ::testing::Test {
 protected:
  // Touching kSilent fails the test if setting SDL_AUDIODRIVER failed; the variable itself is set
  // during static initialization, before any fixture builds a player.
  void SetUp() override {
    ASSERT_TRUE(kSilent);
    program.start(player, dialogs);
  }
  // Valid only after SetUp has started the program.
  TForm1& form() { return program.form1(); }
  // One entry per log line, in the order written; an empty log gives a single empty string.
  QStringList log() const {
    return widget<QPlainTextEdit>(*program.windows.form1, "mmoLog")->toPlainText().split(u'\n');
  }
  bool logged(const QString& line) const { return log().contains(line); }
  // Goes the way the window's own preview button does: the file name field first, then its click
  // handler.
  void preview(const std::string& file) {
    form().T_Movie_PLayer_FileName = file;
    form().Button31Click();
  }
  // A row in the job list, selected without raising the list's own selection handling.
  void selectRowFor(const std::string& file) {
    EXPECT_FALSE(form().session().add(file, {}, [](const std::string&) {})) << file;
    const int index = form().session().size() - 1;
    // Blocks the selection model's signals for the rest of this scope only, so selectRow marks the
    // row without running the list's selection handlers.
    const QSignalBlocker block(widget<QTableView>(form(), "lvFiles")->selectionModel());
    form().selectRow(index);
    form().T_Movie_PLayer_FileName = file;
  }
  QString snapshotFolder() const { return program.places.defaultSnapshotFolder; }
  // Sorted by name and including hidden files, so comparisons against a fixed list are stable.
  QStringList snapshots() const { return QDir(snapshotFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
  // Items are found by object name inside the snapshot popup menu; a missing name gives a null
  // action.
  QAction* menuItem(const char* name) {
    return widget<QMenu>(form(), "bsSkinPopupMenu2")->template findChild<QAction*>(QLatin1String(name));
  }
  // Sent synchronously; a press reports the left button as held, a release reports no buttons
  // held, as a real mouse does.
  void press(QWidget* w, QEvent::Type type, QPoint at) {
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }

  // Members are destroyed in reverse order, so the program and its windows go before the dialogs
  // and the player; declaring the player after the program would break the rule stated above the
  // class.
  P player;
  FolderDialogs dialogs;
  PreviewProgram program;
};

class RealPreview : public PreviewTest<FFPlayerAdapter> {
 protected:
  // Waits until the player reports a picture on screen.
  bool pictureShown() { return waitUntil([this] { return player.shownPicture() != nullptr; }); }
  // Shows the window and lets it paint for 30 ms before grabbing the panel, so the pixel comes
  // from a real paint and not an unpainted widget.
  QRgb panelPixel(int x, int y) {
    form().show();
    settle(30);
    return widget<QWidget>(form(), "Panel6")->grab().toImage().pixel(x, y);
  }
  // All three channels below 40, loose enough for the background and the bars whatever the style.
  static bool dark(QRgb c) { return qRed(c) < 40 && qGreen(c) < 40 && qBlue(c) < 40; }
};

// Uses the recording player, whose calls list holds each request as a string such as "seek
// 50000000 0".
class RecordedPreview : public PreviewTest<RecordingPlayer> {};

// ---------------------------------------------------------------- opening

TEST_F(RealPreview, OpensPausedWithItsFirstPictureAndReportsTheFile) {
  preview(clips().movie);
  ASSERT_TRUE(player.isOpen());
  EXPECT_TRUE(player.paused());
  // The window keeps the player's duration in microseconds; 2 s within a tenth of a second.
  EXPECT_EQ(form().FDuration, player.duration());
  EXPECT_NEAR(form().FDuration, 2'000'000, 100'000);
  EXPECT_EQ(widget<QSlider>(form(), "bsSkinSlider1")->maximum(), 241);  // the slider's width
  EXPECT_EQ(widget<QSlider>(form(), "bsSkinSlider1")->value(), 0);

  // The expected line is built with the same formatter, so the test checks where it appears; only
  // its prefix is checked as text.
  const QString durationLine = QString::fromStdString(preview::fileOpenLogLine(player.duration(), 320, 240));
  EXPECT_TRUE(durationLine.startsWith(QLatin1String("duration: 2.0"))) << durationLine.toStdString();
  ASSERT_TRUE(waitUntil([&] { return logged(QStringLiteral("Pause")); }));
  const QStringList lines = log();
  const qsizetype at = lines.indexOf(durationLine);
  // A positive index means at least one line came before it: the probe's description checked
  // below.
  ASSERT_GT(at, 0) << lines.join(u'\n').toStdString();
  EXPECT_TRUE(lines.indexOf(QStringLiteral("Pause")) > at);  // the file first, then its state
  EXPECT_TRUE(lines.mid(0, at).join(u'\n').contains(QLatin1String("movie.mkv")));  // the probe's description

  // The first picture, scaled into the 240 x 145 panel keeping its 4:3 shape.
  ASSERT_TRUE(pictureShown());
  const engine::TVideoPicture& p = *player.shownPicture();
  EXPECT_EQ(p.AreaWidth, 240);
  EXPECT_EQ(p.AreaHeight, 145);
  EXPECT_EQ(p.Image.Height, 145);
  EXPECT_NEAR(p.Image.Width, 193, 2);
  EXPECT_FALSE(dark(panelPixel(120, 72)));  // the picture
  EXPECT_TRUE(dark(panelPixel(5, 72)));     // the bar beside it
  // The kept frame stays at the video's own size; only the shown picture is scaled.
  EXPECT_EQ(player.currentFrame().Width, 320);
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(RealPreview, ANameThatIsNotUtf8IsPreviewedAndNamesItsSnapshotByItsBytes) {
  // The same bytes are expected back in the snapshot name, with the counter and the default BMP
  // type appended.
  const std::string file = clips().path("preview") + "-bad\xff\xfe.mkv";
  const std::string shot = snapshotFolder().toStdString() + "/preview-bad\xff\xfe_1.bmp";
  const RemovedAtEnd removed{{file, shot}};
  std::filesystem::copy_file(clips().movie, file);
  // Added as the command line adds it: the new row is selected and previewed.
  ASSERT_TRUE(form().addPaths(std::vector<std::string>{file}));
  ASSERT_EQ(form().jobs().count(), 1);
  ASSERT_TRUE(player.isOpen()) << player.lastErrMsg().toStdString();
  ASSERT_TRUE(pictureShown());
  // Calls the snapshot handler directly; it must write under the raw-byte name and raise no error
  // box.
  form().bsSkinButton22Click();
  EXPECT_TRUE(dialogs.errors.empty());
  EXPECT_TRUE(std::filesystem::exists(shot));
}

// A good file first, so the test also shows that the failed open removes the earlier picture.
TEST_F(RealPreview, AFileThatCannotBeOpenedLeavesOnlyALogLine) {
  preview(clips().movie);
  ASSERT_TRUE(pictureShown());
  // The failure appears only as the player's error message in the log: no error box and no
  // information box.
  preview(clips().text);
  EXPECT_FALSE(player.isOpen());
  EXPECT_FALSE(player.lastErrMsg().isEmpty());
  EXPECT_TRUE(logged(player.lastErrMsg()));
  EXPECT_EQ(player.shownPicture(), nullptr);
  EXPECT_TRUE(dialogs.errors.empty());
  EXPECT_TRUE(dialogs.informations.empty());
}

TEST_F(RealPreview, ASoundOnlyFileShowsThePlainBackground) {
  preview(clips().tone);
  ASSERT_TRUE(player.isOpen());
  // A file without video is reported with a size of 0 x 0.
  EXPECT_TRUE(logged(QString::fromStdString(preview::fileOpenLogLine(player.duration(), 0, 0))));
  // Waits long enough for a late picture to arrive, then checks none did and the panel middle is
  // still dark.
  settle(200);
  EXPECT_EQ(player.shownPicture(), nullptr);
  EXPECT_TRUE(dark(panelPixel(120, 72)));
  EXPECT_TRUE(player.currentFrame().Empty());
}

TEST_F(RealPreview, PlayingSoundLeavesTheTermSignalToTheProgram) {
  // The sound library would otherwise catch SIGTERM, and the program could no
  // longer be ended by the session or by kill.
  preview(clips().movie);
  ASSERT_TRUE(player.isOpen());
  struct sigaction action {};
  // A null new action only reads the current handler for SIGTERM, leaving it unchanged.
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &action), 0);
  EXPECT_EQ(action.sa_handler, SIG_DFL);
}

// ---------------------------------------------------------------- play, pause, end

TEST_F(RealPreview, PlayMovesTheSliderAndASecondPauseChangesNothing) {
  preview(clips().movie);
  // Waits until the opening has finished and reported its pause before pressing play.
  ASSERT_TRUE(waitUntil([&] { return logged(QStringLiteral("Pause")); }));
  widget<QToolButton>(form(), "bsSkinButton13")->click();
  EXPECT_FALSE(player.paused());
  EXPECT_EQ(log().last(), QStringLiteral("Resume"));
  // Ten of 241 steps of a 2 s clip is roughly 80 ms of playing.
  ASSERT_TRUE(waitUntil([&] { return widget<QSlider>(form(), "bsSkinSlider1")->value() > 10; }));

  widget<QToolButton>(form(), "bsSkinButton14")->click();
  EXPECT_TRUE(player.paused());
  EXPECT_EQ(log().last(), QStringLiteral("Pause"));
  // The second pause click must add no log line and leave the player paused after events have run.
  const qsizetype lines = log().size();
  widget<QToolButton>(form(), "bsSkinButton14")->click();
  settle(50);
  EXPECT_TRUE(player.paused());
  EXPECT_EQ(log().size(), lines);
}

TEST_F(RealPreview, AtTheEndTheFileRestsAtItsStartPaused) {
  // The 0.6 s clip reaches its end within the default wait.
  preview(clips().brief);
  widget<QToolButton>(form(), "bsSkinButton13")->click();
  ASSERT_TRUE(waitUntil([&] { return logged(QStringLiteral("End")); }));
  ASSERT_TRUE(waitUntil([&] { return player.paused(); }));
  EXPECT_TRUE(player.isOpen());
  const QStringList lines = log();
  // The last two log lines are exactly the end and the pause that follows it.
  EXPECT_EQ(lines.mid(lines.lastIndexOf(QStringLiteral("End"))), (QStringList{"End", "Pause"}));
  // Rewound to the start: the shown picture is from the first tenth of a second.
  ASSERT_TRUE(waitUntil([&] { return player.shownPicture() && player.shownPicture()->PtsUs < 100'000; }));
  // It must not start again by itself.
  settle(300);
  EXPECT_TRUE(player.paused());  // it stays there
}

// A download cut short and a sound-only file on a machine without sound both
// end where their data ends and then rest at their start, paused.
TEST_F(RealPreview, CutShortAndSoundOnlyFilesEndAndRestAtTheirStart) {
  // The cut H.264 file plays with sound; the WAV plays with audio output turned off, as on a
  // machine without sound.
  const struct {
    std::string file;
    bool sound;
  } cases[] = {{clips().cut, true}, {clips().wav, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    player.setAudioOutputEnabled(c.sound);
    preview(c.file);
    ASSERT_TRUE(player.isOpen());
    widget<QToolButton>(form(), "bsSkinButton13")->click();
    // A longer wait than the default, since each case plays its file through.
    ASSERT_TRUE(waitUntil([&] { return logged(QStringLiteral("End")); }, 20000));
    ASSERT_TRUE(waitUntil([&] { return player.paused(); }));
    const QStringList lines = log();
    EXPECT_EQ(lines.mid(lines.lastIndexOf(QStringLiteral("End"))), (QStringList{"End", "Pause"}));
    settle(300);
    EXPECT_TRUE(player.paused());  // it stays there
    // Two steps are allowed for the position report of the first picture after the rewind.
    EXPECT_LE(widget<QSlider>(form(), "bsSkinSlider1")->value(), 2);
    // Only a file with video has a picture to check; the WAV has none.
    if (player.currentFrame().Width > 0) EXPECT_TRUE(player.shownPicture() && player.shownPicture()->PtsUs < 100'000);
    // Stopping and clearing the log let the next case look only at its own lines.
    player.stop(true);
    widget<QPlainTextEdit>(*program.windows.form1, "mmoLog")->clear();
  }
}

TEST_F(RealPreview, AfterClosingNoReportReachesTheWindow) {
  preview(clips().movie);
  widget<QToolButton>(form(), "bsSkinButton13")->click();
  QSlider* const slider = widget<QSlider>(form(), "bsSkinSlider1");
  ASSERT_TRUE(waitUntil([&] { return slider->value() > 5; }));
  form().close();
  // A short pause for reports already on their way, then both the slider and the log must stay
  // still for 300 ms while the player is still open.
  settle(30);
  const int value = slider->value();
  const qsizetype lines = log().size();
  settle(300);
  EXPECT_EQ(slider->value(), value);
  EXPECT_EQ(log().size(), lines);
}

// ---------------------------------------------------------------- stop

TEST_F(RecordedPreview, StopWithoutASelectedRowDoesNothing) {
  // preview() opens the file without selecting a row, so stop has no row to act on.
  preview(clips().movie);
  player.calls.clear();
  widget<QToolButton>(form(), "bsSkinButton15")->click();
  EXPECT_TRUE(player.calls.isEmpty());
  EXPECT_TRUE(player.isOpen());
}

TEST_F(RealPreview, StopWithASelectedRowRewindsAndShowsTheFilePaused) {
  selectRowFor(clips().movie);
  // The row is selected first, so the stop button has a job to go back to.
  form().Button31Click();
  widget<QToolButton>(form(), "bsSkinButton13")->click();
  QSlider* const slider = widget<QSlider>(form(), "bsSkinSlider1");
  ASSERT_TRUE(waitUntil([&] { return slider->value() > 20; }));

  widget<QToolButton>(form(), "bsSkinButton15")->click();
  EXPECT_TRUE(player.isOpen());
  EXPECT_TRUE(player.paused());
  // The slider goes back to 0 at once, before any report from the player.
  EXPECT_EQ(slider->value(), 0);
  EXPECT_TRUE(logged(QStringLiteral("Stop")));
  ASSERT_TRUE(waitUntil([&] { return player.shownPicture() && player.shownPicture()->PtsUs < 100'000; }));
  settle(200);
  // Up to two steps from the first picture's position report.
  EXPECT_LE(slider->value(), 2);  // the first picture's report: the start
}

// The list clears its selection when the button comes up, after the click
// was first seen: one click on the empty part stops the preview, a click on
// the row leaves it open.
TEST_F(RecordedPreview, OneClickOnTheEmptyPartOfTheListStopsThePreview) {
  // Shown and painted so the viewport has its real height for the click below the rows.
  form().show();
  settle(20);
  QWidget* rows = widget<QTableView>(form(), "lvFiles")->viewport();
  const struct {
    const char* where;
    QPoint at;
    QStringList calls;
  } clicks[] = {
      {"on the row", QPoint(20, 8), {}},
      {"below the rows", QPoint(20, rows->height() - 10), {"stop wait"}},
  };
  for (const auto& click : clicks) {
    SCOPED_TRACE(click.where);
    selectRowFor(clips().movie);
    form().Button31Click();
    // A frame is set so that, while the preview is open, the snapshot button has something to
    // save.
    player.frame = engine::TRgbImage::Make(8, 8);
    player.calls.clear();
    press(rows, QEvent::MouseButtonPress, click.at);
    // Press and release are sent separately because the list clears its selection only on the
    // release.
    press(rows, QEvent::MouseButtonRelease, click.at);
    QCoreApplication::processEvents();
    EXPECT_EQ(player.calls, click.calls);
    EXPECT_EQ(player.isOpen(), click.calls.isEmpty());
    EXPECT_EQ(form().selectedRow() >= 0, click.calls.isEmpty());
    // Nothing left to take a snapshot of once stopped.
    widget<QToolButton>(form(), "bsSkinButton22")->click();
    // A snapshot is written only when the preview stayed open.
    EXPECT_EQ(snapshots().isEmpty(), !click.calls.isEmpty());
    for (const QString& shot : snapshots()) QFile::remove(QDir(snapshotFolder()).filePath(shot));
    // Emptied so the next case's selectRowFor adds its job again as the only row.
    form().session().clear();
  }
  EXPECT_EQ(log().last(), QStringLiteral("Stop"));
}

TEST_F(RealPreview, StoppingThePlayerClearsThePanel) {
  preview(clips().movie);
  ASSERT_TRUE(pictureShown());
  ASSERT_FALSE(dark(panelPixel(120, 72)));
  // Called on the player directly, not through a button, so the window must react to the player's
  // own stop report.
  player.stop(true);  // as the job list and the run do
  EXPECT_EQ(log().last(), QStringLiteral("Stop"));
  EXPECT_EQ(player.shownPicture(), nullptr);
  EXPECT_TRUE(dark(panelPixel(120, 72)));
  // Anything decoded before the stop and delivered late must not bring the picture back.
  settle(100);  // nothing of the file stopped arrives late
  EXPECT_EQ(player.shownPicture(), nullptr);
  EXPECT_TRUE(player.currentFrame().Empty());
}

// ---------------------------------------------------------------- mute

TEST_F(RealPreview, MuteSurvivesAnotherFile) {
  preview(clips().movie);
  widget<QToolButton>(form(), "bsSkinButton16")->click();
  EXPECT_TRUE(player.mute());
  // The mute and unmute buttons replace each other: only one is shown at a time.
  EXPECT_TRUE(shown(form(), "bsSkinButton20"));
  EXPECT_FALSE(shown(form(), "bsSkinButton16"));

  // Opening another file keeps the muted state and the button that shows it.
  preview(clips().other);
  ASSERT_TRUE(player.isOpen());
  EXPECT_TRUE(player.mute());
  EXPECT_TRUE(shown(form(), "bsSkinButton20"));

  widget<QToolButton>(form(), "bsSkinButton20")->click();
  EXPECT_FALSE(player.mute());
  EXPECT_TRUE(shown(form(), "bsSkinButton16"));
  EXPECT_FALSE(shown(form(), "bsSkinButton20"));
}

// ---------------------------------------------------------------- the slider

TEST_F(RecordedPreview, ReleasingTheSliderSeeksInWholeMicroseconds) {
  struct Case {
    int64_t durationUs;
    int value;
    QStringList calls;
  };
  // The seek is duration x value / 241 in integer arithmetic: 120 500 000 x 100 / 241 is exactly
  // 50 000 000, 1 000 001 x 7 / 241 = 29 045.7 gives 29 045; a duration of 0 gives no seek at all.
  const Case cases[] = {
      {120'500'000, 100, {"pause", "pause", "seek 50000000 0", "resume"}},  // 120 500 000 x 100 / 241
      {120'500'000, 241, {"pause", "pause", "seek 120500000 0", "resume"}},
      {120'500'000, 0, {"pause", "pause", "seek 0 0", "resume"}},
      {1'000'001, 7, {"pause", "pause", "seek 29045 0", "resume"}},  // truncated, not rounded
      {0, 100, {"pause", "pause", "resume"}},                        // unknown length: plays on where it is
  };
  for (const Case& c : cases) {
    player.durationUs = c.durationUs;
    preview(clips().movie);
    EXPECT_EQ(form().FDuration, c.durationUs);
    widget<QSlider>(form(), "bsSkinSlider1")->setValue(c.value);
    player.calls.clear();
    // Pressing pauses once; releasing pauses again, seeks when the length is known, then resumes.
    form().bsSkinSlider1MouseDown();
    EXPECT_EQ(form().bsSkinSlider1_down_UP, QStringLiteral("Down"));
    form().bsSkinSlider1MouseUp();
    EXPECT_EQ(form().bsSkinSlider1_down_UP, QStringLiteral("UP"));
    EXPECT_EQ(player.calls, c.calls) << c.durationUs << " " << c.value;
    EXPECT_FALSE(player.paused());  // released, it plays, also when it was paused before
  }
}

TEST_F(RecordedPreview, BeforeAnyFileTheSliderNeverSeeks) {
  // No file has been opened, so the length is unknown and the release only pauses and resumes.
  widget<QSlider>(form(), "bsSkinSlider1")->setValue(120);
  form().bsSkinSlider1MouseDown();
  form().bsSkinSlider1MouseUp();
  EXPECT_EQ(player.calls, (QStringList{"pause", "pause", "resume"}));
}

TEST_F(RecordedPreview, PositionReportsMoveTheSliderUnlessItIsHeld) {
  player.durationUs = 10'000'000;
  preview(clips().movie);
  QSlider& slider = *widget<QSlider>(form(), "bsSkinSlider1");
  form().FFPlayerPosition(5'000'000);
  // 241 x 5 000 000 / 10 000 000 = 120.5, truncated to 120; a negative report leaves the thumb
  // where it is.
  EXPECT_EQ(slider.value(), 120);  // 241 x 5 / 10, truncated
  form().FFPlayerPosition(-1);
  EXPECT_EQ(slider.value(), 120);

  // The mouse on the slider: pressed, the reports leave the thumb alone.
  player.calls.clear();
  // A real press near the right end goes through the slider's own mouse handling and must reach
  // the same down handler.
  press(&slider, QEvent::MouseButtonPress, QPoint(slider.width() - 4, slider.height() / 2));
  EXPECT_EQ(form().bsSkinSlider1_down_UP, QStringLiteral("Down"));
  EXPECT_EQ(player.calls, QStringList{"pause"});
  const int held = slider.value();
  EXPECT_GE(held, 230);  // a click beside the thumb puts it there
  form().FFPlayerPosition(1'000'000);
  EXPECT_EQ(slider.value(), held);
  press(&slider, QEvent::MouseButtonRelease, QPoint(slider.width() - 4, slider.height() / 2));
  EXPECT_EQ(form().bsSkinSlider1_down_UP, QStringLiteral("UP"));
  // The expected seek is worked out from wherever the thumb ended, with the same integer formula.
  const QString seek = QStringLiteral("seek %1 0").arg(10'000'000LL * slider.value() / 241);
  EXPECT_EQ(player.calls, (QStringList{"pause", "pause", seek, "resume"}));
  EXPECT_EQ(player.calls.count(QStringLiteral("resume")), 1);  // the release was handled once
  form().FFPlayerPosition(1'000'000);
  // After the release reports move it again: 241 x 1 / 10 = 24.1 gives 24.
  EXPECT_EQ(slider.value(), 24);

  // A file of unknown length never moves it.
  player.durationUs = 0;
  // Opening a file of unknown length puts the thumb at 0, and reports then leave it there.
  preview(clips().movie);
  form().FFPlayerPosition(1'000'000);
  EXPECT_EQ(slider.value(), 0);
}

TEST_F(RecordedPreview, KeyboardMovesTheThumbWithoutSeeking) {
  preview(clips().movie);
  player.calls.clear();
  QSlider& slider = *widget<QSlider>(form(), "bsSkinSlider1");
  // End goes to 241 and one Left steps back by 5, giving 236; the two Rights before End do not
  // affect the result.
  for (Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_End, Qt::Key_Left}) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&slider, &e);
  }
  EXPECT_EQ(slider.value(), 236);
  EXPECT_TRUE(player.calls.isEmpty());
  // Keys never pass through the down and up handlers, so nothing is paused or sought.
  EXPECT_EQ(form().bsSkinSlider1_down_UP, QStringLiteral("UP"));
}

TEST_F(RealPreview, ReleasingTheSliderPlaysFromThere) {
  preview(clips().movie);
  // 120 / 241 of 2 s is about 0.996 s, so the shown picture must land between 0.9 and 1.6 s.
  widget<QSlider>(form(), "bsSkinSlider1")->setValue(120);  // about the middle of 2 s
  form().bsSkinSlider1MouseDown();
  form().bsSkinSlider1MouseUp();
  EXPECT_FALSE(player.paused());
  ASSERT_TRUE(waitUntil([&] { return player.shownPicture() && player.shownPicture()->PtsUs >= 900'000; }));
  EXPECT_LT(player.shownPicture()->PtsUs, 1'600'000);
}

TEST_F(RecordedPreview, MovingTheWindowRealignsThePicture) {
  form().show();
  settle(20);
  // Counts the player's screen updates before the move; moving the window must add at least one.
  const int before = player.screenUpdates;
  form().move(form().pos() + QPoint(15, 10));
  settle(20);
  EXPECT_GT(player.screenUpdates, before);
}

// ---------------------------------------------------------------- snapshots

TEST_F(RealPreview, SnapshotsOfEachTypeAreNamedAfterTheFileWithACounter) {
  // The snapshot name drops only the last extension, giving "other.clip_1.bmp".
  preview(clips().other);  // "other.clip.mkv": the name keeps its inner dot
  ASSERT_TRUE(waitUntil([&] { return !player.currentFrame().Empty(); }));
  const struct {
    const char* item;
    const char* file;
  } shots[] = {{"BMP1", "other.clip_1.bmp"}, {"JPG1", "other.clip_1.jpg"}, {"JPG1", "other.clip_2.jpg"},
               {"GIF1", "other.clip_1.gif"}, {"PNG1", "other.clip_1.png"}};
  for (const auto& shot : shots) {
    menuItem(shot.item)->trigger();
    widget<QToolButton>(form(), "bsSkinButton22")->click();
    const QString file = QDir(snapshotFolder()).filePath(QLatin1String(shot.file));
    const QImage image(file);
    // Saved at the video's own 160 x 120, not at the panel's size.
    EXPECT_EQ(image.size(), QSize(160, 120)) << shot.file;  // the video's own size, not the panel's
  }
  EXPECT_EQ(snapshots(), (QStringList{"other.clip_1.bmp", "other.clip_1.gif", "other.clip_1.jpg", "other.clip_1.png",
                                      "other.clip_2.jpg"}));
  // The type chosen last, PNG, is stored in the settings file.
  EXPECT_TRUE(program.iniText().contains(QLatin1String("Picture=PNG")));
  EXPECT_TRUE(dialogs.errors.empty());

  // A gap is used again.
  QFile::remove(QDir(snapshotFolder()).filePath(QStringLiteral("other.clip_1.jpg")));
  // With the 1 removed, the next JPG takes the lowest free counter, 1, and not 3.
  menuItem("JPG1")->trigger();
  widget<QToolButton>(form(), "bsSkinButton22")->click();
  EXPECT_TRUE(QFileInfo::exists(QDir(snapshotFolder()).filePath(QStringLiteral("other.clip_1.jpg"))));
}

TEST_F(RealPreview, NothingOpenSavesNothingButRepairsTheSettings) {
  // A lower-case type is not one of the accepted names, so the click resets it to BMP.
  program.settings->write(SettingKey::SnapshotPicture, QStringLiteral("jpg"));
  widget<QToolButton>(form(), "bsSkinButton22")->click();
  // Even with nothing to save, the click makes the snapshot folder and writes its path to the
  // settings.
  EXPECT_TRUE(QFileInfo(snapshotFolder()).isDir());
  EXPECT_TRUE(snapshots().isEmpty());
  EXPECT_EQ(program.settings->read(SettingKey::SnapshotDir), snapshotFolder());
  EXPECT_EQ(program.settings->read(SettingKey::SnapshotPicture), QStringLiteral("BMP"));
  EXPECT_TRUE(dialogs.errors.empty());

  // Stopped, the player has nothing to give either.
  preview(clips().movie);
  ASSERT_TRUE(pictureShown());
  // After a stop the player has no frame left, so the click writes nothing.
  player.stop(true);
  widget<QToolButton>(form(), "bsSkinButton22")->click();
  EXPECT_TRUE(snapshots().isEmpty());
}

TEST_F(RecordedPreview, AFolderThatCannotBeMadeGivesOneErrorBoxAndNoFile) {
  player.frame = engine::TRgbImage::Make(16, 8);
  // A plain file stands where a folder would have to be made, so the folder beneath it cannot be
  // created.
  const QString blocker = program.dir.filePath(QStringLiteral("plain-file"));
  QFile f(blocker);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  const QString folder = blocker + QStringLiteral("/shots");
  program.settings->write(SettingKey::SnapshotDir, folder);
  preview(clips().movie);
  widget<QToolButton>(form(), "bsSkinButton22")->click();
  // Exactly one error box, naming the folder that could not be made.
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_TRUE(dialogs.errors[0].contains(folder)) << dialogs.errors[0].toStdString();
  EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(RecordedPreview, TheFourTypesAreOneRadioGroupMarkedFromTheSettings) {
  QAction* items[] = {menuItem("BMP1"), menuItem("JPG1"), menuItem("GIF1"), menuItem("PNG1")};
  auto marked = [&] {
    QStringList names;
    for (QAction* a : items)
      if (a->isChecked()) names << a->objectName();
    return names;
  };
  for (QAction* a : items) {
    ASSERT_TRUE(a->isCheckable());
    // All four share one exclusive group, so checking one unchecks the rest.
    EXPECT_EQ(a->actionGroup(), items[0]->actionGroup());
  }
  EXPECT_TRUE(items[0]->actionGroup()->isExclusive());
  EXPECT_EQ(marked(), QStringList{"BMP1"});

  // Triggering an item also writes its type to the settings.
  items[3]->trigger();
  EXPECT_EQ(marked(), QStringList{"PNG1"});
  EXPECT_EQ(program.settings->read(SettingKey::SnapshotPicture), QStringLiteral("PNG"));

  // Edited by hand: the settings button reads it again and marks it.
  const struct {
    const char* stored;
    const char* mark;
    const char* after;
  } cases[] = {{"GIF", "GIF1", "GIF"}, {"jpg", "BMP1", "BMP"}, {"TIFF", "BMP1", "BMP"}, {"JPG", "JPG1", "JPG"}};
  for (const auto& c : cases) {
    program.settings->write(SettingKey::SnapshotPicture, QLatin1String(c.stored));
    // The button opens the popup menu and re-reads the stored type; the menu is hidden again so
    // the next case starts the same way.
    widget<QToolButton>(form(), "bsSkinButton23")->click();
    widget<QMenu>(form(), "bsSkinPopupMenu2")->hide();
    EXPECT_EQ(marked(), QStringList{QLatin1String(c.mark)}) << c.stored;
    EXPECT_EQ(program.settings->read(SettingKey::SnapshotPicture), QLatin1String(c.after));
  }
}

TEST_F(RecordedPreview, TheFolderMenuOpensAndChoosesTheSnapshotFolder) {
  // Opens the snapshot folder through the platform, making it first.
  menuItem("MenuItem1")->trigger();
  EXPECT_EQ(program.platform.folders, std::vector<QString>{snapshotFolder()});
  EXPECT_TRUE(QFileInfo(snapshotFolder()).isDir());

  const QString chosen = program.dir.filePath(QStringLiteral("pictures"));
  QDir().mkpath(chosen);
  dialogs.nextFolder = chosen;
  // The chosen folder is stored as the new snapshot folder.
  menuItem("MenuItem2")->trigger();
  EXPECT_EQ(dialogs.folderTitles.back(), QStringLiteral(u"选择输出目录"));
  EXPECT_EQ(program.settings->read(SettingKey::SnapshotDir), chosen);

  // One dialog for both folders: the output folder's browse opens where this one was left.
  dialogs.nextFolder.clear();
  // The output folder's browse button must start where the snapshot folder dialog was left.
  widget<QPushButton>(form(), "bsSkinButton5")->click();
  EXPECT_EQ(dialogs.startFolders.back(), chosen);

  // Cancelled, or a folder that is not there: nothing changes.
  menuItem("MenuItem2")->trigger();
  dialogs.nextFolder = chosen + QStringLiteral("/missing");
  menuItem("MenuItem2")->trigger();
  EXPECT_EQ(program.settings->read(SettingKey::SnapshotDir), chosen);
  EXPECT_TRUE(dialogs.errors.empty());
}

}  // namespace
}  // namespace vantoro::app::testing
